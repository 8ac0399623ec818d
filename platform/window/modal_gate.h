#pragma once

// The one gate every modal window of the program passes: a framework dialog's modal loop, a
// form shown modally, a message box, a file, folder or colour picker. While any of them is up,
// every other window of the program takes no input.

#include <vector>

#include "platform/types.h"

namespace platform {

/// While it lives, the top-level windows of the program that are shown and enabled are
/// disabled, and so is `owner`'s top-level window (shown or not), except `modal` and the
/// windows it owns. When it ends, those it disabled come back; a window disabled before stays
/// disabled. Gates nest: a second modal window disables the first, and the windows come back
/// as the modal windows end, the last one bringing back the rest. User-interface thread only.
class PLATFORM_API ModalGate {
public:
    /// `modal`: the window of the modal loop, null for a box or picker the platform draws itself.
    explicit ModalGate(HWND modal, HWND owner = nullptr);
    ~ModalGate();
    ModalGate(const ModalGate&) = delete;
    ModalGate& operator=(const ModalGate&) = delete;

private:
    std::vector<HWND> m_disabled;
};

}  // namespace platform

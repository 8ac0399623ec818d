/*
 * Disables the program's other top-level windows while a modal window is up and restores them when
 * it ends. The constructor records each window it disabled; the destructor enables only those, so
 * windows disabled beforehand stay disabled and nested gates restore in turn.
 */
#include "platform/window/modal_gate.h"

#include "platform/window/window_internal.h"
#include "platform/window/wnd.h"

namespace platform {
namespace {

// Walks window's owner chain looking for modal; a null modal owns nothing.
bool OwnedBy(CWnd* window, HWND modal)
{
    for (CWnd* owner = window ? window->GetOwner() : nullptr; owner && modal; owner = owner->GetOwner())
        if (owner->GetSafeHwnd() == modal) return true;
    return false;
}

}  // namespace

ModalGate::ModalGate(HWND modal, HWND owner)
{
    CWnd* ownerWindow = LookupWindow(owner);
    const HWND ownerTop = ownerWindow && ownerWindow->GetTopLevelParent()
                              ? ownerWindow->GetTopLevelParent()->GetSafeHwnd()
                              : nullptr;
    for (HWND hwnd : TopLevelWindows()) {
        CWnd* window = LookupWindow(hwnd);
        const WindowData* data = DataOf(window);
        if (!data || data->destroying || hwnd == modal || !window->IsWindowEnabled()) continue;
        // The owner's top-level window is disabled even when hidden or owned by modal; others only
        // when visible and not owned by modal.
        if (hwnd != ownerTop && (!window->IsWindowVisible() || OwnedBy(window, modal))) continue;
        window->EnableWindow(FALSE);
        m_disabled.push_back(hwnd);
    }
}

ModalGate::~ModalGate()
{
    // Reverse order, skipping windows gone or being destroyed.
    for (auto it = m_disabled.rbegin(); it != m_disabled.rend(); ++it)
        if (CWnd* window = LookupWindow(*it); window && !DataOf(window)->destroying)
            window->EnableWindow(TRUE);
}

}  // namespace platform

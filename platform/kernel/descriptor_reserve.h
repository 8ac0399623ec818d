#pragma once

// Descriptors are one pool for the whole process: the toolkit's connection and pipes, the
// settings writer, dialogs and saves draw on it as views and layers do. Files opened for
// layers, views and caches leave a reserve of it free, and are refused with
// ERROR_TOO_MANY_OPEN_FILES before they would take it, so that the program can still
// paint, ask, save and quit when many layers are open. A save opens the user's file inside a
// ReserveForSave scope, which may take the reserve.

#include "platform/types.h"

namespace platform {

/// Raises the process's soft limit of open descriptors to its hard limit, as large desktop
/// programs do at start-up. False when the system refuses.
PLATFORM_API bool RaiseOpenFileLimit();
/// The soft limit the process had before RaiseOpenFileLimit raised it, which the programs it
/// starts get back (a child using select() past 1,024 descriptors would overwrite memory);
/// -1 when it was never raised.
PLATFORM_API long long SoftOpenFileLimitBeforeRaise();
/// How many descriptors below the soft limit are kept for the rest of the program.
PLATFORM_API int DescriptorReserve();
/// For a descriptor just opened for a layer, view or cache: returns it when it leaves the
/// reserve free; otherwise closes it, sets errno to EMFILE and returns -1. A negative
/// descriptor is passed through as it is.
PLATFORM_API int KeepOutOfReserve(int fd);
/// TRUE when `count` more descriptors can be opened without taking the reserve; FALSE with
/// ERROR_TOO_MANY_OPEN_FILES otherwise. For code that opens files by other means (the atomic
/// writer's new versions) and should give way to the rest of the program.
PLATFORM_API BOOL DescriptorsToSpare(int count);

/// While it lives, the files this thread opens may take the reserve (up to the system's own
/// limit): a save of the user's file is what the reserve is kept for. Scopes nest.
class PLATFORM_API ReserveForSave {
public:
    ReserveForSave();
    ~ReserveForSave();
    ReserveForSave(const ReserveForSave&) = delete;
    ReserveForSave& operator=(const ReserveForSave&) = delete;
};

}  // namespace platform

// A module linked exactly as the 3D plug-in is (hidden, inlines hidden, `local: *`), that
// takes and leaves the platform's locks through the inline calls the plug-in's code uses.
// The lock tests meet it on one lock from the program's side.

#include "platform/kernel/modules.h"
#include "platform/kernel/threads.h"

// Takes a free section as the plug-in's loops do; false if it is held.
PLATFORM_EXPORT bool TvxSealedTryEnterSection(CRITICAL_SECTION* section)
{
    return platform::TryEnterSection(*section);
}

// Enters a section as the plug-in does: inline when free, else through the platform's wait.
PLATFORM_EXPORT void TvxSealedEnterSection(CRITICAL_SECTION* section)
{
    if (!platform::TryEnterSection(*section)) EnterCriticalSection(section);
}

PLATFORM_EXPORT void TvxSealedLeaveSection(CRITICAL_SECTION* section)
{
    platform::LeaveSection(*section);
}

PLATFORM_EXPORT void TvxSealedLock(platform::SlimLock* lock)
{
    lock->lock();
}

PLATFORM_EXPORT void TvxSealedUnlock(platform::SlimLock* lock)
{
    lock->unlock();
}

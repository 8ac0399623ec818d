#pragma once

// What identifies a file's content as the system sees it, without reading it: it changes
// when the file is written, cut, touched or replaced by another. The time of change (ctime)
// is the one no program can set back: a file rewritten in place whose time of modification
// was put back afterwards (as copies and backups that keep times do) still shows.

#include <cstdint>

#include "platform/types.h"

namespace platform {

struct FileStamp {
    bool known = false;  ///< false when the file could not be looked at (it is gone)
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, seconds = 0, nanoseconds = 0;    ///< size and time of modification
    std::int64_t changeSeconds = 0, changeNanoseconds = 0;  ///< time of change
    std::uint64_t links = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file at `path` now (not known when it cannot be looked at).
PLATFORM_API FileStamp StampOfFile(const char* path);
/// The stamp of the open file `fd` now (not known when it cannot be looked at).
PLATFORM_API FileStamp StampOfOpenFile(int fd);
/// True when the file stamped `then` may hold other bytes by `now` (a later stamp of the same
/// open file): its size or either time moved. A time of change that moved with the file's
/// links alone (renamed over, unlinked, linked again) is no change of what it holds: a save
/// that replaces a file leaves the old one whole for those still reading it. False when
/// either stamp is not known.
PLATFORM_API bool ContentChanged(const FileStamp& then, const FileStamp& now);

}  // namespace platform

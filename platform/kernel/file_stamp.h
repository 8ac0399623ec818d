#pragma once

// What identifies a file's content as the system sees it, without reading it: it changes
// when the file is written, cut, touched or replaced by another.

#include <cstdint>

#include "platform/types.h"

namespace platform {

struct FileStamp {
    bool known = false;  ///< false when the file could not be looked at (it is gone)
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file at `path` now (not known when it cannot be looked at).
PLATFORM_API FileStamp StampOfFile(const char* path);

}  // namespace platform

#include "platform/kernel/file_stamp.h"

#include <sys/stat.h>

namespace platform {

FileStamp StampOfFile(const char* path)
{
    FileStamp stamp;
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0) return stamp;
    stamp.known = true;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.seconds = std::int64_t(st.st_mtim.tv_sec);
    stamp.nanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    return stamp;
}

}  // namespace platform

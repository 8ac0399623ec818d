/*
 * Builds a FileStamp from stat or fstat of a path or an open descriptor, leaving it not known when
 * the look fails. It then compares two stamps to judge whether a file's bytes may have changed.
 */
#include "platform/kernel/file_stamp.h"

#include <sys/stat.h>

namespace platform {
namespace {

FileStamp StampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.known = true;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.seconds = std::int64_t(st.st_mtim.tv_sec);
    stamp.nanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    stamp.changeSeconds = std::int64_t(st.st_ctim.tv_sec);
    stamp.changeNanoseconds = std::int64_t(st.st_ctim.tv_nsec);
    stamp.links = std::uint64_t(st.st_nlink);
    return stamp;
}

}  // namespace

FileStamp StampOfFile(const char* path)
{
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0) return {};
    return StampOf(st);
}

FileStamp StampOfOpenFile(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return StampOf(st);
}

bool ContentChanged(const FileStamp& then, const FileStamp& now)
{
    if (!then.known || !now.known) return false;
    if (then.size != now.size || then.seconds != now.seconds || then.nanoseconds != now.nanoseconds)
        return true;
    const bool changeMoved =
        then.changeSeconds != now.changeSeconds || then.changeNanoseconds != now.changeNanoseconds;
    // A moved time of change counts only while the link count holds. A write whose time of
    // modification was put back counts as changed; an unlink that drops links from 1 to 0 does
    // not.
    return changeMoved && then.links == now.links;
}

}  // namespace platform

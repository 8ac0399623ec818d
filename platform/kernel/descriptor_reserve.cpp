#include "platform/kernel/descriptor_reserve.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#include "platform/last_error.h"

namespace platform {
namespace {

// Some tens: the toolkit's pipes and sockets, a dialog's folder watch, the settings writer's
// new version and a save's two descriptors, with room to spare.
constexpr int kMostReserved = 64;

std::atomic<long long> g_softBeforeRaise{-1};
// How many ReserveForSave scopes the thread is in.
thread_local int t_savesOnThread = 0;

long SoftLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > rlim_t(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<long>(limit.rlim_cur);
}

int ReserveOf(long soft)
{
    // A tiny limit keeps a quarter for the rest, so that some files can still be opened.
    return static_cast<int>(std::min<long>(kMostReserved, soft / 4));
}

/// What a file this thread opens must leave free.
int ReserveKeptFrom(long soft)
{
    return t_savesOnThread > 0 ? 0 : ReserveOf(soft);
}

}  // namespace

bool RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur == limit.rlim_max) return true;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    g_softBeforeRaise = static_cast<long long>(before);
    return true;
}

long long SoftOpenFileLimitBeforeRaise()
{
    return g_softBeforeRaise;
}

int DescriptorReserve()
{
    return ReserveOf(SoftLimit());
}

int KeepOutOfReserve(int fd)
{
    if (fd < 0) return fd;
    // The system hands out the lowest free descriptor: every one below `fd` is taken, so at
    // most soft - fd - 1 are left once it is.
    const long soft = SoftLimit();
    if (fd < soft - ReserveKeptFrom(soft)) return fd;
    ::close(fd);
    errno = EMFILE;
    return -1;
}

BOOL DescriptorsToSpare(int count)
{
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int e = errno;
    if (probe >= 0) ::close(probe);
    const long soft = SoftLimit();
    if (probe < 0 || probe + std::max(count, 1) - 1 >= soft - ReserveKeptFrom(soft)) {
        SetLastError(probe < 0 ? ErrorFromErrno(e) : ERROR_TOO_MANY_OPEN_FILES);
        return FALSE;
    }
    return TRUE;
}

ReserveForSave::ReserveForSave()
{
    ++t_savesOnThread;
}

ReserveForSave::~ReserveForSave()
{
    --t_savesOnThread;
}

}  // namespace platform

#pragma once

// A process that has run out of file descriptors, for as long as the object lives: the
// soft limit is lowered to a few hundred (or to the descriptors open now, when more) and
// every free one below it is taken, so the next open, accept or socket call fails with
// EMFILE. Everything is given back when the object goes. With a few left spare, the system
// still gives those (the sanitizers check memory through a pipe), while the program's own
// reserve refuses its layers: the spare ones are the highest below the limit, as when a
// program uses its descriptors up, and the limit is high enough for the program to keep a
// reserve larger than them, whatever the process had open before (a test started with only
// its three standard descriptors has nothing but low gaps to spare otherwise).

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tarvenix::test {

class DescriptorsUsedUp {
public:
    explicit DescriptorsUsedUp(int spare = 0)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 2;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* entry = ::readdir(dir))
                highest = std::max(highest, std::atoi(entry->d_name));
            ::closedir(dir);
        }
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(m_saved.rlim_cur, std::max<rlim_t>(rlim_t(highest) + 1, kLowestLimit));
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_taken.push_back(fd);
        for (; spare > 0 && !m_taken.empty(); --spare) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorsUsedUp() { GiveBack(); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

    /// Ends the shortage before the object goes.
    void GiveBack()
    {
        for (int fd : m_taken) ::close(fd);
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

private:
    static constexpr rlim_t kLowestLimit = 256;

    rlimit m_saved{};
    std::vector<int> m_taken;
};

}  // namespace tarvenix::test

// A lock taken in one module and left in another wakes its sleeper, whichever side inlines
// which half. The 3D plug-in is sealed (hidden, `local: *`) and keeps its inline state to
// itself: a wait that kept its sleepers in such state would never hear a release sent from
// the program's side, and the plug-in's interface thread would sleep on a free lock forever.
//
// Each round holds the lock on one side until the waiter on the other is really asleep in
// the kernel, then releases it. A watchdog tells a slow waiter from a lost one by what the
// system shows of the waiter: still asleep on the lock's word after the release has returned
// and with the lock free is a lost wake-up; it then wakes the waiter itself and fails.

#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/kernel/modules.h"
#include "platform/kernel/threads.h"

namespace {

constexpr int kRounds = 40;

// The lock word: a SlimLock is its state and nothing else, and a section starts with its lock.
const std::atomic<unsigned>& Word(const void* lock)
{
    return *static_cast<const std::atomic<unsigned>*>(lock);
}

// Whether thread `tid` of this process sleeps in a futex wait on `word`.
bool AsleepOn(pid_t tid, const void* word)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return false;
    std::ifstream call(task + "/syscall");
    long number = -1;
    std::string address;
    if (!(call >> number >> address) || number != SYS_futex) return false;
    return std::stoull(address, nullptr, 16) == reinterpret_cast<std::uintptr_t>(word);
}

// One side's way of taking and leaving the lock under test.
struct Side {
    std::function<void()> take;  // may wait
    std::function<void()> leave;
};

struct Meeting {
    const char* name;
    Side holder;  // takes the lock free, leaves it once the waiter sleeps
    Side waiter;  // waits for it, then leaves it at once
    const void* lock;
};

// Runs the rounds; returns "" or what went wrong.
std::string Meet(const Meeting& m)
{
    for (int round = 0; round < kRounds; ++round) {
        m.holder.take();
        std::atomic<pid_t> tid{0};
        std::atomic<bool> acquired{false};
        std::thread waiter([&] {
            tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
            m.waiter.take();
            acquired.store(true);
            m.waiter.leave();
        });
        while (tid.load() == 0) std::this_thread::yield();
        // The waiter spins a little first; the round counts only once it sleeps in the kernel.
        int polls = 0;
        while (!AsleepOn(tid.load(), m.lock)) {
            if (acquired.load() || ++polls > 30000) {
                m.holder.leave();
                waiter.join();
                return "round " + std::to_string(round) + ": the waiter never slept on the held lock";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m.holder.leave();
        int lostSeen = 0;
        while (!acquired.load()) {
            lostSeen = AsleepOn(tid.load(), m.lock) && Word(m.lock).load() == 0 ? lostSeen + 1 : 0;
            if (lostSeen == 2) {
                // Whatever kind of futex wait it sleeps in.
                syscall(SYS_futex, m.lock, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
                syscall(SYS_futex, m.lock, FUTEX_WAKE, 1, nullptr, nullptr, 0);
                waiter.join();
                return "round " + std::to_string(round) + ": the waiter slept on a free lock";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        waiter.join();
    }
    return "";
}

class SealedModuleLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryA("TvxSealedModule.dll");
        ASSERT_NE(m_module, nullptr);
        m_tryEnter = Entry<bool (*)(CRITICAL_SECTION*)>("TvxSealedTryEnterSection");
        m_enter = Entry<void (*)(CRITICAL_SECTION*)>("TvxSealedEnterSection");
        m_leave = Entry<void (*)(CRITICAL_SECTION*)>("TvxSealedLeaveSection");
        m_lock = Entry<void (*)(platform::SlimLock*)>("TvxSealedLock");
        m_unlock = Entry<void (*)(platform::SlimLock*)>("TvxSealedUnlock");
        InitializeCriticalSection(&m_section);
    }
    void TearDown() override
    {
        DeleteCriticalSection(&m_section);
        if (m_module) FreeLibrary(m_module);
    }

    template <class F>
    F Entry(const char* name)
    {
        auto entry = reinterpret_cast<F>(GetProcAddress(m_module, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }

    HMODULE m_module = nullptr;
    bool (*m_tryEnter)(CRITICAL_SECTION*) = nullptr;
    void (*m_enter)(CRITICAL_SECTION*) = nullptr;
    void (*m_leave)(CRITICAL_SECTION*) = nullptr;
    void (*m_lock)(platform::SlimLock*) = nullptr;
    void (*m_unlock)(platform::SlimLock*) = nullptr;
    CRITICAL_SECTION m_section{};
    platform::SlimLock m_slim;
};

// Both directions, for sections and for bare locks: the waiter asleep on one side of the
// module boundary, the release on the other.
TEST_F(SealedModuleLocks, AReleaseOnOneSideWakesTheWaiterOnTheOther)
{
    ASSERT_TRUE(m_tryEnter && m_enter && m_leave && m_lock && m_unlock);
    CRITICAL_SECTION* section = &m_section;
    platform::SlimLock* slim = &m_slim;
    const Side platformSection{[=] { EnterCriticalSection(section); },
                               [=] { LeaveCriticalSection(section); }};
    const Side sealedSection{[=, this] { ASSERT_TRUE(m_tryEnter(section)); },
                             [=, this] { m_leave(section); }};
    const Side sealedWaitingSection{[=, this] { m_enter(section); }, [=, this] { m_leave(section); }};
    const Side programSlim{[=] { slim->lock(); }, [=] { slim->unlock(); }};
    const Side sealedSlim{[=, this] { m_lock(slim); }, [=, this] { m_unlock(slim); }};
    const Meeting meetings[] = {
        {"a section waited for in the platform, left in the sealed module", sealedSection, platformSection,
         section},
        {"a section waited for in the sealed module, left in the platform", platformSection,
         sealedWaitingSection, section},
        {"a lock waited for in the program, left in the sealed module", sealedSlim, programSlim, slim},
        {"a lock waited for in the sealed module, left in the program", programSlim, sealedSlim, slim},
    };
    for (const Meeting& m : meetings) EXPECT_EQ(Meet(m), "") << m.name;
}

}  // namespace

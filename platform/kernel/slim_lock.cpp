#include "platform/kernel/slim_lock.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

static_assert(sizeof(std::atomic<unsigned>) == sizeof(int), "the lock word is a futex word");

int* FutexWord(std::atomic<unsigned>& state)
{
    return reinterpret_cast<int*>(&state);
}

void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void SlimLock::Wait(unsigned seen)
{
    // Most holds are a few instructions long: a short spin often finds the lock free and
    // saves the two system calls of a sleep and its wake-up.
    for (int spin = 0; spin < 16 && seen != 0; ++spin) {
        if (spin < 12)
            Relax();
        else
            sched_yield();
        seen = m_state.load(std::memory_order_relaxed);
        if (seen == 0 &&
            m_state.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    if (seen != 2) seen = m_state.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        // Sleeps only while the word still reads 2: a release between the exchange and
        // this call makes it return at once.
        syscall(SYS_futex, FutexWord(m_state), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = m_state.exchange(2, std::memory_order_acquire);
    }
}

void SlimLock::WakeOne()
{
    syscall(SYS_futex, FutexWord(m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace platform

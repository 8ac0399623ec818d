#pragma once

// SlimLock: a lock for the few instructions that guard a table or a counter, and the core of
// the critical sections. Taking it free costs one atomic exchange, where a pthread mutex
// costs a call and several; a thread that finds it held sleeps on it, so a long hold wastes
// no processor. A zeroed lock is a free one.
//
// The free paths are inline; the sleep and the wake-up are out of line, here in the
// platform, and meet on the lock word itself. A lock is taken and left from every module of
// the process, the 3D plug-in among them, and that plug-in keeps the inline state of its
// headers to itself: a wait whose bookkeeping were inline (std::atomic::wait keeps a table of
// waiters per module) would sleep in one module's table and never hear a wake-up sent from
// another's.

#include <atomic>

#include "platform/types.h"

namespace platform {

class SlimLock {
public:
    SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock()
    {
        unsigned seen = 0;
        if (!m_state.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
            Wait(seen);
    }
    bool try_lock()
    {
        unsigned seen = 0;
        return m_state.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (m_state.exchange(0, std::memory_order_release) == 2) WakeOne();
    }

private:
    // Marks the lock waited for, so that its holder wakes a sleeper when it leaves, and
    // sleeps until it is free; `seen` is the state the failed exchange found.
    PLATFORM_API void Wait(unsigned seen);
    // Wakes one thread asleep on the lock.
    PLATFORM_API void WakeOne();

    std::atomic<unsigned> m_state{0};  // 0 free, 1 held, 2 held and waited for
};

}  // namespace platform

// What an uncontended critical section costs: ten million enters and leaves, through the
// exported calls and through the inline ones the 3D plug-in's loops use, against a
// standard mutex taken and left as often.

#include <mutex>

#include "bench/bench_registry.h"
#include "platform/kernel/threads.h"

namespace {

constexpr int kRounds = 10000000;

const bool kRegistered = RegisterBench("sections-enter-leave-10m", "std-mutex", [](BenchContext&) {
    CRITICAL_SECTION section{};
    InitializeCriticalSection(&section);
    const double sections = Seconds([&] {
        for (int i = 0; i < kRounds; ++i) {
            EnterCriticalSection(&section);
            LeaveCriticalSection(&section);
        }
    });
    const double inlined = Seconds([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (platform::TryEnterSection(section)) platform::LeaveSection(section);
        }
    });
    DeleteCriticalSection(&section);
    std::mutex mutex;
    const double reference = Seconds([&] {
        for (int i = 0; i < kRounds; ++i) {
            mutex.lock();
            mutex.unlock();
        }
    });
    return BenchTimes{sections + inlined, 2 * reference};
});

}  // namespace

// A job that maps many views: noting each in the job's read watch and giving it back costs the
// same however many views the job holds. 20,000 views noted and given back against 20 times
// 1,000.

#include <memory>
#include <vector>

#include "bench/bench_registry.h"
#include "platform/kernel/read_watch.h"

namespace {

/// Notes `count` views in a watch of their own, then gives them back in the order they came.
void NoteAndRelease(int count)
{
    // The watch asks the views' guard only by address: addresses of no view of a file do.
    static char addresses[20000];
    platform::ReadWatchScope scope(std::make_shared<platform::ReadWatch>());
    std::vector<platform::WatchedView> views;
    views.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) views.emplace_back(addresses + i, "layer.rdp");
    for (platform::WatchedView& view : views) view.Release();
}

const bool kReadWatch = RegisterBench("read-watch-20k", "20 x 1,000 views", [](BenchContext&) {
    BenchTimes t;
    t.referenceSeconds = Seconds([] {
        for (int i = 0; i < 20; ++i) NoteAndRelease(1000);
    });
    t.seconds = Seconds([] { NoteAndRelease(20000); });
    return t;
});

}  // namespace

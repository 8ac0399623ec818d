// A job that maps many views: noting each in the job's read watch and giving it back costs the
// same however many views the job holds. 20,000 views noted and given back against 20 times
// 1,000. And what one ask of a job's watch costs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_registry.h"
#include "outside/basecore/memory_map.h"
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

namespace {

/// The watch of a job that read four layer files, asked 100,000 times whether one of them was
/// cut or changed meanwhile (a look at each file), against four plain looks at the files.
const bool kReadWatchAsk = RegisterBench("read-watch-ask", "4 fstat", [](BenchContext& ctx) {
    constexpr int kFiles = 4, kAsks = 100000;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back(ctx.Layer(64 + i, 64, 7));
    std::vector<CMemoryMap> maps(kFiles);
    std::vector<int> fds;
    auto watch = std::make_shared<platform::ReadWatch>();
    platform::ReadWatchScope scope(watch);
    for (int i = 0; i < kFiles; ++i) {
        maps[std::size_t(i)].Open(paths[std::size_t(i)].c_str(), CMemoryMap::kReadOnly);
        fds.push_back(::open(paths[std::size_t(i)].c_str(), O_RDONLY | O_CLOEXEC));
    }
    BenchTimes t;
    std::size_t named = 0;
    t.seconds = Seconds([&] {
        for (int i = 0; i < kAsks; ++i) named += watch->CutFile().size();
    });
    t.referenceSeconds = Seconds([&] {
        struct stat st {};
        for (int i = 0; i < kAsks; ++i)
            for (int fd : fds) named += ::fstat(fd, &st) == 0 ? 0 : 1;
    });
    for (int fd : fds) ::close(fd);
    if (named) t.referenceMissing = "a file was found cut";
    return t;
});

}  // namespace

#include "platform/kernel/read_watch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/file_mapping.h"
#include "platform/kernel/files.h"
#include "tests/support/test_environment.h"

namespace {

using platform::ReadWatch;
using platform::ReadWatchScope;
using platform::WatchedView;
using tarvenix::test::TempDir;

/// A file of two pages mapped read-only; views of it are noted in the thread's watch.
class MappedFile {
public:
    MappedFile(const TempDir& dir, const std::string& name) : m_path(dir.File(name))
    {
        tarvenix::test::WriteWholeFile(m_path, std::string(2 * 4096, 'x'));
        HANDLE file =
            CreateFile(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        m_mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        CloseHandle(file);
    }
    ~MappedFile() { CloseHandle(m_mapping); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const void* Map() const { return MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0); }
    bool Cut() const { return ::truncate(m_path.c_str(), 100) == 0; }

private:
    std::string m_path;
    HANDLE m_mapping = nullptr;
};

/// A view and its note, released and unmapped in that order.
struct NotedView {
    const void* view = nullptr;
    WatchedView note;
    void Close()
    {
        note.Release();
        if (view) UnmapViewOfFile(view);
        view = nullptr;
    }
};

}  // namespace

// Helpers of one job note and give back views on many threads at once while the watch is
// asked; once the file is cut, the watch names the view noted first, whichever thread noted
// it, and keeps that name after every view has gone.
TEST(ReadWatch, ViewsNotedOnManyThreadsNameTheFirstCutOneAndKeepIt)
{
    TempDir dir;
    const MappedFile file(dir, "layer.rdp");
    auto watch = std::make_shared<ReadWatch>();
    ReadWatchScope scope(watch);
    NotedView first{file.Map(), {}};
    ASSERT_NE(first.view, nullptr);
    first.note = WatchedView(first.view, "first");

    constexpr int kThreads = 8, kViews = 200;
    std::vector<std::vector<NotedView>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ReadWatchScope helper(watch);
            for (int i = 0; i < kViews; ++i) {
                NotedView v{file.Map(), {}};
                v.note = WatchedView(v.view, ("thread " + std::to_string(t)).c_str());
                if (i % 2)
                    v.Close();
                else
                    kept[std::size_t(t)].push_back(std::move(v));
                if (i % 16 == 0) {
                    EXPECT_EQ(watch->CutFile(), "");
                }
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(watch->CutFile(), "");

    ASSERT_TRUE(file.Cut());
    EXPECT_EQ(watch->CutFile(), "first");
    for (auto& views : kept)
        for (NotedView& v : views) v.Close();
    first.Close();
    EXPECT_EQ(watch->CutFile(), "first");
    EXPECT_THROW(watch->ThrowIfCut(), platform::ReadCutError);
}

// A view given back before the cut does not count; one given back after it does, with no view
// left to ask; a view noted twice (the map's own note and a reader's) still counts when one of
// its notes is released.
TEST(ReadWatch, ReleasedViewsCountAsTheyWereWhenReleased)
{
    TempDir dir;
    {
        const MappedFile file(dir, "early.rdp");
        auto watch = std::make_shared<ReadWatch>();
        ReadWatchScope scope(watch);
        NotedView early{file.Map(), {}}, late{file.Map(), {}};
        early.note = WatchedView(early.view, "early");
        late.note = WatchedView(late.view, "late");
        early.Close();
        ASSERT_TRUE(file.Cut());
        late.Close();
        EXPECT_EQ(watch->CutFile(), "late");
    }
    {
        const MappedFile file(dir, "twice.rdp");
        auto watch = std::make_shared<ReadWatch>();
        ReadWatchScope scope(watch);
        const void* view = file.Map();
        WatchedView byMap(view, "twice"), byReader(view, "twice");
        byMap.Release();
        ASSERT_TRUE(file.Cut());
        EXPECT_EQ(watch->CutFile(), "twice");
        byReader.Release();
        UnmapViewOfFile(view);
    }
}

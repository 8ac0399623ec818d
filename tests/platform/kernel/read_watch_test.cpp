#include "platform/kernel/read_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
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

namespace {

/// What another program does to a file while a piece of work reads it.
enum class Meanwhile { kNothing, kCutAndGrownBack, kRewrittenTimesKept, kModeChanged, kReplaced, kUnlinked };

struct ChangeCase {
    const char* name;
    Meanwhile change;
    bool reported;  // the watch names the file, as changed
};

void Change(const std::string& path, Meanwhile change)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    switch (change) {
        case Meanwhile::kNothing:
            return;
        case Meanwhile::kCutAndGrownBack:
            ASSERT_EQ(::truncate(path.c_str(), 0), 0);
            ASSERT_EQ(::truncate(path.c_str(), before.st_size), 0);
            return;
        case Meanwhile::kRewrittenTimesKept:
            // Same size and bytes of another version; the time of modification put back.
            tarvenix::test::RewriteKeepingTimes(path, std::string(std::size_t(before.st_size), 'y'));
            return;
        case Meanwhile::kModeChanged:
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            return;
        case Meanwhile::kReplaced:
            // Another version put in its place by a rename: the file read stays whole.
            tarvenix::test::WriteWholeFile(path + ".new", std::string(std::size_t(before.st_size), 'z'));
            ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
            return;
        case Meanwhile::kUnlinked:
            ASSERT_EQ(::unlink(path.c_str()), 0);
            return;
    }
}

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadWatchOnAChangedFile : public ::testing::TestWithParam<ChangeCase> {};

}  // namespace

// A file changed while it is read without being cut short (no page lost, the size as it was)
// is named by the watch, told apart from a cut, whether its view is asked while mapped or
// was given back after the change; a file whose content stays (only its links or name
// moved) is not.
TEST_P(ReadWatchOnAChangedFile, NamesTheFileOnlyWhenWhatItHoldsMayHaveChanged)
{
    const ChangeCase& c = GetParam();
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "view given back" : "view still mapped");
        TempDir dir;
        const MappedFile file(dir, "layer.rdp");
        auto watch = std::make_shared<ReadWatch>();
        ReadWatchScope scope(watch);
        NotedView read{file.Map(), {}};
        ASSERT_NE(read.view, nullptr);
        read.note = WatchedView(read.view, "layer");
        tarvenix::test::WaitPastChangeTime(dir.File("layer.rdp"));
        Change(dir.File("layer.rdp"), c.change);
        if (released) read.Close();
        bool changed = false;
        EXPECT_EQ(watch->CutFile(&changed), c.reported ? "layer" : "");
        EXPECT_EQ(changed, c.reported);
        if (c.reported) {
            try {
                watch->ThrowIfCut();
                ADD_FAILURE() << "no failure raised";
            } catch (const platform::ReadCutError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "\"layer\" was changed by another program while it was read: what was read of it "
                          "cannot be used.");
            }
        }
        read.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadWatchOnAChangedFile,
                         ::testing::Values(ChangeCase{"Nothing", Meanwhile::kNothing, false},
                                           ChangeCase{"CutAndGrownBack", Meanwhile::kCutAndGrownBack, true},
                                           ChangeCase{"RewrittenInPlaceTimesKept",
                                                      Meanwhile::kRewrittenTimesKept, true},
                                           ChangeCase{"ModeChanged", Meanwhile::kModeChanged, true},
                                           ChangeCase{"ReplacedByRename", Meanwhile::kReplaced, false},
                                           ChangeCase{"Unlinked", Meanwhile::kUnlinked, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process's own writes through a view are no change by another program; a view noted
// after a change takes the file as it is then.
TEST(ReadWatch, OwnWritesAndChangesBeforeTheNoteAreNoChange)
{
    TempDir dir;
    const std::string path = dir.File("own.rdp");
    tarvenix::test::WriteWholeFile(path, std::string(2 * 4096, 'x'));
    HANDLE handle =
        CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE mapping = CreateFileMapping(handle, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    CloseHandle(handle);
    auto* written = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    CloseHandle(mapping);
    ASSERT_NE(written, nullptr);

    const MappedFile other(dir, "other.rdp");
    auto watch = std::make_shared<ReadWatch>();
    ReadWatchScope scope(watch);
    WatchedView ownNote(written, "own");
    tarvenix::test::WaitPastChangeTime(path);
    tarvenix::test::WaitPastChangeTime(dir.File("other.rdp"));
    written[10] = 'w';
    ASSERT_TRUE(FlushViewOfFile(written, 0));
    Change(dir.File("other.rdp"), Meanwhile::kRewrittenTimesKept);
    NotedView late{other.Map(), {}};
    late.note = WatchedView(late.view, "other");
    EXPECT_EQ(watch->CutFile(), "");
    ownNote.Release();
    late.Close();
    UnmapViewOfFile(written);
}

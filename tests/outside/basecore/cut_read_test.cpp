// The one writer on a thread whose work read a file that another program cut short: whatever
// it is asked to do then fails with the cut, naming the file, and leaves nothing behind; a
// view closed before the commit still counts. Without the watch a write out of the vanished
// pages reads as "Incorrect function." and the zeros of a cut within the last page commit.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/basecore/memory_map.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/read_watch.h"
#include "platform/last_error.h"
#include "tests/support/test_environment.h"

namespace {

using tarvenix::test::TempDir;

enum class WriterStep { kCommit, kCommitAfterClose, kWrite, kWriteAt, kCopyFrom };

struct WriterCase {
    const char* name;
    WriterStep step;
    std::uint64_t cutTo;  // bytes left of the 3 pages and 100 bytes the input had
};

void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriterAfterACutRead : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterAfterACutRead, RefusesNamingTheCutFileAndLeavesNothing)
{
    const WriterCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    const std::uint64_t whole = 3 * 4096 + 100;
    {
        std::vector<char> bytes(whole, 'x');
        std::FILE* f = std::fopen(in.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    platform::ReadWatchScope scope(std::make_shared<platform::ReadWatch>());
    CMemoryMap map;
    ASSERT_TRUE(map.Open(in.c_str(), CMemoryMap::kReadOnly));
    platform::AtomicFile writer;
    ASSERT_TRUE(writer.Create(out.c_str()));
    ASSERT_EQ(::truncate(in.c_str(), off_t(c.cutTo)), 0);

    BOOL ok = TRUE;
    switch (c.step) {
        case WriterStep::kCommit:
            ok = writer.Write("head", 4) && writer.Commit();
            break;
        case WriterStep::kCommitAfterClose:
            map.Close();
            ok = writer.Write("head", 4) && writer.Commit();
            break;
        case WriterStep::kWrite:
            ok = writer.Write(map.AdresData(), whole);
            break;
        case WriterStep::kWriteAt:
            ok = writer.WriteAt(4096, map.AdresData(), whole);
            break;
        case WriterStep::kCopyFrom:
            ok = writer.CopyFrom(map.File(), 0, 0, whole);
            break;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_SWAPERROR);
    EXPECT_EQ(std::string(GetErrorMessage(GetLastError())), std::string(LayerCutMessage(in.c_str())));
    EXPECT_EQ(platform::CutReadFile(), in);
    EXPECT_FALSE(writer.Commit()) << "a version can never be committed after that";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"in.rdp"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriterAfterACutRead,
    ::testing::Values(WriterCase{"CommitAfterACutInTheLastPage", WriterStep::kCommit, 3 * 4096 + 50},
                      WriterCase{"CommitAfterTheViewWasClosed", WriterStep::kCommitAfterClose, 3 * 4096 + 50},
                      WriterCase{"WriteFromTheVanishedPages", WriterStep::kWrite, 4096},
                      WriterCase{"WriteAtFromTheVanishedPages", WriterStep::kWriteAt, 4096},
                      WriterCase{"CopyFromTheCutFile", WriterStep::kCopyFrom, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

// A view mapped before the work began, on another thread (a layer a viewer shows), counts
// once the work notes it: the commit refuses by itself.
TEST(WriterAfterACutRead, AViewMappedElsewhereCountsOnceNoted)
{
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    {
        std::vector<char> bytes(3 * 4096 + 100, 'x');
        std::FILE* f = std::fopen(in.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    CMemoryMap map;
    std::thread([&] { ASSERT_TRUE(map.Open(in.c_str(), CMemoryMap::kReadOnly)); }).join();
    ASSERT_TRUE(map.AdresData());
    ASSERT_EQ(::truncate(in.c_str(), off_t(3 * 4096 + 50)), 0);

    for (const bool noted : {false, true}) {
        SCOPED_TRACE(noted ? "noted" : "not noted");
        platform::ReadWatchScope scope(std::make_shared<platform::ReadWatch>());
        const platform::WatchedView note = noted ? map.NoteRead(in.c_str()) : platform::WatchedView();
        platform::AtomicFile writer;
        ASSERT_TRUE(writer.Create(out.c_str()));
        EXPECT_EQ(writer.Write("head", 4) && writer.Commit(), noted ? FALSE : TRUE);
        EXPECT_EQ(platform::CutReadFile(), noted ? in : std::string());
    }
}

// A thread without a watch is not asked: what the suite writes outside jobs goes on as before.
TEST(WriterAfterACutRead, ThreadWithoutAWatchCommits)
{
    TempDir dir;
    const std::string out = dir.File("out.rdp");
    ASSERT_EQ(platform::ThreadReadWatch(), nullptr);
    platform::AtomicFile writer;
    ASSERT_TRUE(writer.Create(out.c_str()));
    EXPECT_TRUE(writer.Write("head", 4) && writer.Commit());
    EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace

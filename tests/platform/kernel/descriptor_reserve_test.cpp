#include "platform/kernel/descriptor_reserve.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/file_mapping.h"
#include "platform/kernel/files.h"
#include "platform/last_error.h"
#include "tests/support/descriptors_used_up.h"
#include "tests/support/test_environment.h"

namespace {

using tarvenix::test::ReadWholeFile;
using tarvenix::test::TempDir;
using tarvenix::test::WriteWholeFile;

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count - 1;  // the folder's own
}

/// The soft limit at `soft` for as long as the object lives.
class SoftLimit {
public:
    explicit SoftLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(soft, m_saved.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~SoftLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    SoftLimit(const SoftLimit&) = delete;
    SoftLimit& operator=(const SoftLimit&) = delete;

private:
    rlimit m_saved{};
};

struct Opener {
    const char* name;
    // Opens one more; false (with the last error set) when refused. Handles go to `handles`.
    std::function<bool(const TempDir&, int, std::vector<HANDLE>&)> open;
};

}  // namespace

// Files opened for layers, views and caches stop a reserve short of the limit, refused with
// the reason, and the reserve is still there for the rest of the program afterwards; a file
// the refused call would have made is not left behind, nor one it would have emptied lost.
TEST(DescriptorReserve, OpensStopShortOfTheLimitAndLeaveTheReserveFree)
{
    TempDir dir;
    const std::string layer = dir.File("layer.rdp");
    WriteWholeFile(layer, std::string(100, 'x'));
    const std::string kept = dir.File("kept.txt");
    WriteWholeFile(kept, "kept");
    const Opener openers[] = {
        {"existing file",
         [&](const TempDir&, int, std::vector<HANDLE>& handles) {
             HANDLE h =
                 CreateFile(layer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             if (h == INVALID_HANDLE_VALUE) return false;
             handles.push_back(h);
             return true;
         }},
        {"new file",
         [](const TempDir& d, int i, std::vector<HANDLE>& handles) {
             const std::string name = d.File("new" + std::to_string(i));
             HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
             if (h == INVALID_HANDLE_VALUE) {
                 const DWORD e = GetLastError();
                 EXPECT_FALSE(std::filesystem::exists(name)) << "the refused file is not left behind";
                 SetLastError(e);
                 return false;
             }
             handles.push_back(h);
             return true;
         }},
        {"memory mapping",
         [](const TempDir&, int, std::vector<HANDLE>& handles) {
             HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
             if (!h) return false;
             handles.push_back(h);
             return true;
         }},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.name);
        const int before = OpenDescriptors();
        SoftLimit limit(rlim_t(std::max(256, before + 100)));
        std::vector<HANDLE> handles;
        DWORD refusal = ERROR_SUCCESS;
        for (int i = 0; i < 1000; ++i) {
            if (!opener.open(dir, i, handles)) {
                refusal = GetLastError();
                break;
            }
        }
        EXPECT_EQ(refusal, DWORD(ERROR_TOO_MANY_OPEN_FILES));
        EXPECT_FALSE(handles.empty());
        EXPECT_FALSE(platform::DescriptorsToSpare(1));
        // A file that opening would empty is refused before it is touched.
        EXPECT_EQ(CreateFile(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
        EXPECT_EQ(ReadWholeFile(kept), "kept");
        // What is left is the reserve: the toolkit, the settings writer and saves may take it.
        std::vector<int> rest;
        for (int fd; rest.size() < 1000 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            rest.push_back(fd);
        EXPECT_GE(int(rest.size()), platform::DescriptorReserve() - 1);
        EXPECT_LE(int(rest.size()), platform::DescriptorReserve() + 1);
        for (int fd : rest) ::close(fd);
        for (HANDLE h : handles) CloseHandle(h);
        EXPECT_TRUE(platform::DescriptorsToSpare(2));
    }
}

// A file shown through views holds one descriptor, its handle's: the mapping and its views
// share it, and it goes with the last of them.
TEST(DescriptorReserve, AMappedFileHoldsOneDescriptorForAllItsViews)
{
    TempDir dir;
    const std::string path = dir.File("layer.rdp");
    WriteWholeFile(path, std::string(3 * 4096, 'x'));
    const int before = OpenDescriptors();
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    std::vector<const void*> views;
    for (int i = 0; i < 3; ++i) views.push_back(MapViewOfFile(mapping, FILE_MAP_READ, 0, DWORD(i) * 4096, 0));
    CloseHandle(mapping);
    EXPECT_EQ(OpenDescriptors(), before + 1) << "the file handle open, as a layer keeps it";
    CloseHandle(file);
    EXPECT_EQ(OpenDescriptors(), before + 1) << "the views keep the file";
    for (const void* view : views) EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(DescriptorReserve, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    if (now.rlim_max <= 64) GTEST_SKIP() << "no room below the hard limit";
    SoftLimit limit(now.rlim_max / 2);
    EXPECT_TRUE(platform::RaiseOpenFileLimit());
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    EXPECT_EQ(raised.rlim_cur, now.rlim_max);
}

// The reserve is for saves: inside a save's scope this thread's files take it, while files of
// other threads are still refused; once the scope ends, this thread's are refused again.
TEST(DescriptorReserve, ASaveTakesTheReserveOnItsOwnThreadOnly)
{
    TempDir dir;
    const std::string path = dir.File("layer.rdp");
    WriteWholeFile(path, std::string(100, 'x'));
    const auto open = [&] {
        return CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    tarvenix::test::DescriptorsUsedUp shortage(8);
    ASSERT_GT(platform::DescriptorReserve(), 8);
    EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_OPEN_FILES));
    {
        platform::ReserveForSave saving;
        EXPECT_TRUE(platform::DescriptorsToSpare(2));
        HANDLE file = open();
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        HANDLE elsewhere = nullptr;
        std::thread([&] { elsewhere = open(); }).join();
        EXPECT_EQ(elsewhere, INVALID_HANDLE_VALUE) << "another thread keeps out of the reserve";
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
}

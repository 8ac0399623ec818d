#include "platform/kernel/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/last_error.h"
#include "tests/support/test_environment.h"

namespace {

using tarvenix::test::ReadWholeFile;
using tarvenix::test::TempDir;
using tarvenix::test::WriteWholeFile;

// A file of `size` bytes whose byte i is i % 251, so any offset's content is known.
std::string MakePatternFile(const TempDir& dir, std::size_t size)
{
    const std::string path = dir.File("pattern.bin");
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    WriteWholeFile(path, bytes);
    return path;
}

HANDLE Open(const std::string& path, DWORD access)
{
    return CreateFile(path.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(FileMapping, ReadWriteViewIsSeenByFileReadsAfterFlush)
{
    TempDir dir;
    const std::string path = dir.File("project.ktp");
    HANDLE file =
        CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Creating the mapping at a size makes the file that long.
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 10000, nullptr);
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file);  // the mapping keeps the file
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    CloseHandle(mapping);  // and the view keeps the mapping
    std::memcpy(view, "KELVORA", 8);
    std::memcpy(view + 9990, "tail", 4);
    EXPECT_TRUE(FlushViewOfFile(view + 9990, 4));
    EXPECT_TRUE(FlushViewOfFile(view, 0));
    const std::string content = ReadWholeFile(path);
    ASSERT_EQ(content.size(), 10000u);
    EXPECT_EQ(content.substr(0, 8), std::string("KELVORA\0", 8));
    EXPECT_EQ(content.substr(9990, 4), "tail");
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST(FileMapping, CopyOnWriteViewNeverReachesTheFile)
{
    TempDir dir;
    const std::string path = MakePatternFile(dir, 5000);
    HANDLE file = Open(path, GENERIC_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[100] = 0xEE;
    EXPECT_EQ(view[100], 0xEE);
    EXPECT_TRUE(FlushViewOfFile(view, 0));
    EXPECT_EQ(static_cast<unsigned char>(ReadWholeFile(path)[100]), 100);
    // A read-only mapping gives no writable shared view.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST(FileMapping, RangesAtUnalignedOffsetsSeeTheRightBytes)
{
    TempDir dir;
    const std::size_t size = 3 * 4096 + 123;
    const std::string path = MakePatternFile(dir, size);
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    for (const std::size_t offset : {std::size_t(1), std::size_t(4095), std::size_t(4097), size - 7}) {
        SCOPED_TRACE(offset);
        auto* view = static_cast<unsigned char*>(
            MapViewOfFile(mapping, FILE_MAP_READ, 0, static_cast<DWORD>(offset), 7));
        ASSERT_NE(view, nullptr);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(view[i], (offset + i) % 251);
        EXPECT_TRUE(UnmapViewOfFile(view));
    }
    // A write through an unaligned range lands at that file offset.
    auto* range = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 5000, 3));
    ASSERT_NE(range, nullptr);
    std::memcpy(range, "XYZ", 3);
    EXPECT_TRUE(FlushViewOfFile(range, 3));
    EXPECT_EQ(ReadWholeFile(path).substr(5000, 3), "XYZ");
    UnmapViewOfFile(range);

    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, static_cast<DWORD>(size - 2), 3), nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 1, 0, 0), nullptr);
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST(FileMapping, RefusesWhatCannotBeMapped)
{
    TempDir dir;
    const std::string empty = dir.File("empty.bin");
    HANDLE file =
        CreateFile(empty.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(file);

    const std::string path = MakePatternFile(dir, 100);
    file = Open(path, GENERIC_READ);
    EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 200, nullptr), nullptr);
    CloseHandle(file);

    // Memory not backed by a file: zeroed, writable.
    HANDLE memory = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1 << 20, nullptr);
    ASSERT_NE(memory, nullptr);
    auto* bytes = static_cast<unsigned char*>(MapViewOfFile(memory, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[12345], 0);
    bytes[12345] = 7;
    UnmapViewOfFile(bytes);
    CloseHandle(memory);
}

}  // namespace

// Private memory: zeroed, writable from any thread, nothing to flush, released once.
TEST(FileMapping, PrivateMemoryIsZeroedFlushesAsNothingAndIsReleasedOnce)
{
    for (SIZE_T size : {SIZE_T(1), SIZE_T(4096 * 3 + 5), SIZE_T(9) << 20}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size - 1], 0);
        block[size - 1] = 7;
        EXPECT_TRUE(FlushViewOfFile(block, size));
        EXPECT_FALSE(FlushViewOfFile(block, size + 2 * 4096 * 1024)) << "a range past the block";
        EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
        EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
    }
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 64, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY), nullptr);
}

namespace {

// A read-only view of the whole file, with its file and mapping handles closed as the
// project loader closes them.
const unsigned char* ViewOfWholeFile(const std::string& path)
{
    HANDLE file = Open(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (!mapping) return nullptr;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    return static_cast<const unsigned char*>(view);
}

// Single pages that never merge (their protections alternate), mapped until the system's
// count of mappings refuses the next.
std::vector<void*> MapPagesUpToTheCount()
{
    std::vector<void*> pages;
    pages.reserve(1 << 20);
    while (pages.size() < pages.capacity()) {
        void* page = ::mmap(nullptr, 4096, pages.size() % 2 ? PROT_READ : PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) break;
        pages.push_back(page);
    }
    return pages;
}

}  // namespace

// A file cut by a few bytes loses no page: the bytes past its new end read as zeros without
// any fault. The view is damaged all the same, and stays so when the file grows back.
TEST(FileViewCut, AFileCutWithinItsLastPageIsDamagedWithoutAFault)
{
    TempDir dir;
    const std::size_t size = 20175;
    for (const std::size_t cut : {std::size_t(1), std::size_t(75), std::size_t(4000)}) {
        SCOPED_TRACE(cut);
        const std::string path = MakePatternFile(dir, size);
        const unsigned char* view = ViewOfWholeFile(path);
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(IsViewDamaged(view));
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - cut)), 0);
        EXPECT_EQ(view[size - 1], 0) << "what is gone reads as zeros";
        EXPECT_TRUE(IsViewDamaged(view));
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        EXPECT_TRUE(IsViewDamaged(view)) << "zeros were read: the file grown back does not mend it";
        EXPECT_TRUE(UnmapViewOfFile(view));
    }
    const std::string path = MakePatternFile(dir, size);
    const unsigned char* view = ViewOfWholeFile(path);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size + 100)), 0);
    EXPECT_FALSE(IsViewDamaged(view)) << "a file that grew still holds its view";
    EXPECT_TRUE(UnmapViewOfFile(view));
}

// A page read past the end of a file cut short is put back as zeros, and stays so when another
// program writes the file whole again in place, as cp does: ViewZerosFrom says where such pages
// begin, so that readers never take them for the file's bytes. Bytes past a new end within the
// last page put no zero page there.
TEST(FileViewCut, PagesLostToACutStayZerosWhereViewZerosFromSays)
{
    TempDir dir;
    const std::size_t size = 20175;
    const std::string path = MakePatternFile(dir, size);
    const std::string whole = ReadWholeFile(path);
    const unsigned char* view = ViewOfWholeFile(path);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ViewZerosFrom(view), SIZE_T(-1));
    ASSERT_EQ(::truncate(path.c_str(), 20000), 0);
    EXPECT_EQ(view[size - 1], 0);
    EXPECT_EQ(ViewZerosFrom(view), SIZE_T(-1)) << "the last page is still the file's";

    ASSERT_EQ(::truncate(path.c_str(), 5000), 0);
    EXPECT_EQ(view[12000], 0) << "a page past the new end reads zeros";
    EXPECT_EQ(ViewZerosFrom(view), SIZE_T(8192)) << "from the page read on";
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, whole.data(), whole.size()), ssize_t(whole.size()));
    ::close(fd);
    EXPECT_EQ(view[100], 100) << "a page never lost reads the file";
    EXPECT_EQ(view[6000], 6000 % 251) << "nor one past the cut that was never read";
    EXPECT_EQ(view[12000], 0) << "a lost page stays zeros";
    EXPECT_EQ(ViewZerosFrom(view), SIZE_T(8192));
    EXPECT_TRUE(UnmapViewOfFile(view));
}

// Every view of a file is guarded, however many are open: with more views than the guard's
// first block holds, a cut of the file under the last one is survived and reported. In a
// process of its own, so that an unguarded view ends that process, not the test program.
TEST(FileViewCutDeathTest, ViewsPastTheFirstFourThousandAreGuardedToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = MakePatternFile(dir, 3 * 4096);
    EXPECT_EXIT(
        {
            HANDLE file = Open(path, GENERIC_READ);
            HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            CloseHandle(file);
            // Four threads at once, so that the guard's table grows while others map too.
            std::vector<const unsigned char*> views(4200);
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                    for (std::size_t i = std::size_t(t); i < views.size(); i += 4)
                        views[i] =
                            static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
                });
            for (std::thread& thread : threads) thread.join();
            for (std::size_t i = 0; i < views.size(); ++i)
                if (!views[i]) {
                    std::fprintf(stderr, "view %zu refused\n", i);
                    std::_Exit(2);
                }
            CloseHandle(mapping);
            if (::truncate(path.c_str(), 0) != 0) std::_Exit(3);
            // Whichever views the table's later blocks hold, every one survives the cut.
            int nonzero = 0;
            int damaged = 0;
            for (const unsigned char* view : views) {
                nonzero += view[2 * 4096 + 7] != 0;
                damaged += IsViewDamaged(view) ? 1 : 0;
            }
            std::fprintf(stderr, "nonzero %d, damaged %d\n", nonzero, damaged);
            for (const unsigned char* view : views) UnmapViewOfFile(view);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "nonzero 0, damaged 4200");
}

// Views are refused with a reason short of the system's map count, and a cut is survived even
// when the rest of the process has taken every mapping the system allows (the count itself
// and the one past it the system lets stand): the cut view is mended in place. The views'
// slots, many of them released and claimed again, are each still found. In a process of its
// own, which nothing else may map in once the count is reached.
TEST(FileViewCutDeathTest, AtTheSystemsMapCountViewsAreRefusedAndACutIsSurvived)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::size_t size = 3 * 4096;
    const std::string path = MakePatternFile(dir, size);
    EXPECT_EXIT(
        {
            HANDLE file = Open(path, GENERIC_READ);
            HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            CloseHandle(file);
            std::vector<const unsigned char*> views;
            views.reserve(1 << 18);
            DWORD refusal = 0;
            while (views.size() < views.capacity()) {
                const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
                if (!view) {
                    refusal = GetLastError();
                    break;
                }
                views.push_back(static_cast<const unsigned char*>(view));
            }
            // Every third view goes and comes back: released slots are claimed again.
            for (std::size_t i = 0; i < views.size(); i += 3) {
                UnmapViewOfFile(views[i]);
                views[i] = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
                if (!views[i]) std::_Exit(2);
            }
            CloseHandle(mapping);
            // The rest of the count goes to single pages.
            std::vector<void*> others = MapPagesUpToTheCount();
            // Cut within the last page: no fault, and every view is found damaged by its slot.
            if (::truncate(path.c_str(), static_cast<off_t>(size - 10)) != 0) std::_Exit(3);
            std::size_t damaged = 0;
            for (const unsigned char* view : views) damaged += IsViewDamaged(view) ? 1 : 0;
            // Cut to nothing: the next read of a lost page faults and is mended.
            if (::truncate(path.c_str(), 0) != 0) std::_Exit(4);
            const unsigned char* last = views.back();
            const int read = last[4096 + 5];
            const bool lastDamaged = IsViewDamaged(last) != FALSE;
            for (void* page : others) ::munmap(page, 4096);
            std::fprintf(stderr, "refusal %lu, all damaged %d, read %d, damaged %d, views %zu, others %zu\n",
                         static_cast<unsigned long>(refusal), damaged == views.size() ? 1 : 0, read,
                         lastDamaged ? 1 : 0, views.size(), others.size());
            std::fflush(stderr);
            std::_Exit(views.size() > 1000 && !others.empty() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "refusal 4, all damaged 1, read 0, damaged 1, views");
}

// With the rest of the process holding the system's whole map count, cut views are mended one
// after another, each read of a lost page surviving and the view reported damaged: a mend at
// the count never leaves the next one without the mapping it needs. Reads start past the
// first page, where mending only the rest of a view would split its mapping. In a process of
// its own, which nothing else may map in once the count is reached.
TEST(FileViewCutDeathTest, AtTheSystemsMapCountEveryCutViewIsMended)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    constexpr int kViews = 6;
    const std::size_t size = 4 * 4096;
    std::vector<std::string> paths;
    for (int i = 0; i < kViews; ++i) {
        paths.push_back(dir.File("cut" + std::to_string(i) + ".bin"));
        std::rename(MakePatternFile(dir, size).c_str(), paths.back().c_str());
    }
    EXPECT_EXIT(
        {
            std::vector<const unsigned char*> views;
            for (const std::string& path : paths) views.push_back(ViewOfWholeFile(path));
            for (const unsigned char* view : views)
                if (!view) std::_Exit(2);
            std::vector<void*> others = MapPagesUpToTheCount();
            for (const std::string& path : paths)
                if (::truncate(path.c_str(), 0) != 0) std::_Exit(3);
            int mended = 0;
            for (int i = 0; i < kViews; ++i) {
                // A page past the first, then the first: both are lost.
                const int read = views[std::size_t(i)][4096 + 7 * std::size_t(i)] + views[std::size_t(i)][3];
                mended += read == 0 && IsViewDamaged(views[std::size_t(i)]) ? 1 : 0;
            }
            for (void* page : others) ::munmap(page, 4096);
            std::fprintf(stderr, "mended %d of %d, others %zu\n", mended, kViews, others.size());
            std::fflush(stderr);
            std::_Exit(others.size() > 1000 ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "mended 6 of 6, others");
}

// The toolkit, the libraries and the threads hold thousands of mappings before the first view
// or block is asked for: that first one already counts them, and is refused with the reason
// (a view as when no more can be watched, a block as the system refuses memory) once the
// process holds all but a few of what the system allows; given back, they are had again. In a
// process of its own per case, which nothing else may map in once the count is reached.
TEST(FileViewCutDeathTest, TheFirstViewOrBlockNearTheSystemsMapCountIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = MakePatternFile(dir, 4096);
    const struct {
        const char* name;
        DWORD refusal;
        bool view;
    } cases[] = {{"view", ERROR_TOO_MANY_OPEN_FILES, true}, {"block", ERROR_NOT_ENOUGH_MEMORY, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                HANDLE file = Open(path, GENERIC_READ);
                HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
                CloseHandle(file);
                const auto take = [&]() -> void* {
                    return c.view ? const_cast<void*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))
                                  : VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
                };
                // Single pages up to the system's count, then a few given back: the system itself
                // would still map.
                std::vector<void*> others = MapPagesUpToTheCount();
                for (int i = 0; i < 64 && !others.empty(); ++i) {
                    ::munmap(others.back(), 4096);
                    others.pop_back();
                }
                SetLastError(0);
                void* refused = take();
                const DWORD refusal = GetLastError();
                for (void* page : others) ::munmap(page, 4096);
                void* had = take();
                std::fprintf(stderr, "refused %d (%lu), had %d, others %zu\n", refused ? 0 : 1,
                             static_cast<unsigned long>(refusal), had ? 1 : 0, others.size());
                std::fflush(stderr);
                std::_Exit(others.size() > 1000 ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), "refused 1 \\(" + std::to_string(c.refusal) + "\\), had 1, others");
    }
}

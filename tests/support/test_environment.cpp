/*
 * Gives each test process private settings and cache folders, plus file tools for staging changes
 * on disk. PrepareProcessEnvironment makes both folders under the system temporary folder and
 * points TARVENIX_CONFIG_DIR and XDG_CACHE_HOME at them. CleanProcessEnvironment removes them
 * again, and TempDir gives one test a folder that lives as long as the object. The folder paths
 * sit in function-local statics that stay empty until assigned, so ConfigDir is only meaningful
 * after PrepareProcessEnvironment has run.
 */
#include "tests/support/test_environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tarvenix::test {
namespace {

// mkdtemp replaces the six trailing X characters in place with a unique name and creates the
// folder; pattern.data() is writable since C++17, and the filled-in string becomes the returned
// path.
std::filesystem::path MakeTempFolder(const char* prefix)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

}  // namespace

// A function-local static avoids initialisation-order problems between translation units; the path
// is empty until something assigns it.
std::filesystem::path& ConfigDirStorage()
{
    static std::filesystem::path dir;
    return dir;
}

std::filesystem::path& CacheDirStorage()
{
    static std::filesystem::path dir;
    return dir;
}

const std::filesystem::path& ConfigDir()
{
    return ConfigDirStorage();
}

TempDir::TempDir() : m_path(MakeTempFolder("tarvenix-test-")) {}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at the end, so tellg gives the size; -1 means the file did not open or cannot report
    // a position.
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size < 0) {
        // Not a file of known size (a pipe, a file of /proc): character by character.
        std::ifstream again(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(again), {});
    }
    // Large files in one read: debug builds check every character the iterators move.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    // Shrinks to what was actually read, so a file that got shorter after tellg is not padded with
    // zeros.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // Only a complete read can have more behind it: a file of 10 bytes read fully, with 3 appended
    // since, comes out as 13 bytes.
    if (in.gcount() == size) bytes.append(std::istreambuf_iterator<char>(in), {});  // grown since
    return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& content)
{
    // The temporary stream flushes and closes at the end of the statement; a file that cannot be
    // opened is left as it is, without an error.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void WaitPastChangeTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Equal seconds need a larger nanosecond part, so the loop ends only when the clock is
        // strictly past the stamp.
        if (now.tv_sec > st.st_ctim.tv_sec ||
            (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        // Polls every millisecond, so the wait ends at most about one sleep after the clock passes
        // the stamp.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void RewriteKeepingTimes(const std::string& path, const std::string& bytes, long long offset)
{
    struct stat before {};
    // The times are taken before writing, so the restore puts back the ones from before the
    // change.
    if (::stat(path.c_str(), &before) != 0) return;
    // Without O_TRUNC or O_APPEND, pwrite overwrites bytes in place at offset, and the size stays
    // unless the bytes run past the end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
    ::close(fd);
    // A short or failed write leaves the times as the write left them.
    if (written != ssize_t(bytes.size())) return;
    // utimensat takes access time first, then modification time; it cannot set the change time,
    // which therefore still moves.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Called from the test main before anything else runs.
void PrepareProcessEnvironment()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Unique folder names per process keep test processes apart from each other and from the
    // user's real settings.
    ConfigDirStorage() = MakeTempFolder("tarvenix-config-");
    ::setenv("TARVENIX_CONFIG_DIR", ConfigDirStorage().c_str(), 1);
    // The user's cache folder too: caches a test makes never reach the real one.
    CacheDirStorage() = MakeTempFolder("tarvenix-cache-");
    ::setenv("XDG_CACHE_HOME", CacheDirStorage().c_str(), 1);
}

void CleanProcessEnvironment()
{
    // Errors are swallowed so that cleanup at process end cannot throw.
    std::error_code ignored;
    std::filesystem::remove_all(ConfigDirStorage(), ignored);
    std::filesystem::remove_all(CacheDirStorage(), ignored);
}

}  // namespace tarvenix::test

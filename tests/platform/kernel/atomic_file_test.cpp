/*
 * Tests the atomic writer, which builds a new version of a file beside its target and lets it take
 * the target's place only on a successful commit. After any failure, exception or discard, the
 * target keeps its old bytes and mode, and no temporary is left in the folder. A scoped fault
 * setter makes each step fail in turn, for streamed writes and for copies, with named and unnamed
 * temporaries. Other tests cover links at the name, a refused replace, a veto at the last step,
 * copying a file into itself, write-back hints, large copies, letting go of the replaced file,
 * stale temporaries, CopyFile and CFile.
 */
#include "platform/kernel/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/kernel/cfile.h"
#include "platform/kernel/files.h"
#include "platform/last_error.h"
#include "tests/support/test_environment.h"

namespace {

using platform::AtomicFile;
using platform::AtomicFileFaults;
using platform::AtomicStep;
using tarvenix::test::ReadWholeFile;
using tarvenix::test::TempDir;
using tarvenix::test::WriteWholeFile;

// Lists only the folder's top-level entries by bare name, so a test can compare them with the
// exact set it expects and see any temporary left behind.
std::set<std::string> Names(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type. A failed stat yields 0, which matches no mode a test expects.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the writer's faults for one scope.
class Faults {
public:
    explicit Faults(AtomicFileFaults faults) { platform::SetAtomicFileFaults(faults); }
    // Resetting to value-initialised faults in the destructor stops later tests from inheriting
    // them, even when the scope ends through a failed assertion.
    ~Faults() { platform::SetAtomicFileFaults({}); }
};

// A pid that belonged to a process that has ended.
int DeadPid()
{
    const pid_t child = ::fork();
    // The child exits at once, and waitpid reaps it, so the pid no longer belongs to a running
    // process unless the system reuses it.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<int>(child);
}

// Each case pairs the step to fail with the temporary kind (named or unnamed, as passed to the
// fault setter) and with how the version begins.
struct FaultCase {
    AtomicStep step;
    bool named;
    bool copy;  // the version starts as a copy of another file
};

class AtomicFileFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(AtomicFileFault, LeavesTheOldFileAndNoTemporary)
{
    const FaultCase c = GetParam();
    TempDir dir;
    const std::string target = dir.File("settings.dat");
    const std::string source = dir.File("source.dat");
    WriteWholeFile(target, "old contents");
    ::chmod(target.c_str(), 0640);
    WriteWholeFile(source, "copied contents");
    {
        Faults faults({c.step, c.named});
        AtomicFile out;
        // In the copy case the version starts from the source's bytes. In the stream case it is
        // created and then given 12 bytes, the length of "new contents".
        const bool started = c.copy ? out.CreateCopyOf(target.c_str(), source.c_str())
                                    : (out.Create(target.c_str()) && out.Write("new contents", 12));
        // A create or write fault stops the version before it can start. A sync or rename fault
        // lets it start and makes Commit fail instead.
        if (c.step == AtomicStep::kCreate || c.step == AtomicStep::kWrite) {
            EXPECT_FALSE(started);
        } else {
            ASSERT_TRUE(started);
            EXPECT_FALSE(out.Commit());
        }
        // Whatever step failed, a last error must be set and the writer must be closed.
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_EQ(ReadWholeFile(target), "old contents");
    EXPECT_EQ(ModeOf(target), 0640u);
    // Only the two original names may remain, which proves the temporary was removed.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"settings.dat", "source.dat"}));
}

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info)
{
    // Indexed by the step's integer value, so the entries must follow AtomicStep's order. Names
    // take the form step_named|unnamed_copy|stream.
    static const char* const steps[] = {"none", "create", "write", "sync", "rename"};
    return std::string(steps[static_cast<int>(info.param.step)]) +
           (info.param.named ? "_named" : "_unnamed") + (info.param.copy ? "_copy" : "_stream");
}

std::vector<FaultCase> AllFaults()
{
    std::vector<FaultCase> cases;
    // kNone is left out because it injects no fault: 4 steps × 2 kinds × 2 starts make 16 cases.
    for (AtomicStep step : {AtomicStep::kCreate, AtomicStep::kWrite, AtomicStep::kSync, AtomicStep::kRename})
        for (bool named : {false, true})
            for (bool copy : {false, true}) cases.push_back({step, named, copy});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachStep, AtomicFileFault, ::testing::ValuesIn(AllFaults()), FaultName);

class AtomicFileWrite : public ::testing::TestWithParam<bool> {
protected:
    // For the whole test this fixture fails no step and only chooses a named or unnamed temporary.
    Faults m_faults{{AtomicStep::kNone, GetParam()}};
};

TEST_P(AtomicFileWrite, ReplacesTheTargetKeepingItsPermissions)
{
    TempDir dir;
    const std::string target = dir.File("data.bin");
    WriteWholeFile(target, "old");
    ::chmod(target.c_str(), 0604);

    AtomicFile out;
    ASSERT_TRUE(out.Create(target.c_str()));
    ASSERT_TRUE(out.Write("new ", 4));
    // The streamed 4 bytes end at offset 4, so this write extends the version to "new data".
    ASSERT_TRUE(out.WriteAt(4, "data", 4));
    // Until the commit the target is the old file and nothing else is named in the folder
    // but a temporary of this process.
    EXPECT_EQ(ReadWholeFile(target), "old");
    // The temporary's name is not known in advance, so each entry is checked against the pattern
    // instead of an exact set.
    for (const std::string& name : Names(dir))
        EXPECT_TRUE(name == "data.bin" || platform::IsAtomicTemporaryName(name.c_str())) << name;
    ASSERT_TRUE(out.Commit());

    EXPECT_EQ(ReadWholeFile(target), "new data");
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"data.bin"}));

    // A new file gets the process's default mode.
    AtomicFile fresh;
    ASSERT_TRUE(fresh.Create(dir.File("fresh.bin").c_str()));
    ASSERT_TRUE(fresh.Commit());
    // A file with no predecessor has no mode to keep, so it must get DefaultFileMode.
    EXPECT_EQ(ModeOf(dir.File("fresh.bin")), platform::DefaultFileMode());
}

// A link at the name, such as one another user plants in a shared folder, is replaced by
// the new file; the file it names, anywhere, keeps its bytes and permissions.
TEST_P(AtomicFileWrite, ALinkAtTheNameIsReplacedAndWhatItNamesIsNeverWritten)
{
    TempDir dir;
    const std::string victim = dir.File("victim.txt");
    WriteWholeFile(victim, "the user's own file");
    ::chmod(victim.c_str(), 0640);
    struct Case {
        const char* name;
        std::string linkTo;
    };
    // Two cases: a link to an existing file of the user's, and a dangling link whose target must
    // not be created by the commit.
    for (const Case& c : {Case{"to a file", victim}, Case{"dangling", dir.File("nowhere.txt")}}) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File("cache.bin");
        // Clears the previous iteration's file so that symlink can create the link at this name.
        std::filesystem::remove(name);
        ASSERT_EQ(::symlink(c.linkTo.c_str(), name.c_str()), 0);
        AtomicFile out;
        ASSERT_TRUE(out.Create(name.c_str()));
        ASSERT_TRUE(out.Write("cache bytes", 11));
        ASSERT_TRUE(out.Commit());
        EXPECT_FALSE(std::filesystem::is_symlink(name));
        EXPECT_EQ(ReadWholeFile(name), "cache bytes");
        EXPECT_EQ(ModeOf(name), platform::DefaultFileMode()) << "a new file, not the linked one's mode";
        EXPECT_EQ(ReadWholeFile(victim), "the user's own file");
        EXPECT_EQ(ModeOf(victim), 0640u);
        EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere.txt")));
    }
}

TEST_P(AtomicFileWrite, RefusesToReplaceWhenAskedNotTo)
{
    TempDir dir;
    const std::string target = dir.File("kept.txt");
    WriteWholeFile(target, "kept");
    AtomicFile out;
    ASSERT_TRUE(out.Create(target.c_str()));
    ASSERT_TRUE(out.Write("other", 5));
    // FALSE forbids replacing an existing target. The commit fails with ERROR_FILE_EXISTS and must
    // still remove its temporary.
    EXPECT_FALSE(out.Commit(FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadWholeFile(target), "kept");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"kept.txt"}));

    AtomicFile other;
    ASSERT_TRUE(other.Create(dir.File("new.txt").c_str()));
    ASSERT_TRUE(other.Write("made", 4));
    // With nothing at the name there is nothing to replace, so the same refusal flag lets the
    // commit succeed.
    ASSERT_TRUE(other.Commit(FALSE));
    EXPECT_EQ(ReadWholeFile(dir.File("new.txt")), "made");
}

// The last word before the version takes the target's place, asked once the version is on
// disk: refused, the target (changed meanwhile by another program) stays as that left it and
// nothing is beside it; allowed, the version replaces it.
TEST_P(AtomicFileWrite, ACommitRefusedAtItsLastStepLeavesTheTargetAsItIs)
{
    TempDir dir;
    const std::string target = dir.File("layer.rdp");
    WriteWholeFile(target, "old");
    for (const bool wanted : {false, true}) {
        AtomicFile out;
        ASSERT_TRUE(out.Create(target.c_str()));
        ASSERT_TRUE(out.Write("new", 3));
        bool asked = false;
        // The callback runs once the version is on disk and before it takes the target's place. It
        // rewrites the target to stand for another program, and its return value decides the
        // commit.
        const BOOL committed = out.Commit(TRUE, [&] {
            asked = true;
            WriteWholeFile(target, "changed meanwhile");
            return wanted;
        });
        EXPECT_TRUE(asked);
        EXPECT_EQ(committed, wanted ? TRUE : FALSE);
        EXPECT_EQ(ReadWholeFile(target), wanted ? "new" : "changed meanwhile");
        if (!wanted) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
        }
        // Whether refused or allowed, the folder must hold only the target's name afterwards.
        EXPECT_EQ(Names(dir), (std::set<std::string>{"layer.rdp"}));
    }
}

TEST_P(AtomicFileWrite, AnExceptionOrADiscardLeavesNothing)
{
    TempDir dir;
    const std::string target = dir.File("layer.rdp");
    WriteWholeFile(target, "old");
    try {
        AtomicFile out;
        ASSERT_TRUE(out.Create(target.c_str()));
        // A 1 MiB (1 << 20) version is open when the exception unwinds, so destroying the writer
        // alone must remove it.
        ASSERT_TRUE(out.SetSize(1 << 20));
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    AtomicFile copy;
    // Source and target are the same path. The version begins as a copy of its own target, and its
    // Size of 3 is "old".
    ASSERT_TRUE(copy.CreateCopyOf(target.c_str(), target.c_str()));
    EXPECT_EQ(copy.Size(), 3u);
    // Discard ends the version without a commit, and the folder must be left as it was.
    copy.Discard();
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"layer.rdp"}));
}

TEST_P(AtomicFileWrite, CopyAndModifyAnInputIntoItself)
{
    TempDir dir;
    const std::string target = dir.File("image.bin");
    // 3 << 20 is 3,145,728 bytes, all 'a'.
    std::string big(3 << 20, 'a');
    WriteWholeFile(target, big);
    AtomicFile out;
    ASSERT_TRUE(out.CreateCopyOf(target.c_str(), target.c_str()));
    // Changes only the version's byte at 1,048,576. The target keeps 'a' there until the commit.
    ASSERT_TRUE(out.WriteAt(1 << 20, "b", 1));
    char byte = 0;
    // The last byte, at 3,145,727, is readable. A read at 3,145,728, just past the end, must fail.
    ASSERT_TRUE(out.ReadAt((3 << 20) - 1, &byte, 1));
    EXPECT_EQ(byte, 'a');
    EXPECT_FALSE(out.ReadAt(3 << 20, &byte, 1));
    EXPECT_EQ(ReadWholeFile(target), big);
    ASSERT_TRUE(out.Commit());
    big[1 << 20] = 'b';
    EXPECT_EQ(ReadWholeFile(target), big);
}

// A head start of writing to disk changes nothing the version holds: bytes written over a
// range already started land, and ranges past the end or of nothing open are harmless.
TEST_P(AtomicFileWrite, AHeadStartToDiskKeepsLaterWritesOverTheSameRange)
{
    TempDir dir;
    const std::string target = dir.File("saved.bin");
    std::string bytes(3 << 20, 'a');
    AtomicFile out;
    // Called with nothing open, this hint must do nothing.
    out.StartWriteBack(0, 1);  // nothing open yet
    ASSERT_TRUE(out.Create(target.c_str()));
    ASSERT_TRUE(out.SetSize(bytes.size()));
    ASSERT_TRUE(out.WriteAt(0, bytes.data(), bytes.size()));
    out.StartWriteBack(0, bytes.size());
    // Starts at 1 MiB and runs 2^40 bytes, far past the 3 MiB end.
    out.StartWriteBack(1 << 20, std::uint64_t(1) << 40);  // past the end
    // An offset of INT64_MAX plus a length of 2 overflows a signed 64-bit end, and the call must
    // still be harmless.
    out.StartWriteBack(std::uint64_t(INT64_MAX), 2);      // beyond any offset
    // These writes come after write-back was started over their ranges and must still reach the
    // committed file.
    ASSERT_TRUE(out.WriteAt(5, "head", 4));
    ASSERT_TRUE(out.WriteAt((2 << 20) + 1, "tail", 4));
    ASSERT_TRUE(out.Commit());
    // After a commit the writer holds nothing, so this hint must do nothing.
    out.StartWriteBack(0, 1);  // committed: nothing open any more
    bytes.replace(5, 4, "head");
    bytes.replace((2 << 20) + 1, 4, "tail");
    EXPECT_EQ(ReadWholeFile(target), bytes);
}

TEST(AtomicFileCopyFrom, ACopyOfManyPiecesLandsWholeWhereAsked)
{
    TempDir dir;
    const std::string source = dir.File("source.bin"), target = dir.File("target.bin");
    // A period prime to the copy's pieces: any piece put at a wrong place shows.
    std::string period(8191, '\0');
    // 8191 is prime, and each byte comes from a hash of its index, so a piece copied from a
    // shifted offset shows up as differing bytes.
    for (size_t i = 0; i < period.size(); ++i) period[i] = char((i * 2654435761u) >> 13);
    std::string bytes;
    while (bytes.size() < (66u << 20)) bytes += period;
    WriteWholeFile(source, bytes);
    // An unaligned source offset of 4103, a destination offset of 13 and an odd count of
    // 68,157,445 make the target 68,157,458 bytes long.
    const std::uint64_t from = 4096 + 7, to = 13, count = (65 << 20) + 5;
    HANDLE in = CreateFile(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    AtomicFile out;
    ASSERT_TRUE(out.Create(target.c_str()));
    ASSERT_TRUE(out.CopyFrom(in, from, to, count));
    ASSERT_TRUE(out.Commit());
    CloseHandle(in);
    const std::string copied = ReadWholeFile(target);
    ASSERT_EQ(copied.size(), to + count);
    // The 13 bytes before the destination offset were never written and must read as zeros.
    EXPECT_EQ(copied.substr(0, to), std::string(to, '\0'));
    EXPECT_TRUE(copied.compare(to, count, bytes, from, count) == 0) << "the copied bytes differ";
}

// Whether a descriptor of this process refers to the file (device, inode).
bool OpenHere(dev_t device, ino_t inode)
{
    // /proc/self/fd lists this process's open descriptors. Each entry's name is the descriptor
    // number, which is why atoi and fstat can check its device and inode.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        if (::fstat(std::atoi(entry.path().filename().c_str()), &st) == 0 && st.st_dev == device &&
            st.st_ino == inode)
            return true;
    }
    return false;
}

// A large file a version replaces is let go by a thread of its own once the version is in
// place: the new bytes are there at once, and in the end nothing of the process holds the
// old file. A file that has another name keeps its bytes under it.
TEST(AtomicFileReplace, ALargeReplacedFileIsLetGoAndOneWithAnotherNameKeepsItsBytes)
{
    TempDir dir;
    const std::string target = dir.File("large.bin"), other = dir.File("other.bin");
    // 64 MiB of 'o', large enough for the writer to let the replaced file go on a thread of its
    // own.
    const std::string old(std::size_t(64) << 20, 'o');
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "another name" : "one name");
        WriteWholeFile(target, old);
        if (linked) {
            // A hard link gives the same inode a second name, which must keep the old bytes after
            // the replace.
            ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
        }
        struct stat before {};
        // Records the old file's device and inode so the loop below can look for any descriptor
        // that still holds it.
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        AtomicFile out;
        ASSERT_TRUE(out.Create(target.c_str()));
        ASSERT_TRUE(out.Write("new", 3));
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadWholeFile(target), "new");
        if (linked) {
            EXPECT_TRUE(ReadWholeFile(other) == old) << "the other name lost its bytes";
        }
        // The old file is released on another thread, so the test polls every 5 ms for up to 30
        // seconds before it judges.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (OpenHere(before.st_dev, before.st_ino) && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(OpenHere(before.st_dev, before.st_ino)) << "the old file is still held";
        ::unlink(other.c_str());
    }
}

// Runs each AtomicFileWrite test once with unnamed temporaries and once with named ones.
INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileWrite, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "named" : "unnamed"; });

TEST(AtomicFileStale, TemporariesOfEndedWritersGoAtTheFirstWriteToTheFolder)
{
    TempDir dir;
    // Matches the temporary pattern: a leading dot, the target's name, tvxtmp, the writer's pid
    // and 12 hex digits. The parent's pid is alive, and the third name lacks the pid and random
    // part.
    const std::string dead = ".layer.rdp.tvxtmp-" + std::to_string(DeadPid()) + "-0123456789ab";
    const std::string alive = ".layer.rdp.tvxtmp-" + std::to_string(::getppid()) + "-0123456789ab";
    const std::string users = ".notes.tvxtmp-draft";
    for (const std::string& name : {dead, alive, users}) WriteWholeFile(dir.File(name), "left over");

    AtomicFile out;
    // The first commit into this folder in the run sweeps it. Only the temporary of the ended
    // process may go.
    ASSERT_TRUE(out.Create(dir.File("other.txt").c_str()));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Names(dir), (std::set<std::string>{alive, users, "other.txt"}));

    // The folder is read once a run, not at each write: a folder of many layers would cost
    // every write all of them.
    const std::string later = ".later.rdp.tvxtmp-" + std::to_string(DeadPid()) + "-0123456789ab";
    WriteWholeFile(dir.File(later), "left over");
    // A second commit in the same run must not sweep again, so the later stale temporary stays.
    ASSERT_TRUE(out.Create(dir.File("other.txt").c_str()));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Names(dir), (std::set<std::string>{alive, users, later, "other.txt"}));
    // An explicit sweep still finds it and reports one removal.
    EXPECT_EQ(platform::RemoveStaleTemporaries(dir.Path().string().c_str()), 1);
}

TEST(AtomicFileStale, RecognisesOnlyItsOwnPattern)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    // The second name shows that only the final tvxtmp-pid-hex suffix decides. Any pid, a random
    // part of exactly 12 hex digits in either case and a leading dot are all required.
    const Case cases[] = {
        {".a.rdp.tvxtmp-123-0123456789ab", true},   {".a.tvxtmp-1.tvxtmp-77-abcdefABCDEF", true},
        {"a.rdp.tvxtmp-123-0123456789ab", false},    // not hidden
        {".a.rdp.tvxtmp--0123456789ab", false},      // no pid
        {".a.rdp.tvxtmp-123-0123456789", false},     // short random part
        {".a.rdp.tvxtmp-123-0123456789abc", false},  // long random part
        {".a.rdp.tvxtmp-12x-0123456789ab", false},  {".a.rdp.XXXXXX", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsAtomicTemporaryName(c.name) != FALSE, c.temporary) << c.name;
}

TEST(AtomicFileCopy, CopyFileKeepsTimesAndNeverTouchesAnExistingTargetOnRefusal)
{
    TempDir dir;
    const std::string source = dir.File("a.txt");
    const std::string target = dir.File("b.txt");
    WriteWholeFile(source, "source");
    WriteWholeFile(target, "target");
    // TRUE means fail if the target exists, which gives ERROR_FILE_EXISTS and leaves the target
    // unchanged.
    EXPECT_FALSE(CopyFile(source.c_str(), target.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadWholeFile(target), "target");
    {
        // A sync fault makes CopyFile fail and leave the target's bytes alone, which shows that it
        // writes through the atomic writer.
        Faults faults({AtomicStep::kSync, false});
        EXPECT_FALSE(CopyFile(source.c_str(), target.c_str(), FALSE));
    }
    EXPECT_EQ(ReadWholeFile(target), "target");
    ASSERT_TRUE(CopyFile(source.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(ReadWholeFile(target), "source");
    // The copy must carry the source's last write time, not the time of the copy.
    EXPECT_EQ(std::filesystem::last_write_time(source), std::filesystem::last_write_time(target));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a.txt", "b.txt"}));
}

}  // namespace

namespace {

TEST(AtomicFileCFile, ACreatedFileReplacesTheOldOneOnlyOnClose)
{
    TempDir dir;
    const std::string path = dir.File("palette.pal");
    WriteWholeFile(path, "old");
    {
        // Opening with modeCreate starts a version. The file on disk stays "old" until Close
        // commits.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("new", 3);
        EXPECT_EQ(ReadWholeFile(path), "old");
        file.Close();
    }
    EXPECT_EQ(ReadWholeFile(path), "new");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("dropped", 7);
        // Abort drops the version, so the previous commit's "new" stays.
        file.Abort();
    }
    EXPECT_EQ(ReadWholeFile(path), "new");
    try {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("half", 4);
        // Destruction during unwinding must not commit the half-written version.
        throw std::runtime_error("export failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadWholeFile(path), "new");
    {
        // A scope that ends normally without Close must commit what was written.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        file.Write("kept by its end", 15);
    }
    EXPECT_EQ(ReadWholeFile(path), "kept by its end");
    {
        // With the rename failing, Close must throw a CFileException pointer, which is released
        // with Delete.
        Faults faults({AtomicStep::kRename, false});
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("lost", 4);
        try {
            file.Close();
            ADD_FAILURE() << "a failed replace must throw";
        } catch (CFileException* e) {
            e->Delete();
        }
    }
    EXPECT_EQ(ReadWholeFile(path), "kept by its end");
    EXPECT_EQ(Names(dir), std::set<std::string>{"palette.pal"});
}

}  // namespace

namespace {

// A write cut short by the file-size limit (EFBIG), the way a full disk cuts one short.
void WriteOverTheSizeLimit(CFile& file)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it lets
    // the write fail with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 4-byte limit cuts the 9-byte write short.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        file.Write("cut short", 9);
    } catch (CFileException* e) {
        threw = true;
        e->Delete();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are restored before the check, so a missing exception does not
    // leave later tests under a 4-byte limit.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
}

TEST(AtomicFileCFile, AVersionThatMissedAWriteIsNeverCommitted)
{
    TempDir dir;
    const std::string path = dir.File("table.csv");
    WriteWholeFile(path, "old");
    // Whether the version is closed explicitly, which must throw, or only destroyed, a missed
    // write must keep "old" and leave no temporary.
    for (const bool closeExplicitly : {true, false}) {
        SCOPED_TRACE(closeExplicitly ? "closed" : "destroyed");
        {
            CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
            WriteOverTheSizeLimit(file);
            if (closeExplicitly) {
                try {
                    file.Close();
                    ADD_FAILURE() << "closing a version that missed a write must throw";
                } catch (CFileException* e) {
                    e->Delete();
                }
            }
        }
        EXPECT_EQ(ReadWholeFile(path), "old");
        EXPECT_EQ(Names(dir), std::set<std::string>{"table.csv"});
    }
}

}  // namespace

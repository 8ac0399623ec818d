/*
 * Checks how a command line is split into a program and its arguments, and how WinExec starts that
 * program with each part as it stands, with no shell. Success shows as a return above 31 and a
 * file the program leaves behind. Failures give ERROR_FILE_NOT_FOUND or ERROR_BAD_FORMAT. The
 * child gets the descriptor limit from before this process raised its own, and a hook set with
 * SetWinExecHook takes the split parts and its value is returned instead of starting anything.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/descriptor_reserve.h"
#include "platform/kernel/win_exec.h"
#include "platform/last_error.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"

namespace {

using Parts = std::vector<std::string>;

TEST(SplitCommandLine, BlanksOutsideQuotesSeparateAndQuotesAreDropped)
{
    struct Case {
        const char* line;
        Parts parts;
    };
    // An unclosed quote runs to the end of the line, quoted pieces inside a word join it, "" gives
    // an empty part, and shell signs stay inside their word.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {R"("/opt/my app/run" -x "a b")", {"/opt/my app/run", "-x", "a b"}},
        {R"(prog a" b "c)", {"prog", "a b c"}},
        {R"(prog "" x)", {"prog", "", "x"}},
        {R"(prog "open)", {"prog", "open"}},
        {"prog a;b|c $(d) `e`", {"prog", "a;b|c", "$(d)", "`e`"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.parts) << c.line;
}

TEST(WinExec, StartsTheProgramWithItsArgumentsUntouchedByAShell)
{
    tarvenix::test::TempDir dir;
    // touch makes a file of each argument: a shell would have split or run these.
    const std::string odd = dir.File("a b;touch c");
    const std::string line = "touch \"" + odd + "\"";
    EXPECT_GT(WinExec(line.c_str(), 1), 31u);
    // The program runs on its own, so events are pumped until its file appears rather than checked
    // at once.
    EXPECT_TRUE(tarvenix::test::PumpUntil([&] { return std::filesystem::exists(odd); }));
    EXPECT_FALSE(std::filesystem::exists(dir.File("c")));

    EXPECT_EQ(WinExec("tvx-no-such-program --x", 1), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec((dir.File("missing") + " x").c_str(), 1), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec("", 1), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinExec(nullptr, 1), ERROR_FILE_NOT_FOUND);
}

// A program started from here gets the descriptor limit the process had before it raised its
// own (a child using select() past 1,024 would overwrite memory); a file that is no program
// is refused.
TEST(WinExec, TheProgramStartsWithTheLimitThisProcessWasStartedWith)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The soft limit is dropped to 512 and then raised, so a hard limit of 512 or less leaves no
    // difference to see.
    if (saved.rlim_max <= 512) GTEST_SKIP() << "the hard limit leaves nothing to raise";
    rlimit low = saved;
    low.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    ASSERT_TRUE(platform::RaiseOpenFileLimit());
    tarvenix::test::TempDir dir;
    const std::string out = dir.File("limit");
    const std::string line =
        "/bin/sh -c \"ulimit -n > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\"";
    EXPECT_GT(WinExec(line.c_str(), 1), 31u);
    EXPECT_TRUE(tarvenix::test::PumpUntil([&] { return std::filesystem::exists(out); }));
    std::string seen;
    std::getline(std::ifstream(out), seen);
    // ulimit -n prints the soft limit, so 512 is the value from before RaiseOpenFileLimit.
    EXPECT_EQ(seen, "512");
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max) << "this process keeps its raised limit";
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "not a program";
    EXPECT_EQ(WinExec(text.c_str(), 1), static_cast<UINT>(ERROR_BAD_FORMAT));
}

TEST(WinExec, AHookSeesTheSplitLineAndStartsNothing)
{
    Parts seen;
    platform::SetWinExecHook([&](const Parts& parts, UINT) {
        seen = parts;
        return 42u;
    });
    EXPECT_EQ(WinExec(R"(touch "/nonexistent dir/x")", 1), 42u);
    // Clearing the hook lets later tests start real programs.
    platform::SetWinExecHook(nullptr);
    EXPECT_EQ(seen, (Parts{"touch", "/nonexistent dir/x"}));
}

}  // namespace

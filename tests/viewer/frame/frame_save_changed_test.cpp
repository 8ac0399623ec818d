// A viewer's save, and its picture's build, of a file that another program changes without
// cutting it short (cut and at once grown back to its size, or rewritten in place with its times
// put back), before or while they read the file: the save asks, or refuses naming the file, and
// never writes what it read of two versions; the picture of two versions is never shown.

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "outside/basecore/file_helpers.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/window/modal.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"

using frame_test::NotifyWindow;
using tarvenix::test::PumpUntil;
using tarvenix::test::ReadWholeFile;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

constexpr int kSide = 512;  // enough progress calls to be held at one

// The save's job is held at its second progress call (the statistics' first bands are read)
// until the test lets it go.
std::atomic<int> g_gatesPassed{0};
std::atomic<CThread*> g_held{nullptr};

void HoldAtTheSecondProgressCall()
{
    CThread* self = CThread::GetCurrent();
    if (!self || g_gatesPassed.fetch_add(1) + 1 != 2) return;
    g_held = self;
    self->SuspendThread();
}

std::set<std::string> NamesIn(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

double SampleOf(const std::string& path, int x, int y)
{
    CRDPLayer layer;
    if (!layer.OpenLayer(path.c_str(), kOpenReadOnly)) return -1.0;
    return layer.GetValue(x, y);
}

/// What another program does to the viewer's file.
enum class Change { kCutAndGrownBack, kRewrittenInPlace, kReplaced };

/// Does `change` to `file`; another version of the layer, of the same size, comes from `other`.
void ChangeFile(const std::string& file, const std::string& other, Change change)
{
    tarvenix::test::WaitPastChangeTime(file);
    switch (change) {
        case Change::kCutAndGrownBack: {
            const auto size = std::filesystem::file_size(file);
            ASSERT_EQ(::truncate(file.c_str(), 0), 0);
            ASSERT_EQ(::truncate(file.c_str(), off_t(size)), 0);
            break;
        }
        case Change::kRewrittenInPlace:
            tarvenix::test::RewriteKeepingTimes(file, ReadWholeFile(other));
            break;
        case Change::kReplaced:
            std::filesystem::copy_file(other, file + ".new");
            std::filesystem::rename(file + ".new", file);
            break;
    }
}

class FrameSaveOfAChangedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_test::MakeLayerFile(file, kSide, kSide);
        frame_test::MakeLayerFile(other, kSide, kSide, 1.5);
        frame = frame_test::OpenViewer(file, parent);
        ASSERT_NE(frame, nullptr);
        hwnd = frame->GetSafeHwnd();
        ASSERT_TRUE(Settled());
    }
    void TearDown() override
    {
        if (CThread* held = g_held.exchange(nullptr)) held->ResumeThread();
        CThread::SetGateHook(nullptr);
        Responder().Reset();
        if (::IsWindow(hwnd)) {
            Settled();
            ::SendMessage(hwnd, WM_DLGMESSAGE, 16, LPARAM(0xFF));
            ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
            PumpUntil([&] { return !::IsWindow(hwnd); });
        }
        PumpUntil([] { return GetRunningThreadCount() == 0; });
    }
    bool Settled() const { return frame_test::Settled(*frame); }
    void Edit(int x, int y, double value) { frame_test::EditSample(*frame, x, y, value); }
    /// Starts `command` (File > Save or Save As) and waits until its job is held.
    void StartHeld(UINT command)
    {
        g_gatesPassed = 0;
        g_held = nullptr;
        CThread::SetGateHook(HoldAtTheSecondProgressCall);
        ::SendMessage(hwnd, WM_COMMAND, command, 0);
        ASSERT_TRUE(PumpUntil([] { return g_held.load() != nullptr; })) << "the save never reached its gate";
        ASSERT_TRUE(g_held.load()->WaitUntilHeld(1, 120000));
    }
    /// Lets the held job go on and waits for its end.
    void LetGo()
    {
        CThread::SetGateHook(nullptr);
        if (CThread* held = g_held.exchange(nullptr)) held->ResumeThread();
        EXPECT_TRUE(Settled());
    }
    /// The message boxes asked so far.
    std::vector<tarvenix::test::Question> Boxes() const
    {
        std::vector<tarvenix::test::Question> boxes;
        for (const auto& q : Responder().Asked())
            if (q.kind == tarvenix::test::Question::Kind::MessageBox) boxes.push_back(q);
        return boxes;
    }

    TempDir dir, elsewhere;
    const std::string file = dir.File("scene.rdp");
    const std::string other = elsewhere.File("other.rdp");
    NotifyWindow parent;
    CFrameViewer* frame = nullptr;
    HWND hwnd = nullptr;
};

}  // namespace

// Save (of an edit) and Save As (to a new name) while another program cuts the viewer's file
// and grows it back, or rewrites it in place with its times put back: the save fails with a box
// naming the file, the user's file is as the other program left it, no new file is written and
// nothing is left beside them; the edit is still to be saved.
TEST_F(FrameSaveOfAChangedFile, AChangeWhileTheSaveReadsTheFileIsRefusedNamingIt)
{
    struct Case {
        const char* name;
        bool saveAs;
        Change change;
    };
    const std::string copy = dir.File("copy.rdp");
    for (const Case c : {Case{"Save, cut and grown back", false, Change::kCutAndGrownBack},
                         Case{"Save, rewritten in place", false, Change::kRewrittenInPlace},
                         Case{"Save As, cut and grown back", true, Change::kCutAndGrownBack},
                         Case{"Save As, rewritten in place", true, Change::kRewrittenInPlace}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from the file whole and shown afresh.
        frame_test::MakeLayerFile(file, kSide, kSide);
        frame->LoadNewFile(file.c_str(), 0, 0, 0, 0, 0);
        ASSERT_TRUE(Settled());
        if (!c.saveAs) Edit(5, 5, -1.0);
        const std::set<std::string> names = NamesIn(dir);
        Responder().Reset();
        if (c.saveAs) Responder().AnswerFile({CString(copy.c_str())});
        Responder().AnswerMessageBox(IDOK);  // the failure's box

        StartHeld(c.saveAs ? ID_VIEWER_SAVE_AS : ID_VIEWER_SAVE);
        ChangeFile(file, other, c.change);
        const std::string left = ReadWholeFile(file);
        LetGo();

        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string told = boxes[0].text.str();
        const std::string changed = LayerCutMessage(file.c_str(), true).str();
        // A file grown back was read while it was short, by a helper of the statistics: a cut.
        if (c.change != Change::kCutAndGrownBack || told.find("was cut short") == std::string::npos) {
            EXPECT_NE(told.find(changed), std::string::npos) << told;
        }
        EXPECT_TRUE(ReadWholeFile(file) == left) << "the file is as the other program left it";
        EXPECT_EQ(NamesIn(dir), names) << "no new file, nothing beside it";
        if (!c.saveAs) {
            EXPECT_EQ(frame->GetPendingSaves() & kSaveData, kSaveData);
        }
    }
}

// A file rewritten in place with its times put back before the save is a change the save asks
// about, with Cancel the default answer; Cancel keeps the file and the edit.
TEST_F(FrameSaveOfAChangedFile, AFileRewrittenInPlaceWithItsTimesKeptAsksBeforeTheSave)
{
    Edit(5, 5, -1.0);
    ChangeFile(file, other, Change::kRewrittenInPlace);
    const std::string rewritten = ReadWholeFile(file);
    Responder().AnswerMessageBox(IDCANCEL);
    ::SendMessage(hwnd, WM_COMMAND, ID_VIEWER_SAVE, 0);
    ASSERT_TRUE(Settled());

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.str().find("changed by another window or program"), std::string::npos);
    EXPECT_EQ(boxes[0].Buttons(), UINT(MB_OKCANCEL));
    EXPECT_EQ(boxes[0].type & MB_DEFMASK, UINT(MB_DEFBUTTON2)) << "Cancel answers Enter";
    EXPECT_TRUE(ReadWholeFile(file) == rewritten);
    EXPECT_EQ(frame->GetPendingSaves() & kSaveData, kSaveData);
}

// Another program puts a new version in the file's place while the save runs (what the save
// read stays whole): the question is asked again before the save replaces it. Cancel leaves the
// other program's version and the edit; asked again at the next save's start, OK writes it.
TEST_F(FrameSaveOfAChangedFile, AFileReplacedDuringTheSaveIsAskedAboutAgainAtTheCommit)
{
    Edit(5, 5, -1.0);
    Responder().AnswerMessageBox(IDCANCEL);
    StartHeld(ID_VIEWER_SAVE);
    ASSERT_TRUE(Responder().Asked().empty()) << "nothing had changed when the save began";
    ChangeFile(file, other, Change::kReplaced);
    const std::string replaced = ReadWholeFile(file);
    LetGo();

    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.str().find("changed by another window or program"), std::string::npos);
    EXPECT_TRUE(ReadWholeFile(file) == replaced) << "Cancel keeps the other program's version";
    EXPECT_EQ(frame->GetPendingSaves() & kSaveData, kSaveData);

    Responder().Reset();
    Responder().AnswerMessageBox(IDOK);
    ::SendMessage(hwnd, WM_COMMAND, ID_VIEWER_SAVE, 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Boxes().size(), 1u) << "asked once, at the start";
    EXPECT_EQ(SampleOf(file, 5, 5), -1.0);
    EXPECT_EQ(SampleOf(file, 6, 5), 506.0) << "the viewer's own values, not the other version's";
    EXPECT_EQ(frame->GetPendingSaves() & kSaveData, 0u);
}

// The picture of a layer being opened is built while another program cuts the file and grows it
// back, or rewrites it in place with its times put back: the viewer says the file was changed
// while it was read, naming it, and shows no picture; no cache of it is left.
TEST_F(FrameSaveOfAChangedFile, AChangeWhileThePictureIsBuiltIsToldNamingTheFileAndNothingIsShown)
{
    struct Case {
        const char* name;
        Change change;
    };
    for (const Case c : {Case{"cut and grown back", Change::kCutAndGrownBack},
                         Case{"rewritten in place", Change::kRewrittenInPlace}}) {
        SCOPED_TRACE(c.name);
        // A new version put in the file's place, so that no cache of an earlier one is taken.
        const std::string version = elsewhere.File("version.rdp");
        frame_test::MakeLayerFile(version, kSide, kSide, 1.25);
        std::filesystem::rename(version, file);
        const std::set<std::string> names = NamesIn(dir);
        Responder().Reset();
        Responder().AnswerMessageBox(IDOK);  // the failure's box

        g_gatesPassed = 0;
        g_held = nullptr;
        CThread::SetGateHook(HoldAtTheSecondProgressCall);
        frame->LoadNewFile(file.c_str(), 0, 0, 0, 0, 0);
        ASSERT_TRUE(PumpUntil([] { return g_held.load() != nullptr; })) << "the build never reached its gate";
        ASSERT_TRUE(g_held.load()->WaitUntilHeld(1, 120000));
        ChangeFile(file, other, c.change);
        LetGo();

        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string told = boxes[0].text.str();
        EXPECT_EQ(told.rfind("Error opening file !\n", 0), 0u) << told;
        // A file grown back may have been read while it was short, by a helper of the build: a cut.
        if (c.change != Change::kCutAndGrownBack || told.find("was cut short") == std::string::npos) {
            EXPECT_NE(told.find(LayerCutMessage(file.c_str(), true).str()), std::string::npos) << told;
        }
        EXPECT_EQ(frame->GetViewRect()->GetViewCount(), 0) << "no picture is shown";
        EXPECT_EQ(frame->GetStatusBar()->GetPaneText(0), "") << "nothing is being prepared any more";
        CString title;
        frame->GetWindowText(title);
        EXPECT_EQ(title.str().find(file), std::string::npos) << title.str();
        EXPECT_EQ(NamesIn(dir), names) << "no cache of the mixed picture";
        if (c.change == Change::kRewrittenInPlace)
            tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*frame),
                                           "viewer_after_build_of_changed_file");
    }
}

// The program's exit with real viewers that hold unsaved changes: every question comes
// before anything closes or hides, Cancel in any keeps the program and every viewer with
// its changes, and Yes or No is carried out before the program ends.

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_resources.h"
#include "app/frame_viewer_seam.h"
#include "outside/basecore/thread_runner.h"
#include "tests/app/app_fixture.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"

using namespace apptest;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::ReadWholeFile;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

/// Every viewer frame on the screen.
std::vector<CFrameViewer*> ViewerFrames()
{
    std::vector<CFrameViewer*> frames;
    ::EnumWindows(
        [](HWND hwnd, LPARAM found) -> BOOL {
            if (auto* frame = dynamic_cast<CFrameViewer*>(CWnd::FromHandlePermanent(hwnd)))
                reinterpret_cast<std::vector<CFrameViewer*>*>(found)->push_back(frame);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&frames));
    return frames;
}

double SampleOf(const std::string& path, int x, int y)
{
    CRDPLayer layer;
    if (!layer.OpenLayer(path.c_str(), kOpenReadOnly)) return -1.0;
    return layer.GetValue(x, y);
}

// The viewer's save that a test holds: its job ("ButtonSave") waits at its first progress
// call until the test lets it go.
std::atomic<CThread*> g_heldSave{nullptr};

void HoldTheSave()
{
    CThread* self = CThread::GetCurrent();
    if (!self || std::strcmp(self->GetTitle(), "ButtonSave") != 0) return;
    CThread* none = nullptr;
    if (g_heldSave.compare_exchange_strong(none, self)) self->SuspendThread();
}

/// Holds the next save at its first progress call for as long as it lives; lets it go on at the end.
struct SaveHold {
    SaveHold()
    {
        g_heldSave = nullptr;
        CThread::SetGateHook(HoldTheSave);
    }
    ~SaveHold() { Release(); }
    bool Held() const
    {
        return PumpUntil([] { return g_heldSave.load() != nullptr; });
    }
    void Release()
    {
        CThread::SetGateHook(nullptr);
        if (CThread* held = g_heldSave.exchange(nullptr)) held->ResumeThread();
    }
};

class ExitWithViewers : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        SetViewerSeam(FrameViewerSeam());
        file = dir.File("scene.rdp");
        frame_test::MakeLayerFile(file);
        original = ReadWholeFile(file);
    }
    void TearDown() override
    {
        for (CFrameViewer* frame : ViewerFrames()) {
            const HWND hwnd = frame->GetSafeHwnd();
            ::SendMessage(hwnd, WM_DLGMESSAGE, 16, LPARAM(0xFF));  // whatever is left is dropped
            ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
            PumpUntil([&] { return !::IsWindow(hwnd); });
        }
        AppTest::TearDown();
    }

    /// Starts the program with a viewer on the file and changes sample (1, 1) in its table.
    void StartWithAChangedViewer(double value)
    {
        Start(("Tarvenix {Open \"" + file + "\"} {DisableView}").c_str());
        ASSERT_EQ(ViewerFrames().size(), 1u);
        viewer = ViewerFrames()[0];
        hwnd = viewer->GetSafeHwnd();
        ASSERT_TRUE(PumpUntil([&] {
            return viewer->GetViewRect()->GetActiveView() && !viewer->GetMeterInfo()->IsRunning() &&
                   (viewer->GetMenuFlags() & kMenuNewOpen);
        }));
        viewer->SendMessage(WM_COMMAND, ID_VIEWER_SHOW_TABLE, 0);
        CVirtualView* view = viewer->GetViewRect()->GetActiveView();
        ASSERT_TRUE(view->MakeWorkingCopy());
        ASSERT_TRUE(view->GetLayer(1)->SetValue(1, 1, value));
        ::SendMessage(hwnd, WM_DLGMESSAGE, 8, 0);  // what the table tells its viewer after an edit
        ASSERT_EQ(viewer->GetPendingSaves(), kSaveData);
    }

    void ExitEndsTheProgram(int answer, double expected);

    int SaveQuestionsAsked() const
    {
        int n = 0;
        for (const auto& q : Responder().Asked()) n += q.kind == tarvenix::test::Question::Kind::Dialog;
        return n;
    }

    TempDir dir;
    std::string file;
    std::string original;
    CFrameViewer* viewer = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(ExitWithViewers, CancelKeepsTheProgramTheViewerAndItsChangeEveryTime)
{
    StartWithAChangedViewer(7.0);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        bool commandShownWhileAsked = false;
        Responder().AnswerMessageBox(IDYES);
        Responder().AnswerDialogCommand(IDCANCEL).When([&] {
            commandShownWhileAsked = Command().IsWindowVisible() && viewer->IsWindowVisible();
            return true;
        });
        Command().SendMessage(WM_COMMAND, ID_FILE_EXIT_PROGRAM, 0);
        // Whatever the exit would still do, it has done once nothing is left to run.
        PumpUntil([] { return GetRunningThreadCount() == 0; });
        PumpEvents();

        EXPECT_TRUE(commandShownWhileAsked) << "nothing is hidden while a question is open";
        EXPECT_EQ(SaveQuestionsAsked(), attempt) << "one question per exit";
        ASSERT_TRUE(::IsWindow(Command().GetSafeHwnd()));
        EXPECT_TRUE(Command().IsWindowVisible());
        EXPECT_TRUE(Command().IsWindowEnabled());
        EXPECT_FALSE(Command().IsExiting());
        ASSERT_TRUE(::IsWindow(hwnd));
        EXPECT_TRUE(viewer->IsWindowVisible());
        EXPECT_EQ(viewer->GetPendingSaves(), kSaveData);
        EXPECT_EQ(viewer->GetViewRect()->GetActiveView()->GetLayer(1)->GetValue(1, 1), 7.0);
        EXPECT_TRUE(viewer->GetMenuFlags() & kMenuNewOpen) << "the viewer takes commands";
        EXPECT_EQ(ReadWholeFile(file), original);
    }
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWholeWindow(*viewer), "exit_cancelled_viewer_kept");
}

/// The exit answered `answer` in the viewer's question ends the program with (1, 1) of the
/// file `expected`.
void ExitWithViewers::ExitEndsTheProgram(int answer, double expected)
{
    StartWithAChangedViewer(7.0);
    const HWND owner = Owner()->GetSafeHwnd();
    bool commandShownWhileAsked = false;
    Responder().AnswerMessageBox(IDYES);
    Responder().AnswerDialogCommand(answer).When([&] {
        commandShownWhileAsked = Command().IsWindowVisible();
        return true;
    });
    Command().SendMessage(WM_COMMAND, ID_FILE_EXIT_PROGRAM, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(owner); }));
    EXPECT_TRUE(commandShownWhileAsked) << "nothing is hidden before every question is answered";
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(SaveQuestionsAsked(), 1);
    EXPECT_EQ(SampleOf(file, 1, 1), expected);
    EXPECT_EQ(SampleOf(file, 2, 1), 102.0) << "the rest is the file's";
}

TEST_F(ExitWithViewers, YesSavesTheChangeThenTheProgramEnds)
{
    ExitEndsTheProgram(IDYES, 7.0);
}

TEST_F(ExitWithViewers, NoDiscardsTheChangeThenTheProgramEnds)
{
    ExitEndsTheProgram(IDNO, 101.0);
}

// Exit while the viewer saves: No to the exit's question lets the save run on; Yes waits for
// the save, then the viewer closes and the program ends, the change in the file.
TEST_F(ExitWithViewers, ExitDuringASaveWaitsForTheSaveThenEnds)
{
    StartWithAChangedViewer(7.0);
    const HWND owner = Owner()->GetSafeHwnd();
    SaveHold hold;
    ASSERT_TRUE(tarvenix::test::ClickMenuItem(*viewer, ID_VIEWER_SAVE));
    ASSERT_TRUE(hold.Held());

    ChooseExit(IDNO);
    PumpEvents();
    EXPECT_TRUE(viewer->GetMeterInfo()->IsRunning()) << "No lets the save run on";
    EXPECT_TRUE(Command().IsWindowVisible());

    ChooseExit(IDYES);
    PumpEvents();
    EXPECT_TRUE(::IsWindow(hwnd)) << "the viewer waits for its save";
    EXPECT_EQ(ReadWholeFile(file), original);
    hold.Release();
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(owner); })) << "the program ends once the save is done";
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(SampleOf(file, 1, 1), 7.0);
    EXPECT_EQ(SampleOf(file, 2, 1), 102.0);
    EXPECT_EQ(Responder().Asked().size(), 2u) << "the two exits' questions, nothing else";
}

// A layer made in the viewer has no file: its name is one of the exit's questions, asked
// before anything closes too.
TEST_F(ExitWithViewers, ALayerMadeInTheViewerIsNamedBeforeAnythingCloses)
{
    Start("Tarvenix {DisableView}");
    Command().OpenViewer("");
    ASSERT_EQ(ViewerFrames().size(), 1u);
    viewer = ViewerFrames()[0];
    hwnd = viewer->GetSafeHwnd();
    Responder().AnswerDialogCommand(IDOK);  // the new-file dialog as it comes
    viewer->SendMessage(WM_COMMAND, ID_VIEWER_NEW, 0);
    ASSERT_TRUE(PumpUntil([&] {
        return viewer->GetViewRect()->GetActiveView() && !viewer->GetMeterInfo()->IsRunning() &&
               viewer->IsNewFile();
    }));
    PumpUntil([] { return GetRunningThreadCount() == 0; });
    Responder().Reset();

    // Cancel in the file dialog: the exit stops, nothing was hidden or closed.
    Responder().AnswerMessageBox(IDYES);  // "Exit Tarvenix ?"
    Responder().AnswerMessageBox(IDYES);  // "Save changes ?"
    Responder().CancelFile().When([&] { return Command().IsWindowVisible() && viewer->IsWindowVisible(); });
    Command().SendMessage(WM_COMMAND, ID_FILE_EXIT_PROGRAM, 0);
    PumpUntil([] { return GetRunningThreadCount() == 0; });
    PumpEvents();
    ASSERT_EQ(Responder().Asked().size(), 3u);
    EXPECT_EQ(Responder().Asked()[1].text, CString("Save changes ?"));
    EXPECT_EQ(Responder().Asked()[2].kind, tarvenix::test::Question::Kind::File);
    EXPECT_TRUE(Command().IsWindowVisible());
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(viewer->IsNewFile());

    // Named, it is written there, and the program ends.
    const int width = viewer->ImageWidth(1), height = viewer->ImageHeight(1);
    ASSERT_GT(width, 0);
    const std::string named = dir.File("made.rdp");
    const HWND owner = Owner()->GetSafeHwnd();
    Responder().AnswerMessageBox(IDYES);
    Responder().AnswerMessageBox(IDYES);
    Responder().AnswerFile({named.c_str()});
    Command().SendMessage(WM_COMMAND, ID_FILE_EXIT_PROGRAM, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(owner); }));
    EXPECT_EQ(Responder().Asked().size(), 6u);
    CRDPLayer saved;
    ASSERT_NE(saved.OpenLayer(named.c_str(), kOpenReadOnly), nullptr);
    EXPECT_EQ(saved.Width(), width);
    EXPECT_EQ(saved.Height(), height);
}

}  // namespace

// A viewer's save among other viewers of the same file, and a save the user stops.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "outside/basecore/file_helpers.h"
#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/stretch_calculator.h"
#include "outside/basecore/thread_runner.h"
#include "platform/controls/progress_ctrl.h"
#include "platform/frame/status_bar.h"
#include "platform/kernel/descriptor_reserve.h"
#include "platform/window/modal.h"
#include "tests/support/descriptors_used_up.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/value_grid_pane.h"

using frame_test::NotifyWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::ReadWholeFile;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

/// A viewer as the user drives it: its edits, its File > Save and what it shows.
struct Viewer {
    CFrameViewer* frame = nullptr;
    HWND hwnd = nullptr;

    static Viewer Open(const std::string& file, NotifyWindow& parent, int id)
    {
        Viewer v;
        v.frame = frame_test::OpenViewer(file, parent, id);
        if (v.frame) v.hwnd = v.frame->GetSafeHwnd();
        return v;
    }
    /// Waits until no job of the viewer runs and it takes commands again.
    bool Settled() const { return frame_test::Settled(*frame); }
    /// The user changes sample (x, y) in the table: the working copy takes it.
    void Edit(int x, int y, double value) { frame_test::EditSample(*frame, x, y, value); }
    /// File > Save, waited for.
    void Save()
    {
        ::SendMessage(hwnd, WM_COMMAND, ID_VIEWER_SAVE, 0);
        EXPECT_TRUE(Settled());
    }
    /// The value the viewer shows at (x, y).
    double Shown(int x, int y) const
    {
        CVirtualView* view = frame->GetViewRect()->GetActiveView();
        CRDPLayer* layer = view ? view->GetLayer(1) : nullptr;
        return layer ? layer->GetValue(x, y) : -1.0;
    }
    /// The text of the table's cell for sample (x, y); empty when the table is not shown.
    CString TableText(int x, int y) const
    {
        CValueGridPane* pane = frame->GetValueGridPane();
        CGridCtrl* grid = pane ? pane->GetGrid() : nullptr;
        if (!grid || !pane->IsWindowVisible()) return CString();
        return grid->GetItemText(y + grid->GetFixedRowCount(), x + grid->GetFixedColumnCount());
    }
    void Close()
    {
        if (!::IsWindow(hwnd)) return;
        Settled();  // a viewer told of a save shows the file again first
        ::SendMessage(hwnd, WM_DLGMESSAGE, 16, LPARAM(0xFF));
        ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
        PumpUntil([&] { return !::IsWindow(hwnd); });
        // The runner's threads free themselves once their end was handled here.
        PumpUntil([] { return GetRunningThreadCount() == 0; });
    }
};

double SampleOf(const std::string& path, int x, int y)
{
    CRDPLayer layer;
    if (!layer.OpenLayer(path.c_str(), kOpenReadOnly)) return -1.0;
    return layer.GetValue(x, y);
}

std::set<std::string> NamesIn(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FrameSaveTwoViewers, ASaveOverAnotherViewersSaveAsksAndOthersShowTheSavedValues)
{
    TempDir dir;
    const std::string file = dir.File("scene.rdp");
    frame_test::MakeLayerFile(file);
    NotifyWindow parent;
    Viewer first = Viewer::Open(file, parent, 1);
    Viewer second = Viewer::Open(file, parent, 2);
    Viewer third = Viewer::Open(file, parent, 3);  // looks only
    ASSERT_TRUE(first.frame && second.frame && third.frame);

    ::SendMessage(third.hwnd, WM_COMMAND, ID_VIEWER_SHOW_TABLE, 0);
    ASSERT_EQ(third.TableText(1, 1), CString("101"));
    second.Edit(2, 2, 9.0);
    first.Edit(1, 1, 7.0);
    first.Save();
    EXPECT_TRUE(Responder().Asked().empty()) << "the first save replaces the file it read";
    ASSERT_EQ(SampleOf(file, 1, 1), 7.0);
    const std::string firstSave = ReadWholeFile(file);
    EXPECT_TRUE(third.Settled());
    EXPECT_EQ(third.Shown(1, 1), 7.0) << "a viewer without changes shows what was saved";
    EXPECT_EQ(third.TableText(1, 1), CString("7")) << "in its table too";
    EXPECT_EQ(second.Shown(2, 2), 9.0) << "a viewer with changes keeps them";
    EXPECT_EQ(second.frame->GetPendingSaves(), kSaveData);
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWholeWindow(*third.frame), "viewer_told_of_a_save");

    Responder().AnswerMessageBox(IDCANCEL);
    second.Save();
    ASSERT_EQ(Responder().Asked().size(), 1u);
    const auto& question = Responder().Asked()[0];
    EXPECT_NE(question.text.str().find("changed by another window or program"), std::string::npos)
        << question.text.str();
    EXPECT_NE(question.text.str().find(file), std::string::npos);
    EXPECT_EQ(question.Buttons(), UINT(MB_OKCANCEL));
    EXPECT_TRUE(ReadWholeFile(file) == firstSave) << "Cancel keeps the first save byte for byte";
    EXPECT_EQ(second.frame->GetPendingSaves(), kSaveData);
    EXPECT_EQ(second.Shown(2, 2), 9.0);

    // Asked again, the user overwrites: the file is the second viewer's, and the others show it.
    Responder().AnswerMessageBox(IDOK);
    second.Save();
    EXPECT_EQ(Responder().Asked().size(), 2u);
    EXPECT_EQ(SampleOf(file, 2, 2), 9.0);
    EXPECT_EQ(SampleOf(file, 1, 1), 101.0);
    EXPECT_EQ(second.frame->GetPendingSaves(), 0u);
    EXPECT_TRUE(first.Settled() && third.Settled());
    EXPECT_EQ(first.Shown(1, 1), 101.0) << "the first viewer, told, shows the file's values";
    EXPECT_EQ(first.Shown(2, 2), 9.0);
    EXPECT_EQ(third.Shown(2, 2), 9.0);

    // Nothing changed on disk since: a save asks nothing.
    Responder().Reset();
    first.Edit(3, 3, 5.0);
    first.Save();
    EXPECT_TRUE(Responder().Asked().empty());
    EXPECT_EQ(SampleOf(file, 3, 3), 5.0);
    for (Viewer* v : {&first, &second, &third}) v->Close();
}

TEST(FrameSaveTwoViewers, AFileReplacedByAnotherProgramAsksToo)
{
    TempDir dir;
    const std::string file = dir.File("scene.rdp");
    frame_test::MakeLayerFile(file);
    NotifyWindow parent;
    Viewer viewer = Viewer::Open(file, parent, 1);
    ASSERT_NE(viewer.frame, nullptr);
    viewer.Edit(1, 1, 7.0);
    const std::string other = dir.File("other.rdp");
    frame_test::MakeLayerFile(other, 24, 16, 2.0);
    std::filesystem::rename(other, file);
    const std::string replaced = ReadWholeFile(file);

    Responder().AnswerMessageBox(IDCANCEL);
    viewer.Save();
    EXPECT_EQ(Responder().Asked().size(), 1u);
    EXPECT_TRUE(ReadWholeFile(file) == replaced);
    EXPECT_EQ(viewer.frame->GetPendingSaves(), kSaveData);
    viewer.Close();
}

/// A viewer on a 2048 x 2048 F32 ramp (16 MiB of samples), whose save takes many steps of
/// progress, and what the user's file and its folder were before the save.
class FrameSaveStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.File("large.rdp");
        {
            constexpr int kSide = 2048;
            CRDPLayer layer;
            void** rows = layer.CreateLayer(file.c_str(), kSide, kSide, 7);
            ASSERT_NE(rows, nullptr);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) static_cast<float*>(rows[y])[x] = float(x + y);
            ASSERT_TRUE(layer.CloseLayer());
        }
        viewer = Viewer::Open(file, parent, 1);
        ASSERT_NE(viewer.frame, nullptr);
        ASSERT_TRUE(viewer.Settled());
    }
    void TearDown() override
    {
        Responder().Reset();
        viewer.Close();
    }
    /// Notes the file and its folder as the save finds them.
    void NoteBeforeSave()
    {
        original = ReadWholeFile(file);
        names = NamesIn(dir);
    }
    /// After Yes to the stop question: asked once, the file and its folder as they were, and
    /// the change still to be saved.
    void ExpectStoppedLeavingTheFile()
    {
        ASSERT_EQ(Responder().Asked().size(), 1u) << "Esc reaches the stop question";
        EXPECT_EQ(Responder().Asked()[0].text, "Do you really want to stop the process?");
        EXPECT_TRUE(ReadWholeFile(file) == original) << "the file is as it was";
        EXPECT_EQ(NamesIn(dir), names) << "nothing beside it";
        EXPECT_EQ(viewer.frame->GetPendingSaves(), kSaveData) << "the change is still to be saved";
        EXPECT_EQ(viewer.Shown(5, 5), -1.0);
    }
    /// Pumps until the save's bar shows at least `share` of its range; false when the save
    /// ended first.
    bool SaveReached(double share)
    {
        CProgressCtrl& bar = *viewer.frame->GetProgressCtrl();
        int low = 0, high = 0, pos = 0;
        const bool reached = PumpUntil([&] {
            bar.GetRange(low, high);
            pos = bar.GetPos();
            return viewer.frame->GetMeterInfo()->IsRunning() && high > 0 && pos >= low + share * (high - low);
        });
        return reached && pos < high;
    }

    TempDir dir;
    std::string file;
    NotifyWindow parent;
    Viewer viewer;
    std::string original;
    std::set<std::string> names;
};

TEST_F(FrameSaveStop, EscapeHalfwayLeavesTheFileAsItWasAndNothingBesideIt)
{
    viewer.Edit(5, 5, -1.0);
    NoteBeforeSave();
    // Each step of the save's progress waits for this thread to show it: once the bar is
    // halfway the save stands at its next step until the question below is answered.
    ::SendMessage(viewer.hwnd, WM_COMMAND, ID_VIEWER_SAVE, 0);
    ASSERT_TRUE(SaveReached(0.5)) << "the save is stopped before its end";
    Responder().AnswerMessageBox(IDYES);
    // Esc where the user is: in the picture.
    tarvenix::test::PressKey(*viewer.frame->GetViewRect(), Qt::Key_Escape);
    ASSERT_TRUE(viewer.Settled());
    ExpectStoppedLeavingTheFile();

    // Saved to the end, it is written.
    viewer.Save();
    EXPECT_EQ(SampleOf(file, 5, 5), -1.0);
    EXPECT_EQ(SampleOf(file, 6, 5), 11.0);
    EXPECT_EQ(NamesIn(dir), names);
}

// The user's way: a value typed into the table's cell and ended with Enter (the cell's editor
// goes, and with it the focus inside the viewer), File > Save from the menu, and Esc pressed
// while the viewer is the active window. The key reaches the stop question; the stopped save
// leaves the file as it was.
TEST_F(FrameSaveStop, EscapeInTheWindowAfterATableEditStopsTheSave)
{
    ::SendMessage(viewer.hwnd, WM_COMMAND, ID_VIEWER_SHOW_TABLE, 0);
    CGridCtrl* grid = viewer.frame->GetValueGridPane()->GetGrid();
    ASSERT_TRUE(grid->EditCell(5 + grid->GetFixedRowCount(), 5 + grid->GetFixedColumnCount()));
    ASSERT_NE(grid->GetInPlaceEdit(), nullptr);
    grid->GetInPlaceEdit()->SetWindowText("-1");
    ASSERT_TRUE(tarvenix::test::PressKeyInWindow(*viewer.frame, Qt::Key_Return));
    ASSERT_EQ(viewer.Shown(5, 5), -1.0);
    NoteBeforeSave();

    ASSERT_TRUE(tarvenix::test::ClickMenuItem(*viewer.frame, ID_VIEWER_SAVE));
    ASSERT_TRUE(SaveReached(0.25)) << "the save is stopped before its end";
    Responder().AnswerMessageBox(IDYES);
    ASSERT_TRUE(tarvenix::test::PressKeyInWindow(*viewer.frame, Qt::Key_Escape));
    ASSERT_TRUE(viewer.Settled());
    ExpectStoppedLeavingTheFile();
}

// The save held once its progress is complete, where only the writing to disk is left: the
// first progress call of its job after the bar shows the top.
std::atomic<CProgressCtrl*> g_saveBar{nullptr};
std::atomic<CThread*> g_heldAtTheEnd{nullptr};

void HoldOnceTheBarIsFull()
{
    CThread* self = CThread::GetCurrent();
    CProgressCtrl* bar = g_saveBar.load();
    if (!self || !bar || std::strcmp(self->GetTitle(), "ButtonSave") != 0) return;
    int low = 0, high = 0;
    bar->GetRange(low, high);
    if (high <= low || bar->GetPos() < high) return;
    CThread* none = nullptr;
    if (g_heldAtTheEnd.compare_exchange_strong(none, self)) self->SuspendThread();
}

// Esc while a large save writes its last part to disk (its progress full): Yes still leaves
// the file as it was, and nothing beside it.
TEST_F(FrameSaveStop, EscapeWhileTheSaveReachesTheDiskLeavesTheFileAsItWas)
{
    viewer.Edit(5, 5, -1.0);
    NoteBeforeSave();
    g_heldAtTheEnd = nullptr;
    g_saveBar = viewer.frame->GetProgressCtrl();
    CThread::SetGateHook(HoldOnceTheBarIsFull);
    ASSERT_TRUE(tarvenix::test::ClickMenuItem(*viewer.frame, ID_VIEWER_SAVE));
    const bool held = PumpUntil([] { return g_heldAtTheEnd.load() != nullptr; });
    CThread::SetGateHook(nullptr);
    g_saveBar = nullptr;
    ASSERT_TRUE(held) << "the save asks for a stop once more before it replaces the file";
    Responder().AnswerMessageBox(IDYES);
    const bool pressed = tarvenix::test::PressKeyInWindow(*viewer.frame, Qt::Key_Escape);
    g_heldAtTheEnd.exchange(nullptr)->ResumeThread();  // the question answered, the test's hold ends
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(viewer.Settled());
    ExpectStoppedLeavingTheFile();
}

// With descriptors all but used up, so that new layers are refused, a save still has the
// program's reserve: the change is written and shown, and nothing is left beside the file.
TEST(FrameSaveAtTheLimit, ASaveHasTheDescriptorsTheProgramKeepsForIt)
{
    TempDir dir;
    const std::string file = dir.File("scene.rdp");
    frame_test::MakeLayerFile(file);
    NotifyWindow parent;
    Viewer viewer = Viewer::Open(file, parent, 1);
    ASSERT_NE(viewer.frame, nullptr);
    ASSERT_TRUE(viewer.Settled());
    viewer.Edit(1, 1, 7.0);
    const std::set<std::string> names = NamesIn(dir);
    {
        // Fewer spare than the program keeps for itself (a few, for the sanitizers' own pipe).
        tarvenix::test::DescriptorsUsedUp shortage(8);
        ASSERT_GT(platform::DescriptorReserve(), 8);
        ASSERT_FALSE(platform::DescriptorsToSpare(1)) << "a new layer would be refused now";
        viewer.Save();
    }
    for (const auto& q : Responder().Asked()) ADD_FAILURE() << "told: " << q.text.str();
    EXPECT_EQ(SampleOf(file, 1, 1), 7.0);
    EXPECT_EQ(SampleOf(file, 2, 1), 102.0);
    EXPECT_EQ(viewer.frame->GetPendingSaves(), 0u);
    EXPECT_EQ(viewer.Shown(1, 1), 7.0);
    EXPECT_EQ(NamesIn(dir), names) << "nothing beside it";
    Responder().Reset();
    viewer.Close();
}

// A viewer without changes of its own, told that another viewer saved its file, stretches the
// new values as its method does: with the automatic stretch it shows the range and the picture
// a fresh open of the file shows; a range the user set by hand stays.
TEST(FrameSaveTwoViewers, AViewerToldOfASaveStretchesTheNewValuesAndKeepsARangeSetByHand)
{
    struct Case {
        int method;
        const char* name;
    };
    for (const Case c : {Case{kStretchAuto, "automatic"}, Case{kStretchNone, "minimum to maximum"},
                         Case{kStretchManual, "by hand"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("scene.rdp");
        frame_test::MakeLayerFile(file);  // 0 .. 1523
        NotifyWindow parent;
        Viewer saver = Viewer::Open(file, parent, 1);
        Viewer told = Viewer::Open(file, parent, 2);
        ASSERT_TRUE(saver.frame && told.frame);
        ASSERT_TRUE(saver.Settled() && told.Settled());
        // The stretch the trimming dialog gives the told viewer.
        told.frame->ReloadFileWithNewParams(0, 100.0, 200.0, c.method);
        ASSERT_TRUE(told.Settled());

        // The other viewer saves values ten times as large, from 5000 on.
        CVirtualView* edited = saver.frame->GetViewRect()->GetActiveView();
        ASSERT_TRUE(edited->MakeWorkingCopy());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) edited->GetLayer(1)->SetValue(x, y, 5000.0 + 10.0 * (x + 100 * y));
        ::SendMessage(saver.hwnd, WM_DLGMESSAGE, 8, 0);
        saver.Save();
        ASSERT_TRUE(told.Settled());

        CVirtualView* shown = told.frame->GetViewRect()->GetActiveView();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Min(1), 5000.0);
        EXPECT_EQ(shown->Max(1), 20230.0);
        EXPECT_EQ(shown->GetStretchMethod(1), c.method);
        if (c.method == kStretchManual) {
            EXPECT_EQ(shown->GetDisplayMin(1), 100.0);
            EXPECT_EQ(shown->GetDisplayMax(1), 200.0);
        } else {
            Viewer fresh = Viewer::Open(file, parent, 3);
            ASSERT_NE(fresh.frame, nullptr);
            ASSERT_TRUE(fresh.Settled());
            if (c.method != kStretchAuto) fresh.frame->ReloadFileWithNewParams(0, 0.0, 0.0, c.method);
            ASSERT_TRUE(fresh.Settled());
            CVirtualView* opened = fresh.frame->GetViewRect()->GetActiveView();
            EXPECT_EQ(shown->GetDisplayMin(1), opened->GetDisplayMin(1));
            EXPECT_EQ(shown->GetDisplayMax(1), opened->GetDisplayMax(1));
            int differing = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 24; ++x)
                    differing += shown->GetPixelColor(x, y) != opened->GetPixelColor(x, y);
            EXPECT_EQ(differing, 0) << "the picture is the fresh open's";
            if (c.method == kStretchAuto)
                tarvenix::test::SaveTestOutput(tarvenix::test::GrabWholeWindow(*told.frame),
                                               "viewer_told_of_a_save_stretches_the_new_values");
            fresh.Close();
        }
        saver.Close();
        told.Close();
    }
}

}  // namespace

// A value typed into the table (a click on the cell, F2, the value, Return) shows at once in the status bar's
// read-out of the cell, as the cell shows it, not the value the cell held before.
TEST(FrameTableEdit, TheReadOutOfACellEditedInTheTableShowsTheValueTyped)
{
    TempDir dir;
    const std::string file = dir.File("scene.rdp");
    frame_test::MakeLayerFile(file);
    NotifyWindow parent;
    Viewer viewer = Viewer::Open(file, parent, 1);
    ASSERT_TRUE(viewer.frame);
    CGridCtrl* grid = frame_test::ShowTable(*viewer.frame);
    ASSERT_NE(grid, nullptr);
    const int row = 1 + grid->GetFixedRowCount(), col = 2 + grid->GetFixedColumnCount();
    RECT cell{};
    ASSERT_TRUE(grid->GetCellRect(row, col, &cell));
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    grid->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    grid->SendMessage(WM_LBUTTONUP, 0, at);
    grid->SendMessage(WM_KEYDOWN, 0x71 /* F2 */, 0);
    CEdit* edit = grid->GetInPlaceEdit();
    ASSERT_NE(edit, nullptr);
    PumpEvents();
    CStatusBar& status = *viewer.frame->GetStatusBar();
    EXPECT_EQ(status.GetPaneText(2), CString("102")) << "the cell's value before the edit";
    edit->SetWindowText("99999");
    edit->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    PumpEvents();
    EXPECT_EQ(viewer.TableText(2, 1), CString("99999"));
    EXPECT_EQ(status.GetPaneText(2), CString("99999")) << "the read-out shows what the cell shows";
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer.frame), "viewer_table_cell_edited");
    viewer.Close();
}

/*
 * Drives the convolution module's mask editor and its "new mask" dialog through a live
 * RecordingConvolutionDlg owner, the way a user would: open the editor with the Edit or New
 * button, type into grid cells, press buttons and keys. Every dialog answer is queued on Responder
 * before the click that raises the question. Each test then checks the editor's working copy, the
 * mask file on disk, the owner's tree and the notification codes the owner recorded. The
 * KernelEditor fixture builds a fresh two-layer "Ramp" library mask for each test, and its
 * TearDown cancels whatever is still open and waits for worker threads before clearing the library
 * setting. The last test forks a separate mask-saver program under a file-size limit to show that
 * a save killed partway leaves the mask untouched.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "modules/convolution/new_mask_dlg.h"
#include "outside/basecore/easy_registry.h"
#include "outside/basecore/grid_ctrl.h"
#include "platform/controls/edit.h"
#include "platform/kernel/atomic_file.h"
#include "tests/modules/convolution/convolution_dlg_support.h"
#include "tests/support/test_environment.h"

namespace {

using namespace convdlgtest;
using tarvenix::test::TempDir;
namespace fs = std::filesystem;

// Each test starts with the owner dialog shown and a library folder "k" that holds one 3x3 mask.
// The editor is reached only through the owner's buttons.
class KernelEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Layer 0 holds 1..9 and layer 1 holds 9..1, both row by row. Several tests compare
        // against these values, and EditMask finds the mask by the caption "Ramp".
        MakeMask(mask, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, "Ramp");
        SetLibrary(dir.File("k"));
        // The owner is closed by TearDown's IDCANCEL rather than deleted here. If Create fails,
        // the fatal assertion skips the test body, but TearDown still runs.
        owner = new RecordingConvolutionDlg;
        ASSERT_TRUE(owner->Create(nullptr));
        owner->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // Injected rename faults are cleared first, because a test that stops on an assertion
        // between setting a fault and clearing it would otherwise leave saves failing for the
        // cancels below and for later tests.
        platform::SetAtomicFileFaults({});
        // Open editors are cancelled before the convolution dialogs that opened them.
        for (CUserMaskDlg* e : TopLevelOf<CUserMaskDlg>()) e->SendMessage(WM_COMMAND, IDCANCEL);
        for (CConvolutionDlg* d : TopLevelOf<CConvolutionDlg>()) d->SendMessage(WM_COMMAND, IDCANCEL);
        // Preview and save threads must end before the library setting is reset. Otherwise a late
        // thread could still reach the temporary folder.
        EXPECT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
        PumpEvents();
        SetLibrary("");
    }

    // Returns null when no editor is open, and also when more than one is. Tests use null to show
    // that the editor closed.
    CUserMaskDlg* Editor() const
    {
        const auto editors = TopLevelOf<CUserMaskDlg>();
        return editors.size() == 1 ? editors[0] : nullptr;
    }
    /// Opens the editor on the library's mask with the Edit button.
    CUserMaskDlg* EditMask()
    {
        // SendMessage returns while the editor is still up, so the editor is modeless and Editor()
        // can find it right afterwards.
        Tree(owner)->SelectItem(FindItem(Tree(owner), "Ramp"));
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CONV_EDIT_MASK, BN_CLICKED), 0);
        return Editor();
    }
    /// "Create new mask" answered with these texts and kind.
    CUserMaskDlg* NewMask(const char* width, const char* height, bool compound)
    {
        // The answer is queued before the click because the new-mask dialog is modal. Doing fills
        // the fields while the dialog is up, and then IDOK is given.
        Responder().AnswerDialogCommand(IDOK).Doing([=](CWnd& dlg) {
            dlg.GetDlgItem(IDC_NEW_MASK_WIDTH)->SetWindowText(width);
            dlg.GetDlgItem(IDC_NEW_MASK_HEIGHT)->SetWindowText(height);
            const int kind = compound ? IDC_NEW_MASK_COMPOUND : IDC_NEW_MASK_SIMPLE;
            static_cast<CDialog&>(dlg).CheckRadioButton(IDC_NEW_MASK_SIMPLE, IDC_NEW_MASK_COMPOUND, kind);
            // CheckRadioButton only sets the check. The BN_CLICKED is sent so that the dialog's
            // own handler for the kind runs, as it would on a real click.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kind, BN_CLICKED), 0);
        });
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CONV_NEW_MASK, BN_CLICKED), 0);
        return Editor();
    }
    /// Types `text` into data cell (row, col) of the view shown.
    static void TypeCell(CUserMaskDlg* e, int row, int col, const char* text)
    {
        // Row 0 and column 0 of the grid are headers ("X/Y" and the indices), so data cell (row,
        // col) is grid cell (row + 1, col + 1). EndEditing(TRUE) commits the typed text instead of
        // dropping it.
        ASSERT_TRUE(e->Grid()->EditCell(row + 1, col + 1));
        e->Grid()->GetInPlaceEdit()->SetWindowText(text);
        e->Grid()->EndEditing(TRUE);
    }
    static void Click(CWnd* w, int id) { w->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Rows are read in order into one row-major vector. For a 3x3 layer, index 4 is the centre.
    // The size_t cast keeps the width * height product out of int arithmetic.
    static std::vector<double> Values(const CRDPLayer& layer)
    {
        std::vector<double> v(std::size_t(layer.Width()) * layer.Height());
        for (int y = 0; y < layer.Height(); ++y)
            layer.GetDoubleLine(y, v.data() + std::size_t(y) * layer.Width(), layer.Width());
        return v;
    }
    // An empty vector on a failed open makes the comparisons that follow fail instead of reading a
    // layer that is not there.
    static std::vector<double> Layer(const std::string& path, int index)
    {
        CRDPLayer layer;
        if (!layer.OpenLayerEx(path.c_str(), kOpenReadOnly, index)) return {};
        return Values(layer);
    }
    /// A key pressed while `target` has the focus, through the window's own key handling.
    static void Press(CWnd* target, int key, const QString& text)
    {
        // sendEvent delivers the key synchronously, so the widget has handled it when Press
        // returns.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target->GetWidget(), &press);
    }
    static std::string Caption(const std::string& path)
    {
        CString text;
        // The mask's caption is kept in the file's description tag, which is where MakeMask put
        // "Ramp".
        CLayerDescription::GetDescriptionTag(path.c_str(), 600, text);
        return std::string(text);
    }

    TempDir dir;
    // This initializer calls dir.File, so dir must stay declared before mask.
    std::string mask = dir.File("k/ramp.rdp");
    RecordingConvolutionDlg* owner = nullptr;
};

TEST_F(KernelEditor, ANewThreeByFiveCompoundMaskAndItsResultView)
{
    // A compound mask has two layers, X and Y, of the asked size. They start as all-zero layers of
    // 15 cells each.
    CUserMaskDlg* e = NewMask("3", "5", true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(owner->NewMaskWidth(), 3);
    EXPECT_EQ(owner->NewMaskHeight(), 5);
    EXPECT_EQ(e->LayerCount(), 2);
    EXPECT_EQ(e->IsNew(), 1);
    for (int j = 0; j < 2; ++j) {
        const CRDPLayer* working = e->WorkingLayer(j);
        ASSERT_NE(working, nullptr);
        EXPECT_EQ(working->Width(), 3);
        EXPECT_EQ(working->Height(), 5);
        EXPECT_EQ(working->Type(), int(DataType::F32));
        EXPECT_EQ(Values(*working), std::vector<double>(15, 0.0));
    }

    // The centre is 1 in X and in Y; at 90 degrees the result there is sin + cos = 1.
    TypeCell(e, 2, 1, "1");
    // The X view is shown first. Switching to Y and typing at the same centre cell sets the second
    // layer, so both layers hold 1 at row 2, column 1.
    Click(e, IDC_MASK_VIEW_Y);
    TypeCell(e, 2, 1, "1");
    EXPECT_EQ(e->IsModified(), 1);
    e->GetDlgItem(IDC_CONV_ANGLE)->SetWindowText("90");
    Click(e, IDC_MASK_VIEW_RESULT);
    CGridCtrl* grid = e->Grid();
    // The result grid is the 5x3 data area plus one header row and one header column: 6 rows and 4
    // columns. Grid cell (3, 2) is data cell (2, 1).
    EXPECT_EQ(grid->GetRowCount(), 6);
    EXPECT_EQ(grid->GetColumnCount(), 4);
    EXPECT_EQ(std::string(grid->GetItemText(0, 0)), "X/Y");
    for (int c = 0; c < 3; ++c) EXPECT_EQ(std::string(grid->GetItemText(0, c + 1)), std::to_string(c));
    for (int r = 0; r < 5; ++r) EXPECT_EQ(std::string(grid->GetItemText(r + 1, 0)), std::to_string(r));
    EXPECT_EQ(std::string(grid->GetItemText(3, 2)), "1");
    EXPECT_NEAR(e->ResultValue(2, 1), 1.0, 1e-12);
    EXPECT_EQ(std::string(grid->GetItemText(1, 1)), "0");
    // The result view is computed and cannot be typed into.
    EXPECT_FALSE(grid->EditCell(3, 2));

    // The values asked for are kept for the next new mask.
    CEasyRegistry settings;
    // The kind chosen in the new-mask dialog is kept under the convolution settings key, so the
    // next new-mask dialog starts from it.
    ASSERT_TRUE(settings.InitSubKey("\\Settings\\Convolution", 1));
    EXPECT_EQ(std::string(settings.GetStringValue("MaskType")), "2");
    // Only the fact that a screenshot path came back is checked. The image is left for a person to
    // inspect.
    EXPECT_FALSE(
        tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*e), "kernel_editor_result_view").empty());

    // Cancel closes without a question.
    Click(e, IDCANCEL);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(KernelEditor, ASimpleMaskHasNoAngleAndNoViews)
{
    CUserMaskDlg* e = NewMask("5", "3", false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->LayerCount(), 1);
    // Each id is streamed with the failure, so the message names the control that was wrongly
    // enabled.
    for (int id : {IDC_MASK_VIEW_X, IDC_MASK_VIEW_Y, IDC_MASK_VIEW_RESULT, IDC_CONV_ANGLE})
        EXPECT_FALSE(e->GetDlgItem(id)->IsWindowEnabled()) << id;
    CString angle;
    e->GetDlgItem(IDC_CONV_ANGLE)->GetWindowText(angle);
    // "0.000000" is the %f rendering of a zero angle.
    EXPECT_EQ(std::string(angle), "0.000000");
}

// A null message means the dialog accepts the sizes. focus is the control id that must hold the
// focus after the refusal box.
struct NewMaskCase {
    const char* width;
    const char* height;
    const char* message;  ///< null: accepted
    int focus;
};

// Even sizes, non-positive or empty sizes, and sizes above 1023 are refused, each with its own
// message and the offending field focused. "5abc" is accepted and read by its leading digits as 5,
// and 1023 is accepted as the top size.
TEST_F(KernelEditor, TheNewMaskParametersAreChecked)
{
    const NewMaskCase cases[] = {
        {"4", "5", "Mask size must be odd values.", IDC_NEW_MASK_WIDTH},
        {"5", "6", "Mask size must be odd values.", IDC_NEW_MASK_HEIGHT},
        {"0", "5", "Invalid new mask size !", IDC_NEW_MASK_WIDTH},
        {"5", "-3", "Invalid new mask size !", IDC_NEW_MASK_HEIGHT},
        {"", "", "Invalid new mask size !", IDC_NEW_MASK_WIDTH},
        {"1025", "3", "Mask size can't be greater than 1023.", IDC_NEW_MASK_WIDTH},
        {"3", "2047", "Mask size can't be greater than 1023.", IDC_NEW_MASK_HEIGHT},
        {"5abc", "1023", nullptr, 0},
    };
    for (const NewMaskCase& c : cases) {
        SCOPED_TRACE(c.width + std::string(" x ") + c.height);
        // Answers and the record of questions are cleared per case, so each case sees only its own
        // message box.
        Responder().Reset();
        int focus = -1;
        // For a refused case, the callback presses OK itself. The refusal box is answered by the
        // IDOK queued below, and the focused control is recorded. The dialog stays open after a
        // refusal, so the queued IDCANCEL then closes it.
        Responder().AnswerDialogCommand(c.message ? IDCANCEL : IDOK).Doing([&](CWnd& dlg) {
            dlg.GetDlgItem(IDC_NEW_MASK_WIDTH)->SetWindowText(c.width);
            dlg.GetDlgItem(IDC_NEW_MASK_HEIGHT)->SetWindowText(c.height);
            if (!c.message) return;
            dlg.SendMessage(WM_COMMAND, IDOK);
            CWnd* focused = CWnd::GetFocus();
            focus = focused ? focused->GetDlgCtrlID() : 0;
        });
        if (c.message) Responder().AnswerMessageBox(IDOK);
        CNewMaskDlg ask(owner);
        ask.DoModal();
        int w = 0, h = 0;
        if (c.message) {
            ASSERT_EQ(MessageBoxesAsked().size(), 1u);
            EXPECT_EQ(std::string(MessageBoxesAsked()[0].text), c.message);
            EXPECT_EQ(std::string(MessageBoxesAsked()[0].caption), "Convolution with mask");
            EXPECT_EQ(focus, c.focus);
            // GetSize returns 0 when the dialog ended by cancel and leaves w and h alone. It
            // returns 1 and fills them after OK.
            EXPECT_EQ(ask.GetSize(w, h), 0);
        } else {
            EXPECT_EQ(ask.GetSize(w, h), 1);
            EXPECT_EQ(w, 5);
            EXPECT_EQ(h, 1023);
        }
    }
    // Stored as typed, shown as stored.
    CEasyRegistry settings;
    ASSERT_TRUE(settings.InitSubKey("\\Settings\\Convolution", 1));
    EXPECT_EQ(std::string(settings.GetStringValue("Width")), "5abc");
    CString shown;
    // A fresh dialog shows the kept text back. Cancelling it leaves GetSize at 0.
    Responder().AnswerDialogCommand(IDCANCEL).Doing(
        [&](CWnd& dlg) { dlg.GetDlgItem(IDC_NEW_MASK_WIDTH)->GetWindowText(shown); });
    CNewMaskDlg again(owner);
    again.DoModal();
    EXPECT_EQ(std::string(shown), "5abc");
    int w = 0, h = 0;
    EXPECT_EQ(again.GetSize(w, h), 0);
}

TEST_F(KernelEditor, OkAfterAnEditAsksAndNoCancelYesDoWhatTheySay)
{
    // The file's values are taken before the editor opens, so the later comparison shows the file
    // itself was untouched.
    const std::vector<double> before = Layer(mask, 0);
    CUserMaskDlg* e = EditMask();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->MaskPath()), mask);
    EXPECT_EQ(e->IsNew(), 0);
    TypeCell(e, 0, 0, "42");

    // Cancel to the question: the editor stays with its change.
    Responder().AnswerMessageBox(IDCANCEL);
    Click(e, IDOK);
    ASSERT_EQ(Editor(), e);
    EXPECT_EQ(std::string(MessageBoxesAsked()[0].text), "Would you like to save change?");
    EXPECT_EQ(MessageBoxesAsked()[0].Buttons(), UINT(MB_YESNOCANCEL));
    EXPECT_EQ(e->IsModified(), 1);

    // No: the mask stays as it was.
    Responder().AnswerMessageBox(IDNO);
    // No closes the editor without writing and without sending the owner any notification.
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Layer(mask, 0), before);
    EXPECT_TRUE(owner->codes.empty());

    // Yes: the file changes, the tree shows the new caption, the preview runs again.
    e = EditMask();
    ASSERT_NE(e, nullptr);
    TypeCell(e, 0, 0, "42");
    // Caption and angle are changed along with the cell. Saving must write the caption tag, rename
    // the tree item, and pass the angle back to the owner.
    e->GetDlgItem(IDC_MASK_CAPTION)->SetWindowText("Ramp 42");
    e->GetDlgItem(IDC_CONV_ANGLE)->SetWindowText("-30");
    Responder().AnswerMessageBox(IDYES);
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Layer(mask, 0)[0], 42.0);
    // Only layer 0 was edited, so layer 1 keeps the 9..1 values that SetUp wrote.
    EXPECT_EQ(Layer(mask, 1), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Caption(mask), "Ramp 42");
    // The owner hears of the caption change before the save.
    EXPECT_EQ(owner->codes, (std::vector<WPARAM>{kMaskCaptionChanged, kMaskSaved}));
    EXPECT_NE(FindItem(Tree(owner), "Ramp 42"), nullptr);
    EXPECT_EQ(owner->Angle(), -30.0f);
}

TEST_F(KernelEditor, ANewMaskIsNamedWhenSavedAndJoinsTheTree)
{
    CUserMaskDlg* e = NewMask("3", "3", false);
    ASSERT_NE(e, nullptr);
    TypeCell(e, 1, 1, "1");
    e->GetDlgItem(IDC_MASK_CAPTION)->SetWindowText("Dot");
    // Cancel in the save dialog: back to the editor, nothing lost.
    Responder().AnswerMessageBox(IDYES);
    Responder().CancelFile();
    Click(e, IDOK);
    ASSERT_EQ(Editor(), e);
    EXPECT_NE(e->WorkingLayer(0), nullptr);
    TypeCell(e, 0, 0, "2");

    const std::string target = dir.File("k/dot.rdp");
    Responder().AnswerMessageBox(IDYES);
    Responder().AnswerFile({target.c_str()});
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    // Both edits reach the file: 2 at cell (0, 0) and 1 at the centre, index 4.
    EXPECT_EQ(Layer(target, 0), (std::vector<double>{2, 0, 0, 0, 1, 0, 0, 0, 0}));
    // A new mask reports kMaskCreated where an edited one reports only the caption change. The new
    // file then becomes the owner's selected leaf and current mask.
    EXPECT_EQ(owner->codes, (std::vector<WPARAM>{kMaskCreated, kMaskSaved}));
    HTREEITEM leaf = FindItem(Tree(owner), "Dot");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(Tree(owner)->GetSelectedItem(), leaf);
    EXPECT_EQ(std::string(owner->CurrentMaskPath()), target);
}

TEST_F(KernelEditor, SaveAsWritesTheChosenFileAndEditingGoesOn)
{
    // other holds a single 7, so any write to it, even a partial one, would show.
    const std::string other = dir.File("other.rdp");
    MakeMask(other, 1, 1, {7.0});
    const std::vector<double> before = Layer(mask, 0);
    CUserMaskDlg* e = EditMask();
    ASSERT_NE(e, nullptr);
    TypeCell(e, 1, 1, "-5");

    // A failed Save As leaves the chosen file as it was and the editor working.
    platform::SetAtomicFileFaults({platform::AtomicStep::kRename});
    Responder().AnswerFile({other.c_str()});
    Responder().AnswerMessageBox(IDYES);  // replace the file?
    Responder().AnswerMessageBox(IDOK);
    Click(e, IDC_MASK_SAVE_AS);
    platform::SetAtomicFileFaults({});
    ASSERT_EQ(MessageBoxesAsked().size(), 2u);
    EXPECT_EQ(std::string(MessageBoxesAsked()[1].caption), "Convolution with mask");
    // Two boxes were asked, the replace question and then the exclamation error box.
    EXPECT_EQ(MessageBoxesAsked()[1].Icon(), UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(Layer(other, 0), std::vector<double>{7.0});
    EXPECT_TRUE(owner->codes.empty());
    TypeCell(e, 0, 0, "3");

    Responder().AnswerFile({other.c_str()});
    Responder().AnswerMessageBox(IDYES);
    Click(e, IDC_MASK_SAVE_AS);
    // The second Save As writes both edits into other: 3 at (0, 0) and -5 at the centre. The rest
    // of the values come from Ramp, and so does the caption. The library's mask file keeps its old
    // values.
    EXPECT_EQ(Layer(other, 0), (std::vector<double>{3, 2, 3, 4, -5, 6, 7, 8, 9}));
    EXPECT_EQ(Caption(other), "Ramp");
    EXPECT_EQ(Layer(mask, 0), before);
    EXPECT_EQ(owner->codes, (std::vector<WPARAM>{kMaskCaptionChanged}));
    // Editing goes on in a fresh working copy of the saved file, which later saves go to.
    EXPECT_EQ(std::string(e->MaskPath()), other);
    EXPECT_EQ(e->IsModified(), 0) << "what was saved is no change";
    EXPECT_EQ(e->IsNew(), 0);
    ASSERT_NE(e->WorkingLayer(0), nullptr);
    EXPECT_EQ(Values(*e->WorkingLayer(0))[0], 3.0);
    TypeCell(e, 2, 2, "1");
    // Data cell (2, 2) is grid cell (3, 3).
    EXPECT_EQ(std::string(e->Grid()->GetItemText(3, 3)), "1");

    // OK saves into the file saved as, without asking for a name again.
    Responder().AnswerMessageBox(IDYES);
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    // OK asks only whether to save, with no file dialog, and writes into other. Index 8 now holds
    // the last edit.
    EXPECT_EQ(Layer(other, 0), (std::vector<double>{3, 2, 3, 4, -5, 6, 7, 8, 1}));
    EXPECT_EQ(Layer(mask, 0), before);
}

TEST_F(KernelEditor, ANewMaskSavedAsIsSavedThereByOk)
{
    // After Save As, a new mask is no longer new. OK then writes into the file chosen by Save As
    // without a file dialog, and the owner hears caption change, creation and save.
    CUserMaskDlg* e = NewMask("3", "3", false);
    ASSERT_NE(e, nullptr);
    TypeCell(e, 1, 1, "1");
    const std::string target = dir.File("k/saved-as.rdp");
    Responder().AnswerFile({target.c_str()});
    Click(e, IDC_MASK_SAVE_AS);
    TypeCell(e, 0, 0, "2");
    Responder().AnswerMessageBox(IDYES);
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Layer(target, 0), (std::vector<double>{2, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(owner->codes, (std::vector<WPARAM>{kMaskCaptionChanged, kMaskCreated, kMaskSaved}));
    EXPECT_EQ(std::string(owner->CurrentMaskPath()), target);
}

// What Save As wrote is saved: OK right after it asks nothing and writes nothing more; a
// new mask saved so still joins the library.
TEST_F(KernelEditor, OkRightAfterSaveAsAsksNothing)
{
    for (bool isNew : {false, true}) {
        SCOPED_TRACE(isNew ? "a new mask" : "an existing mask");
        // Codes are cleared per round, so each round's expectations cover only its own editor.
        owner->codes.clear();
        CUserMaskDlg* e = isNew ? NewMask("3", "3", false) : EditMask();
        ASSERT_NE(e, nullptr);
        TypeCell(e, 1, 1, "4");
        const std::string target = dir.File(isNew ? "k/new-saved.rdp" : "k/edited-saved.rdp");
        Responder().AnswerFile({target.c_str()});
        Click(e, IDC_MASK_SAVE_AS);
        ASSERT_TRUE(std::filesystem::exists(target));
        const auto written = std::filesystem::last_write_time(target);
        // Answers and questions from the Save As are dropped, so Asked() shows only what the OK
        // click raised.
        Responder().Reset();
        Click(e, IDOK);
        PumpEvents();
        EXPECT_TRUE(Responder().Asked().empty()) << "no \"Would you like to save change?\"";
        EXPECT_EQ(Editor(), nullptr);
        // An unchanged write time shows that OK wrote nothing after the Save As.
        EXPECT_EQ(std::filesystem::last_write_time(target), written);
        EXPECT_EQ(Layer(target, 0)[4], 4.0);
        if (isNew) {
            EXPECT_EQ(owner->codes, (std::vector<WPARAM>{kMaskCaptionChanged, kMaskCreated, kMaskSaved}));
            EXPECT_EQ(std::string(owner->CurrentMaskPath()), target);
        } else {
            // An existing mask saved elsewhere reports only the caption change, without
            // kMaskCreated or kMaskSaved.
            EXPECT_EQ(owner->codes, (std::vector<WPARAM>{kMaskCaptionChanged}));
        }
    }
}

TEST_F(KernelEditor, TypingOnACellEditsItAndEnterCommitsTheCellOnly)
{
    CUserMaskDlg* e = EditMask();
    ASSERT_NE(e, nullptr);
    CGridCtrl* grid = e->Grid();
    // Grid cell (2, 2) is data cell (1, 1), which is index 4 of layer 0.
    grid->SetSelectedRange(2, 2, 2, 2);
    grid->SetFocusCell(2, 2);
    grid->SetFocus();
    // A printable key on the grid opens the in-place edit with that character in it. The next key
    // goes to the edit, so the text becomes "75".
    Press(grid, Qt::Key_7, "7");
    CEdit* edit = grid->GetInPlaceEdit();
    ASSERT_NE(edit, nullptr);
    Press(edit, Qt::Key_5, "5");
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(std::string(text), "75");
    // Return ends the cell edit only. It does not reach the dialog's default OK, which would ask
    // to save and close.
    Press(edit, Qt::Key_Return, "\r");
    ASSERT_EQ(Editor(), e);
    EXPECT_TRUE(Responder().Asked().empty());
    EXPECT_EQ(grid->GetInPlaceEdit(), nullptr);
    EXPECT_EQ(std::string(grid->GetItemText(2, 2)), "75");
    EXPECT_EQ(Values(*e->WorkingLayer(0))[4], 75.0);
    EXPECT_EQ(e->IsModified(), 1);

    // Escape drops what was typed, and again leaves the editor open.
    Press(grid, Qt::Key_9, "9");
    ASSERT_NE(grid->GetInPlaceEdit(), nullptr);
    // Escape closes the in-place edit without committing "9" and does not cancel the editor.
    Press(grid->GetInPlaceEdit(), Qt::Key_Escape, QString(QChar(27)));
    ASSERT_EQ(Editor(), e);
    EXPECT_EQ(grid->GetInPlaceEdit(), nullptr);
    EXPECT_EQ(std::string(grid->GetItemText(2, 2)), "75");
}

TEST_F(KernelEditor, F1AsksForTheEditorsPageAsItsHelpButtonDoes)
{
    // No help folder holds the page here, so each request tells that it is missing.
    CUserMaskDlg* e = EditMask();
    ASSERT_NE(e, nullptr);
    // One box is queued for each of the three requests: the Help button, F1 on the grid and F1 on
    // the editor.
    for (int i = 0; i < 3; ++i) Responder().AnswerMessageBox(IDOK);
    Click(e, IDC_MASK_HELP);
    e->Grid()->SetFocus();
    Press(e->Grid(), Qt::Key_F1, QString());
    Press(e, Qt::Key_F1, QString());
    ASSERT_EQ(MessageBoxesAsked().size(), 3u);
    // All three requests show the same text, so all of them ask for the same page.
    for (const auto& box : MessageBoxesAsked()) EXPECT_EQ(box.text, MessageBoxesAsked()[0].text);
    EXPECT_EQ(Editor(), e);
}

TEST_F(KernelEditor, AFailedSaveKeepsTheOriginalAndTheEditorUsable)
{
    const std::vector<double> before = Layer(mask, 0);
    CUserMaskDlg* e = EditMask();
    ASSERT_NE(e, nullptr);
    TypeCell(e, 0, 0, "42");
    // With the rename failing, Yes to the save question leads to an error box answered with OK.
    // The editor stays open.
    platform::SetAtomicFileFaults({platform::AtomicStep::kRename});
    Responder().AnswerMessageBox(IDYES);
    Responder().AnswerMessageBox(IDOK);
    Click(e, IDOK);
    platform::SetAtomicFileFaults({});
    ASSERT_EQ(Editor(), e);
    ASSERT_EQ(MessageBoxesAsked().size(), 2u);
    EXPECT_EQ(MessageBoxesAsked()[1].Icon(), UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(Layer(mask, 0), before);
    EXPECT_EQ(Caption(mask), "Ramp");
    EXPECT_TRUE(owner->codes.empty());
    // Still editing the same working copy, change included.
    EXPECT_EQ(std::string(e->Grid()->GetItemText(1, 1)), "42");
    TypeCell(e, 0, 1, "43");

    Responder().AnswerMessageBox(IDYES);
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    // The second save writes both the kept 42 and the new 43.
    EXPECT_EQ(Layer(mask, 0)[0], 42.0);
    EXPECT_EQ(Layer(mask, 0)[1], 43.0);
}

TEST_F(KernelEditor, AWorkingCopyOnAnotherFileSystemIsSavedWhole)
{
    // The test is skipped when /dev/shm is missing or has under 1 MiB free.
    if (!fs::exists("/dev/shm") || fs::space("/dev/shm").available < (1 << 20)) GTEST_SKIP() << "no /dev/shm";
    char folder[] = "/dev/shm/tvx-mask-XXXXXX";
    // mkdtemp replaces the Xs in folder in place, so folder then names the directory it created.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string restore = oldTemp ? oldTemp : "";
    // TMPDIR points into /dev/shm only while the editor opens, so only the working copy is made
    // there. The mask stays in the fixture's folder, and TMPDIR is restored before any assertion
    // can return early.
    setenv("TMPDIR", folder, 1);
    CUserMaskDlg* e = EditMask();
    if (restore.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", restore.c_str(), 1);
    ASSERT_NE(e, nullptr);
    TypeCell(e, 2, 2, "-1");
    Responder().AnswerMessageBox(IDYES);
    Click(e, IDOK);
    PumpEvents();
    EXPECT_EQ(Editor(), nullptr);
    // The whole layer reaches the mask: the ramp with -1 at index 8.
    EXPECT_EQ(Layer(mask, 0), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, -1}));
    fs::remove_all(folder);
}

}  // namespace

namespace {

TEST_F(KernelEditor, CopyAndPasteFromTheGridMenu)
{
    CUserMaskDlg* e = EditMask();
    ASSERT_NE(e, nullptr);
    CGridCtrl* grid = e->Grid();
    // The right button is released at the centre of the cell's rectangle, which raises the grid's
    // popup menu. The menu answer queued before each call picks the command.
    const auto rightClick = [&](int row, int col) {
        RECT r;
        ASSERT_TRUE(grid->GetCellRect(row, col, &r));
        grid->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    // The first row of X (1 2 3) copied, pasted over the last row.
    grid->SetSelectedRange(1, 1, 1, 3);
    Responder().AnswerPopupMenu(ID_MASK_GRID_COPY);
    rightClick(1, 1);
    // Copying does not count as a change.
    EXPECT_EQ(e->IsModified(), 0);
    grid->SetSelectedRange(3, 1, 3, 1);
    grid->SetFocusCell(3, 1);
    // The paste starts at the focused cell (3, 1) and fills data row 2 with the copied 1, 2, 3.
    Responder().AnswerPopupMenu(ID_MASK_GRID_PASTE);
    rightClick(3, 1);
    // Both right clicks raised a popup menu, and nothing else was asked.
    ASSERT_EQ(Responder().Asked().size(), 2u);
    EXPECT_EQ(Responder().Asked()[0].kind, Question::Kind::PopupMenu);
    EXPECT_EQ(e->IsModified(), 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(std::string(grid->GetItemText(3, c + 1)), std::to_string(c + 1));
    // Only the working copy changed so far.
    EXPECT_EQ(Layer(mask, 0)[6], 7.0);
}

}  // namespace

namespace {

/// Runs the mask saver on `mask` with TMPDIR `temp`; its wait status.
int RunMaskSaver(const std::string& mask, const std::string& temp, std::uintmax_t limit, bool named)
{
    // Qt's runtime folder goes elsewhere, so that the temporary folder holds only the editor's.
    const std::string runtime = fs::path(temp).parent_path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // The parent's environment is copied without its TMPDIR and XDG_RUNTIME_DIR entries. The
    // prefix lengths 7 and 16 are those of the two names with their "=".
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.push_back(*e);
    env.push_back("TMPDIR=" + temp);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    // envp points into the strings held by env, so env must outlive the execve below.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string size = std::to_string(limit);
    // The saver gets the mask and a new caption. The size limit is passed only when non-zero, and
    // "named" only together with a limit.
    std::vector<const char*> args = {TVX_MASK_SAVER, mask.c_str(), "Ramp saved"};
    if (limit) args.push_back(size.c_str());
    if (limit && named) args.push_back("named");
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(TVX_MASK_SAVER, const_cast<char* const*>(args.data()), envp.data());
        ::_exit(127);
    }
    // The raw wait status is returned for WIFEXITED and WIFSIGNALED to read.
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// Lists only the direct entries of folder, by file name.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A save killed on its way leaves the mask as it was and nothing else: nothing in the
// temporary folder, and beside the mask at most a hidden temporary that the next writer
// there removes.
TEST(MaskSave, AKilledSaveLeavesTheMaskAsItWasAndNothingBehind)
{
    TempDir dir;
    const std::string library = dir.File("k"), temp = dir.File("tmp");
    const std::string mask = dir.File("k/ramp.rdp"), probe = dir.File("k/probe.rdp");
    fs::create_directories(temp);
    ASSERT_TRUE(MakeMask(mask, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, "Ramp"));
    // probe is a copy of the mask. It is saved without a limit first, to learn the size a complete
    // save produces.
    fs::copy_file(mask, probe);
    // A save run to its end gives the size of the saved mask; a file that may not reach it
    // ends the save at its last write.
    int status = RunMaskSaver(probe, temp, 0, false);
    // An unlimited save must exit with status 0 and leave the temporary folder empty.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::uintmax_t saved = fs::file_size(probe);
    EXPECT_TRUE(Names(temp).empty());

    const std::string before = tarvenix::test::ReadWholeFile(mask);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        // A limit one byte under the saved size stops the save at its last write, which ends the
        // child with SIGXFSZ.
        status = RunMaskSaver(mask, temp, saved - 1, named);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_EQ(tarvenix::test::ReadWholeFile(mask), before);
        // Besides the two masks, only files named as atomic temporaries may remain, and only when
        // the saver was asked for named temporaries.
        for (const std::string& folder : {library, temp})
            for (const std::string& name : Names(folder))
                if (name != "ramp.rdp" && name != "probe.rdp")
                    EXPECT_TRUE(named && platform::IsAtomicTemporaryName(name.c_str()))
                        << folder << "/" << name;
        // Removing stale temporaries from both folders must bring them back to exactly the two
        // masks and an empty temporary folder.
        platform::RemoveStaleTemporaries(library.c_str());
        platform::RemoveStaleTemporaries(temp.c_str());
        EXPECT_EQ(Names(library), (std::set<std::string>{"probe.rdp", "ramp.rdp"}));
        EXPECT_TRUE(Names(temp).empty());
    }
}

}  // namespace

// Closing a viewer with and without pending changes, and what its save writes.

#include <string>

#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

#include "outside/basecore/coord_law_data.h"
#include "outside/basecore/file_helpers.h"
#include "outside/basecore/layer_description.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/tags.h"
#include "outside/basecore/rdp_layer.h"
#include "platform/controls/list_ctrl.h"
#include "platform/kernel/atomic_file.h"
#include "platform/window/modal.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/new_file_dlg.h"
#include "viewer/frame/save_changes_dlg.h"

using frame_test::NotifyWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::ReadWholeFile;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

// Each test starts with a viewer open on a fresh 24 x 16 layer file (the MakeLayerFile defaults).
// The file's bytes are kept so that any write the viewer makes shows as a difference.
class FrameClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.File("scene.rdp");
        frame_test::MakeLayerFile(file);
        // The file is read before the viewer opens it, so `original` is what the user had before
        // any save could touch it.
        original = ReadWholeFile(file);
        frame = frame_test::OpenViewer(file, parent);
        ASSERT_NE(frame, nullptr);
        // The last WM_VIEWER notification must carry 2 as its lParam, which this assertion's
        // message reads as the layer being shown.
        ASSERT_EQ(parent.received.back().second, 2) << "the layer is shown";
        // The handle is kept because the tests check it with ::IsWindow, which answers whether or
        // not the window still exists.
        hwnd = frame->GetSafeHwnd();
    }
    void TearDown() override
    {
        // Fault injection is a global setting, so it is cleared first; a fault left by one test
        // would otherwise make the next test's saves fail.
        platform::SetAtomicFileFaults({});
        // Tests that close the viewer themselves skip this. The others drop whatever is pending
        // (message 16, mask 0xFF), so the close below asks nothing and must end with the window
        // gone.
        if (::IsWindow(hwnd)) {
            // Whatever the test left pending is dropped.
            ::SendMessage(hwnd, WM_DLGMESSAGE, 16, LPARAM(0xFF));
            RequestClose();
        }
        EXPECT_FALSE(::IsWindow(hwnd));
    }

    /// The main program's close request; waits until the viewer is gone or stays.
    void RequestClose()
    {
        ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
        // A close either destroys the window or runs a question or save and then stays, as after
        // Cancel or a failed write. The wait ends on whichever comes first, and PumpEvents then
        // handles what the end of that job posted.
        PumpUntil([&] { return !::IsWindow(hwnd) || !frame->GetMeterInfo()->IsRunning(); });
        PumpEvents();
    }

    /// The user edits sample (x, y) in the table: the working copy takes it.
    void EditSample(int x, int y, double value)
    {
        CVirtualView* view = frame->GetViewRect()->GetActiveView();
        ASSERT_NE(view, nullptr);
        // The working copy is made before the sample is set, so the edit lands in the viewer's
        // copy. Message 8 then tells the viewer the data changed, after which GetPendingSaves
        // reports kSaveData.
        ASSERT_TRUE(view->MakeWorkingCopy());
        ASSERT_TRUE(view->GetLayer(1)->SetValue(x, y, value));
        ::SendMessage(hwnd, WM_DLGMESSAGE, 8, 0);
    }
    /// The file properties dialog's Apply with two new texts.
    void EditDescription(const char* caption, const char* description)
    {
        // The texts are set first and message 25 with 4 plays the dialog's Apply; afterwards
        // kSaveProperties is pending, as ANewStretchKeepsThePendingSaves checks.
        frame->SetDescriptionTexts(caption, description);
        ::SendMessage(hwnd, WM_DLGMESSAGE, 25, 4);
    }
    // Counts only Dialog questions, so the message boxes for failures and the file pickers are
    // left out of the count.
    int DialogsAsked() const
    {
        int n = 0;
        // The comparison adds 0 or 1 for each question asked so far.
        for (const auto& q : Responder().Asked()) n += q.kind == tarvenix::test::Question::Kind::Dialog;
        return n;
    }

    TempDir dir;
    NotifyWindow parent;
    std::string file;
    std::string original;
    CFrameViewer* frame = nullptr;
    HWND hwnd = nullptr;
};

// Returns -1.0 when the file cannot be opened. No test expects -1.0, so a failed open shows as a
// mismatch.
double SampleOf(const std::string& path, int x, int y)
{
    CRDPLayer layer;
    if (!layer.OpenLayer(path.c_str(), kOpenReadOnly)) return -1.0;
    return layer.GetValue(x, y);
}

}  // namespace

TEST_F(FrameClose, NothingPendingClosesAtOnceWithoutAQuestion)
{
    RequestClose();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(Responder().Asked().empty());
    EXPECT_EQ(ReadWholeFile(file), original);
}

// Both No and a Yes with every line unchecked must close without writing; the tag edit and the
// data edit each appear as one line.
TEST_F(FrameClose, NoOrEveryLineUncheckedClosesAndLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        bool uncheckAll;
        int answer;
    };
    for (const Case c : {Case{"No", false, IDNO}, Case{"Yes, nothing checked", true, IDYES}}) {
        SCOPED_TRACE(c.name);
        // The first case closes the viewer, so the second case calls SetUp again. That rewrites
        // the file and opens a new viewer on it.
        if (!::IsWindow(hwnd)) SetUp();
        EditSample(3, 2, -7.5);
        EditDescription("Caption", "A description");
        // The Doing callback runs while the save-changes dialog is up, before the answer is given.
        // This lets it check the two lines and, in the Yes case, uncheck them.
        Responder().AnswerDialogCommand(c.answer).Doing([&](CWnd& dlg) {
            auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_SAVE_CHANGES_LIST));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetItemCount(), 2);
            EXPECT_EQ(list->GetItemText(0, 0), "File Properties");
            EXPECT_EQ(list->GetItemText(1, 0), "Data changes");
            for (int i = 0; i < list->GetItemCount(); ++i) {
                EXPECT_TRUE(list->GetCheck(i)) << "every line starts checked";
                if (c.uncheckAll) list->SetCheck(i, FALSE);
            }
            if (!c.uncheckAll)
                tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(dlg),
                                               "viewer_save_changes_question");
        });
        RequestClose();
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(ReadWholeFile(file), original);
        // Only one dialog is asked per case; the Reset below starts the next case's count at zero.
        ASSERT_EQ(DialogsAsked(), 1);
        Responder().Reset();
    }
}

TEST_F(FrameClose, TheQuestionShowsTheQuestionIcon)
{
    EditSample(3, 2, -7.5);
    QImage icon;
    Responder().AnswerDialogCommand(IDCANCEL).Doing([&](CWnd& dlg) {
        CWnd* item = dlg.GetDlgItem(IDC_SAVE_CHANGES_ICON);
        ASSERT_NE(item, nullptr);
        // The grab is converted to RGB32 so that pixel() gives plain red, green and blue values to
        // compare.
        icon = tarvenix::test::GrabWindow(*item).convertToFormat(QImage::Format_RGB32);
        tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(dlg), "viewer_save_changes_icon");
    });
    RequestClose();
    ASSERT_FALSE(icon.isNull());
    // A blue disc with a white mark in it, not a character in a frame.
    int blue = 0, white = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb p = icon.pixel(x, y);
            // A pixel counts as blue when its blue is above 120 and exceeds its red by more than
            // 60; the white test needs all three channels above 250.
            blue += qBlue(p) > qRed(p) + 60 && qBlue(p) > 120;
            white += qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250;
        }
    const int area = icon.width() * icon.height();
    // For a 32 x 32 icon, area is 1024, so more than 256 pixels must be blue. A character drawn in
    // a frame would fall short of that.
    EXPECT_GT(blue, area / 4);
    EXPECT_GT(white, 20);
}

// Cancel must leave the window, the pending data edit and working input. Since nothing is reset
// between the two closes, the second close's question makes DialogsAsked reach 2.
TEST_F(FrameClose, CancelKeepsTheViewerAndItsChangesAndTheNextCloseAsksAgain)
{
    EditSample(1, 1, 42.0);
    Responder().AnswerDialogCommand(IDCANCEL);
    RequestClose();
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(frame->GetPendingSaves(), kSaveData);
    EXPECT_TRUE(frame->GetMenuFlags() & kMenuNewOpen) << "input is no longer frozen";

    Responder().AnswerDialogCommand(IDNO);
    RequestClose();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(DialogsAsked(), 2);
    EXPECT_EQ(ReadWholeFile(file), original);
}

TEST_F(FrameClose, YesWritesTheDataAndEveryPendingTagIntoTheFile)
{
    // These edits make four pending items: data, description, palette and logical coordinates. The
    // file must hold all of them after Yes.
    EditSample(5, 4, 5000.5);
    EditDescription("Harbour", "Pass of 3 May");
    ::SendMessage(hwnd, WM_DLGMESSAGE, 25, kSavePalette);
    ::SendMessage(hwnd, WM_DLGMESSAGE, 15, kSaveLogicalCoords);
    Responder().AnswerDialogCommand(IDYES);
    RequestClose();
    EXPECT_FALSE(::IsWindow(hwnd));

    CRDPLayer saved;
    ASSERT_NE(saved.OpenLayer(file.c_str(), kOpenReadOnly), nullptr);
    EXPECT_EQ(saved.GetValue(5, 4), 5000.5);
    // From the formula x + 100 y, sample (6, 4) is 6 + 400 = 406, which shows the untouched
    // samples came from the file.
    EXPECT_EQ(saved.GetValue(6, 4), 406.0) << "the other samples are the file's";
    // The largest original sample is 23 + 100 * 15 = 1523, so a maximum of 5000.5 means the
    // statistics were computed from the edited samples.
    EXPECT_EQ(saved.Max(), 5000.5) << "statistics of the saved samples";
    std::vector<BYTE> palette;
    EXPECT_TRUE(GetPaletteTag(saved, 501, &palette)) << "the colour map of the amplitude";
    saved.CloseLayer();
    CString caption, description;
    // Tag 600 holds the caption and tag 601 the description, as written by EditDescription's
    // texts.
    EXPECT_TRUE(CLayerDescription::GetDescriptionTag(file.c_str(), 600, caption));
    EXPECT_TRUE(CLayerDescription::GetDescriptionTag(file.c_str(), 601, description));
    EXPECT_EQ(caption, "Harbour");
    EXPECT_EQ(description, "Pass of 3 May");
    CCoordLawData law;
    EXPECT_TRUE(law.LoadData(file.c_str()));
}

TEST_F(FrameClose, AFailedWriteLeavesTheFileIntactTheChangePendingAndTheViewerUsable)
{
    struct Case {
        const char* name;
        UINT pending;
    };
    // A failed save stays pending, so after the first case kSaveProperties remains. The second
    // case expects kSaveProperties | kSaveData.
    UINT pending = 0;  // what failed stays pending, so the changes add up
    for (const Case c : {Case{"description", kSaveProperties}, Case{"data", kSaveData}}) {
        SCOPED_TRACE(c.name);
        pending |= c.pending;
        if (c.pending == kSaveData)
            EditSample(2, 3, 99.0);
        else
            EditDescription("Caption", "Text");
        // The write fails at its rename step. The test then expects the original bytes untouched
        // and the question and box as exactly two entries.
        platform::SetAtomicFileFaults({platform::AtomicStep::kRename});
        Responder().AnswerDialogCommand(IDYES);
        Responder().AnswerMessageBox(IDOK);  // the system's text for the failure
        RequestClose();

        ASSERT_TRUE(::IsWindow(hwnd));
        EXPECT_EQ(ReadWholeFile(file), original);
        EXPECT_EQ(frame->GetPendingSaves(), pending);
        EXPECT_TRUE(frame->GetMenuFlags() & kMenuNewOpen) << "input is no longer frozen";
        ASSERT_EQ(Responder().Asked().size(), 2u);
        EXPECT_EQ(Responder().Asked()[1].Icon(), UINT(MB_ICONEXCLAMATION));
        // The fault is cleared and the answers reset, so the next case and the final save below
        // start clean.
        platform::SetAtomicFileFaults({});
        Responder().Reset();
    }
    EXPECT_EQ(frame->GetViewRect()->GetActiveView()->GetLayer(1)->GetValue(2, 3), 99.0)
        << "the edit is still shown";

    // With no fault left, one Yes writes both changes that piled up: the sample and the caption.
    Responder().AnswerDialogCommand(IDYES);
    RequestClose();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(SampleOf(file, 2, 3), 99.0);
    CString caption;
    EXPECT_TRUE(CLayerDescription::GetDescriptionTag(file.c_str(), 600, caption));
    EXPECT_EQ(caption, "Caption");
}

// Another program cuts the user's file while the user answers the save question: the save
// is refused naming the cut, and the file stays as the other program left it.
TEST_F(FrameClose, AFileCutAsTheSaveBeginsIsRefusedNamingTheCut)
{
    // The file is either cut to half its size or cut by 100 bytes near its end. Either way the
    // save must notice the file is now shorter than it was when loaded.
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half ? "cut by half" : "cut within its last page");
        if (!::IsWindow(hwnd)) SetUp();
        EditSample(2, 3, 99.0);
        const std::size_t size = half ? original.size() / 2 : original.size() - 100;
        Responder().AnswerDialogCommand(IDYES).Doing(
            [&](CWnd&) { ASSERT_EQ(::truncate(file.c_str(), off_t(size)), 0); });
        Responder().AnswerMessageBox(IDOK);
        RequestClose();

        ASSERT_TRUE(::IsWindow(hwnd)) << "the viewer stays with its change";
        EXPECT_EQ(frame->GetPendingSaves(), kSaveData);
        // The file must still equal the first `size` bytes of the original, meaning the save wrote
        // nothing into the cut file.
        EXPECT_TRUE(ReadWholeFile(file) == original.substr(0, size)) << "the cut file was changed";
        ASSERT_EQ(Responder().Asked().size(), 2u);
        const std::string said = Responder().Asked()[1].text.str();
        EXPECT_NE(said.find("\"" + file + "\" was cut short by another program"), std::string::npos) << said;
        EXPECT_EQ(Responder().Asked()[1].Icon(), UINT(MB_ICONEXCLAMATION));
        Responder().Reset();
        ::SendMessage(hwnd, WM_DLGMESSAGE, 16, LPARAM(0xFF));
        RequestClose();
    }
}

TEST_F(FrameClose, ANewStretchKeepsThePendingSaves)
{
    EditDescription("Caption", "Text");
    // A reload with new stretch parameters reads the file again; a pending property change must
    // survive it.
    ASSERT_TRUE(frame->ReloadFileWithNewParams(0, 0.0, 0.0, 0));
    ASSERT_TRUE(PumpUntil(
        [&] { return !frame->GetMeterInfo()->IsRunning() && (frame->GetMenuFlags() & kMenuNewOpen) != 0; }));
    EXPECT_EQ(frame->GetPendingSaves(), kSaveProperties);
}

TEST_F(FrameClose, ASecondCloseRequestWhileTheQuestionIsOpenIsIgnored)
{
    EditSample(0, 0, 1.0);
    bool sent = false;
    // The When predicate runs while the question is open. It sends a second close request once,
    // guarded by `sent`, and returns true so Cancel is still the answer.
    Responder().AnswerDialogCommand(IDCANCEL).When([&] {
        if (!sent) {
            sent = true;
            ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
        }
        return true;
    });
    RequestClose();
    PumpEvents();
    EXPECT_TRUE(::IsWindow(hwnd));
    // One dialog means the second request did not open another question. Cancel then keeps the
    // viewer and its pending edit.
    EXPECT_EQ(DialogsAsked(), 1);
    EXPECT_EQ(frame->GetPendingSaves(), kSaveData);
}

TEST(FrameNewFile, ClosingALayerMadeInTheViewerAsksSaveChanges)
{
    // Empty parameters open a viewer with no file. The New dialog is filled with an 8 x 4 layer of
    // type 7, the type MakeLayerFile uses.
    ViewResultParam empty;
    CFrameViewer* frame = ViewerCreate(&empty);
    ASSERT_NE(frame, nullptr);
    const HWND hwnd = frame->GetSafeHwnd();
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& dlg) {
        auto& newFile = static_cast<CNewFileDlg&>(dlg);
        newFile.m_nWidth = 8;
        newFile.m_nHeight = 4;
        newFile.m_nDataType = 7;
    });
    ::SendMessage(hwnd, WM_COMMAND, ID_VIEWER_NEW, 0);
    ASSERT_TRUE(PumpUntil([&] {
        return frame->GetViewRect()->GetActiveView() != nullptr && !frame->GetMeterInfo()->IsRunning();
    }));
    PumpEvents();
    EXPECT_TRUE(frame->IsNewFile());

    // A layer made in the viewer gets a Yes/No/Cancel message box, not the save-changes list.
    // Asked()[0] is the New dialog and Asked()[1] is this box.
    Responder().AnswerMessageBox(IDNO);
    ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
    PumpUntil([&] { return !::IsWindow(hwnd); });
    EXPECT_FALSE(::IsWindow(hwnd));
    ASSERT_EQ(Responder().Asked().size(), 2u);
    EXPECT_EQ(Responder().Asked()[1].text, "Save changes ?");
    EXPECT_EQ(Responder().Asked()[1].Buttons(), UINT(MB_YESNOCANCEL));
}

TEST_F(FrameClose, SaveAsWritesTheEditedLayerToTheChosenFileAndShowsIt)
{
    EditSample(1, 1, 777.0);
    const std::string copy = dir.File("copy.rdp");
    Responder().AnswerFile({copy.c_str()});
    ::SendMessage(hwnd, WM_COMMAND, ID_VIEWER_SAVE_AS, 0);
    // The wait ends only when both the copy exists and nothing is pending. The next wait then lets
    // the save's job finish.
    ASSERT_TRUE(PumpUntil([&] { return FileFind(copy.c_str()) && frame->GetPendingSaves() == 0; }));
    PumpUntil([&] { return !frame->GetMeterInfo()->IsRunning() && (frame->GetMenuFlags() & kMenuNewOpen); });

    EXPECT_EQ(SampleOf(copy, 1, 1), 777.0);
    // Sample (2, 1) is 2 + 100 = 102, the source file's value carried into the copy.
    EXPECT_EQ(SampleOf(copy, 2, 1), 102.0);
    EXPECT_EQ(ReadWholeFile(file), original) << "the file the copy came from is untouched";
    CString title;
    frame->GetWindowText(title);
    // The title now names the copy, showing that the viewer shows the saved file.
    EXPECT_EQ(title, copy.c_str());
    RequestClose();
    EXPECT_FALSE(::IsWindow(hwnd)) << "nothing is left to save";
}

TEST_F(FrameClose, OpenAsksAboutPendingChangesBeforeItLoadsAnotherFile)
{
    const std::string second = dir.File("second.rdp");
    frame_test::MakeLayerFile(second, 10, 6);
    EditDescription("Caption", "Text");
    // The question about pending changes comes before the file picker. Asked() must list a Dialog
    // and then a File question, in that order.
    const std::size_t before = parent.received.size();
    Responder().AnswerDialogCommand(IDNO);
    Responder().AnswerFile({second.c_str()});
    ::SendMessage(hwnd, WM_COMMAND, ID_VIEWER_OPEN, 0);
    ASSERT_TRUE(PumpUntil([&] { return parent.received.size() > before; }));

    EXPECT_EQ(parent.received.back().second, 2);
    EXPECT_EQ(frame->ImageWidth(1), 10);
    EXPECT_EQ(frame->GetPendingSaves(), 0u);
    EXPECT_EQ(ReadWholeFile(file), original);
    ASSERT_EQ(Responder().Asked().size(), 2u);
    EXPECT_EQ(Responder().Asked()[0].kind, tarvenix::test::Question::Kind::Dialog);
    EXPECT_EQ(Responder().Asked()[1].kind, tarvenix::test::Question::Kind::File);
}

namespace {

/// Layer 1 of a two-layer file, damaged as readers find such files.
enum class Damage { kNone, kWidthZero, kSamplesOneShort, kChainPastLimit };

/// Writes `path` with the viewer's layer 0 and a second 6 x 3 U8 layer, then damages layer 1.
void MakeTwoLayerFile(const std::string& path, Damage damage)
{
    // Layer 0 is the default 24 x 16 layer. A 6 x 3 layer of type 1 is added after it with samples
    // 10 y + x, from 0 up to 25.
    frame_test::MakeLayerFile(path);
    CRDPLayer second;
    ASSERT_NE(second.AddLayer(path.c_str(), 6, 3, 1), nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) second.SetValue(x, y, 10 * y + x);
    ASSERT_TRUE(second.CloseLayer());
    if (damage == Damage::kNone) return;

    std::string bytes = ReadWholeFile(path);
    // The index is built over the in-memory copy, so the offsets it returns can be patched in
    // `bytes` directly.
    const layerfile::FileView view{reinterpret_cast<const BYTE*>(bytes.data()), std::int64_t(bytes.size())};
    layerfile::FileIndex index(view);
    ASSERT_EQ(index.CountLayers(), 2);
    // Writes a 32-bit value at byte offset `at` of the copy; each case then rewrites one or more
    // fields.
    auto put = [&](std::int64_t at, std::int32_t v) {
        layerfile::WriteI32(reinterpret_cast<BYTE*>(&bytes[at]), v);
    };
    switch (damage) {
        case Damage::kWidthZero:
            // Writes 0 four bytes into layer 1's descriptor payload, the field this case is named
            // after.
            put(index.FindPayload(1, 0, layerfile::kDescriptorBytes) + 4, 0);
            break;
        case Damage::kSamplesOneShort:
            // Layer 1 holds 6 * 3 = 18 samples, and this field is set to 17.
            put(index.FindPayload(1, 1, 4), 6 * 3 - 1);
            break;
        case Damage::kChainPastLimit: {
            // The last block of layer 1 goes on into a run of headers longer than a reader follows.
            const layerfile::Chain* chain = index.Blocks(1);
            ASSERT_NE(chain, nullptr);
            const std::int64_t last = chain->blocks.back().header;
            const std::int64_t first = std::int64_t(bytes.size());
            // Each appended 12-byte header's last field points to the next one. For example, if
            // the file ends at 10000, the headers start at 10000 and 10012, and the first one's
            // link is 10012.
            for (int i = 0; i < layerfile::kMaxLinks; ++i) {
                const std::int64_t at = first + 12 * std::int64_t(i);
                bytes.resize(std::size_t(at + 12));
                put(at, 900);
                put(at + 4, 16);
                put(at + 8, std::int32_t(at + 12));
            }
            // The last header's link is zeroed to end the run, and 8 zero bytes follow it.
            put(std::int64_t(bytes.size()) - 4, 0);
            bytes.resize(bytes.size() + 8, '\0');
            // The old last block's link now points at the first appended header, so a reader
            // walking layer 1's chain meets kMaxLinks more headers.
            put(last + 8, std::int32_t(first));
            break;
        }
        case Damage::kNone:
            break;
    }
    tarvenix::test::WriteWholeFile(path, bytes);
}

}  // namespace

// A save writes every layer of the file back; one it cannot read whole stops the save,
// which must then leave the file exactly as it was instead of dropping that layer.
TEST(FrameSaveSeveralLayers, ADamagedLayerStopsTheSaveAndTheFileStaysByteForByte)
{
    struct Case {
        const char* name;
        Damage damage;
    };
    // Each case makes its own directory, file and viewer. The damage must stop the save, and the
    // file must stay byte for byte as it was.
    for (const Case c :
         {Case{"width 0", Damage::kWidthZero}, Case{"sample count one short", Damage::kSamplesOneShort},
          Case{"block chain past its limit", Damage::kChainPastLimit}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("two.rdp");
        MakeTwoLayerFile(file, c.damage);
        const std::string original = ReadWholeFile(file);
        NotifyWindow parent;
        CFrameViewer* frame = frame_test::OpenViewer(file, parent);
        ASSERT_NE(frame, nullptr);
        const HWND hwnd = frame->GetSafeHwnd();
        CVirtualView* view = frame->GetViewRect()->GetActiveView();
        ASSERT_TRUE(view && view->MakeWorkingCopy());
        // Only the viewer's shown layer is edited; the damage is in layer 1, which the save must
        // still read to write it back.
        ASSERT_TRUE(view->GetLayer(1)->SetValue(2, 2, 55.0));
        ::SendMessage(hwnd, WM_DLGMESSAGE, 8, 0);

        Responder().AnswerDialogCommand(IDYES);
        Responder().AnswerMessageBox(IDOK);
        ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
        PumpUntil([&] { return !::IsWindow(hwnd) || !frame->GetMeterInfo()->IsRunning(); });
        PumpEvents();

        ASSERT_TRUE(::IsWindow(hwnd)) << "the viewer stays with its change";
        EXPECT_EQ(frame->GetPendingSaves(), kSaveData);
        EXPECT_TRUE(ReadWholeFile(file) == original) << "the file is byte for byte as it was";
        ASSERT_EQ(Responder().Asked().size(), 2u);
        EXPECT_EQ(Responder().Asked()[1].Icon(), UINT(MB_ICONEXCLAMATION));
        // The failure's box must name layer 1, the layer that could not be read.
        EXPECT_NE(Responder().Asked()[1].text.str().find("layer 1"), std::string::npos)
            << Responder().Asked()[1].text.str();
        Responder().Reset();

        ::SendMessage(hwnd, WM_DLGMESSAGE, 16, LPARAM(0xFF));
        ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
        PumpUntil([&] { return !::IsWindow(hwnd); });
        EXPECT_FALSE(::IsWindow(hwnd));
    }
}

TEST(FrameSaveSeveralLayers, TheOtherLayersAreWrittenBackAsTheyWere)
{
    TempDir dir;
    const std::string file = dir.File("two.rdp");
    MakeTwoLayerFile(file, Damage::kNone);
    CRDPLayer before;
    ASSERT_NE(before.OpenLayerEx(file.c_str(), kOpenReadOnly, 1), nullptr);
    // The 18 bytes are copied before CloseLayer, because the pointer is obtained from the open
    // layer. With one byte per sample they are the whole 6 x 3 layer.
    const std::string secondSamples(static_cast<const char*>(before.GetDataPtr()), 6 * 3);
    before.CloseLayer();

    NotifyWindow parent;
    CFrameViewer* frame = frame_test::OpenViewer(file, parent);
    ASSERT_NE(frame, nullptr);
    const HWND hwnd = frame->GetSafeHwnd();
    CVirtualView* view = frame->GetViewRect()->GetActiveView();
    ASSERT_TRUE(view && view->MakeWorkingCopy());
    ASSERT_TRUE(view->GetLayer(1)->SetValue(2, 2, 55.0));
    ::SendMessage(hwnd, WM_DLGMESSAGE, 8, 0);
    Responder().AnswerDialogCommand(IDYES);
    ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
    PumpUntil([&] { return !::IsWindow(hwnd); });
    ASSERT_FALSE(::IsWindow(hwnd));

    // After the save the file still has two layers. Layer 1 keeps its width and exactly its bytes,
    // while the edit lands where SampleOf reads.
    EXPECT_EQ(CRDPLayer::GetNumLayer(file.c_str()), 2);
    EXPECT_EQ(SampleOf(file, 2, 2), 55.0);
    CRDPLayer after;
    ASSERT_NE(after.OpenLayerEx(file.c_str(), kOpenReadOnly, 1), nullptr);
    EXPECT_EQ(after.Width(), 6);
    EXPECT_EQ(std::string(static_cast<const char*>(after.GetDataPtr()), 6 * 3), secondSamples);
}

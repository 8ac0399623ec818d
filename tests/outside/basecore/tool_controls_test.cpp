// The picker and the preview area of the tool dialogs, in a small dialog of their own.

#include <filesystem>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "outside/basecore/in_file_ctrl.h"
#include "outside/basecore/preview_static.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/tags.h"
#include "outside/huebook/color_map.h"
#include "platform/dialogs/data_exchange.h"
#include "platform/dialogs/dialog.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"

namespace {

using tarvenix::test::Responder;
using tarvenix::test::TempDir;

// Control ids of the template's two statics. The picker is bound to kPicker, and the tests expect
// that same id as the WPARAM of every WM_INFILECTRL_CHOSEN it sends.
constexpr int kPicker = 100;
constexpr int kPreview = 101;

// Two static placeholders: the picker takes the 160 x 35 area on the left, and the preview takes
// the sunken 100 x 100 square beside it, whose inside Colours reads.
constexpr platform::DialogControl kControls[] = {
    {"Static", "", kPicker, 5, 5, 160, 35, SS_LEFT},
    {"Static", "", kPreview, 170, 5, 100, 100, SS_LEFT | SS_SUNKEN},
};
// A 280 x 110 captioned popup built from kControls; every test creates its dialog from this one
// template.
constexpr platform::DialogTemplate kTemplate{
    0, "Controls", WS_POPUP | WS_CAPTION, 0, "MS Sans Serif", 8, 0, 0, 280, 110, kControls};

// Hosts both controls and records the WPARAM of each picker notification in arrival order, so
// tests can count how often the parent was told.
class HostDlg : public CDialog {
public:
    CInFileCtrl picker;
    CPreviewStatic preview;
    // Tests check its size to prove that a repeated, cancelled or refused choice sends no
    // notification.
    std::vector<WPARAM> chosen;

    // Runs inside CDialog::OnInitDialog, so the picker is bound to the kPicker static before
    // Create is called on it.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kPicker, picker); }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The first argument is what GetOpenMode reports afterwards. Flags 0 let a complex layer
        // ask which component to read, which kWholeComplex turns off.
        picker.Create(1, nullptr, nullptr, 0);
        preview.Init(this, kPreview, 1);
        return TRUE;
    }
    LRESULT OnChosen(WPARAM id, LPARAM)
    {
        chosen.push_back(id);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Routes the picker's notification to OnChosen; without this entry chosen stays empty and every
// notification check fails.
BEGIN_MESSAGE_MAP(HostDlg, CDialog)
    ON_MESSAGE(WM_INFILECTRL_CHOSEN, OnChosen)
END_MESSAGE_MAP()

void MakeLayer(const std::string& path, int width, int height, int type)
{
    // Writes a width x height layer of the given type with each value x + y, so a 12 x 7 layer
    // runs from 0 at the top-left to 17 at the bottom-right. A fatal ASSERT here returns only from
    // this helper, and the calling test goes on.
    CRDPLayer out;
    ASSERT_NE(out.CreateLayer(path.c_str(), width, height, type), nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.SetValue(x, y, x + y);
    ASSERT_TRUE(out.CloseLayer());
}

// Collects the distinct 0xRRGGBB colours shot shows inside area, after mapping area's screen
// rectangle into host's client coordinates, which shot must use too. A 2-pixel margin is skipped
// so the control's own edge is not counted.
std::set<QRgb> Colours(const QImage& shot, CWnd& host, CWnd& area)
{
    CRect r;
    area.GetWindowRect(&r);
    host.ScreenToClient(&r);
    std::set<QRgb> colours;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
    return colours;
}

TEST(InFileCtrl, BrowsingChoosesAFileReadsItsHeaderAndTellsTheParent)
{
    // A 12 x 7 layer of type 9 is browsed, and the component question is answered with the REAL
    // button.
    TempDir dir;
    const std::string path = dir.File("slc.rdp");
    MakeLayer(path, 12, 7, 9);
    HostDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(kTemplate));
    // Before any choice no data is ready, and the open mode is the 1 given to Create.
    EXPECT_FALSE(dlg.picker.DataReady());
    EXPECT_EQ(dlg.picker.GetOpenMode(), 1);

    // This folder must come back as the file dialog's initial directory, checked below through
    // Asked()[0].
    dlg.picker.SetOnlyPath(dir.Path().string().c_str());
    // Answers are queued before the click and used in order: the file dialog returns path, then
    // the component dialog gets REAL checked and is closed with IDOK.
    Responder().AnswerFile({path.c_str()});
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& ask) {
        static_cast<CDialog&>(ask).CheckRadioButton(IDC_INFO_FILE_AMPLITUDE, IDC_INFO_FILE_IMAGINARY,
                                                    IDC_INFO_FILE_REAL);
    });
    // PumpEvents after the click lets queued messages, the notification among them, reach the
    // dialog before the checks.
    dlg.picker.GetDlgItem(CInFileCtrl::kBrowseId)->SendMessage(BM_CLICK);
    tarvenix::test::PumpEvents();

    EXPECT_EQ(std::string(Responder().Asked()[0].file.initialDir), dir.Path().string());
    EXPECT_EQ(dlg.chosen, std::vector<WPARAM>{kPicker});
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), path);
    EXPECT_EQ(std::string(dlg.picker.GetFileName()), "slc.rdp");
    EXPECT_EQ(std::string(dlg.picker.GetOnlyPath()), dir.Path().string());
    EXPECT_TRUE(dlg.picker.DataReady());
    EXPECT_EQ(dlg.picker.Width(), 12);
    EXPECT_EQ(dlg.picker.Height(), 7);
    EXPECT_EQ(dlg.picker.Type(), 9);
    // With REAL chosen the picker reports 2; the typed-path test gets 1 after choosing PHASE.
    EXPECT_EQ(dlg.picker.FazaMode(), 2);
    CString shown;
    dlg.picker.GetDlgItem(CInFileCtrl::kInfoId)->GetWindowText(shown);
    // rfind(prefix, 0) == 0 only checks that the info text starts with the size and type; the rest
    // is not compared.
    EXPECT_EQ(std::string(shown).rfind("12 x 7, C64, ", 0), 0u) << shown;

    // A cancelled choice changes nothing and tells nobody.
    Responder().CancelFile();
    dlg.picker.GetDlgItem(CInFileCtrl::kBrowseId)->SendMessage(BM_CLICK);
    tarvenix::test::PumpEvents();
    EXPECT_EQ(dlg.chosen.size(), 1u);

    // ClearAll forgets the file but keeps the folder, which stays the starting place for the next
    // browse.
    dlg.picker.ClearAll();
    EXPECT_FALSE(dlg.picker.DataReady());
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), "");
    EXPECT_EQ(std::string(dlg.picker.GetOnlyPath()), dir.Path().string());
    dlg.DestroyWindow();
}

/// Types `text` into the picker's path field as a user would (the field's old text first
/// selected and replaced).
void TypePath(CInFileCtrl& picker, const std::string& text)
{
    CWnd& field = *picker.GetDlgItem(CInFileCtrl::kNameId);
    // Focus goes to the field first, so a later focus move to another control counts as leaving
    // it.
    field.SetFocus();
    field.SetWindowText("");
    tarvenix::test::TypeKeys(field, text);
}

// A path typed or pasted into the field is taken on Enter or when the field is left, read
// as a file chosen with the browse button: its header, the notification of the parent, the
// component question of a complex layer, and the refusal of a file that is not there.
TEST(InFileCtrl, ATypedPathIsTakenLikeAChosenFile)
{
    // scene.rdp (type 7) is taken with no question asked; slc.rdp (type 9) raises the component
    // question.
    TempDir dir;
    const std::string real = dir.File("scene.rdp"), slc = dir.File("slc.rdp");
    MakeLayer(real, 9, 5, 7);
    MakeLayer(slc, 12, 7, 9);
    HostDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    CWnd& field = *dlg.picker.GetDlgItem(CInFileCtrl::kNameId);
    // Typed paths can only be tested if the field is editable.
    EXPECT_FALSE(field.GetStyle() & ES_READONLY);

    TypePath(dlg.picker, real);
    tarvenix::test::PressKey(field, Qt::Key_Return);
    tarvenix::test::PumpEvents();
    EXPECT_EQ(dlg.chosen, std::vector<WPARAM>{kPicker}) << "Enter takes the path; the parent hears of it";
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), real);
    EXPECT_TRUE(dlg.picker.DataReady());
    EXPECT_EQ(dlg.picker.Width(), 9);
    EXPECT_EQ(dlg.picker.Type(), 7);
    // Nothing was asked for the type 7 layer: no message box and no component dialog.
    EXPECT_TRUE(Responder().Asked().empty());
    // The picker consumes Return itself; had the dialog treated it as IDOK, the window would be
    // gone.
    EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd())) << "Enter in the field is not the dialog's OK";
    CString info;
    dlg.picker.GetDlgItem(CInFileCtrl::kInfoId)->GetWindowText(info);
    EXPECT_EQ(std::string(info).rfind("9 x 5, F32, ", 0), 0u) << info;

    // Pressing Enter again on the same path tells nobody twice.
    tarvenix::test::PressKey(field, Qt::Key_Return);
    tarvenix::test::PumpEvents();
    EXPECT_EQ(dlg.chosen.size(), 1u);

    // A missing file is refused as the file dialog refuses it; the chosen file stays.
    Responder().AnswerMessageBox(IDOK);
    TypePath(dlg.picker, dir.File("missing.rdp"));
    tarvenix::test::PressKey(field, Qt::Key_Return);
    tarvenix::test::PumpEvents();
    ASSERT_EQ(Responder().Asked().size(), 1u);
    EXPECT_EQ(std::string(Responder().Asked()[0].text),
              "missing.rdp\nFile not found.\nCheck the file name and try again.");
    EXPECT_EQ(std::string(Responder().Asked()[0].caption), "Open");
    EXPECT_EQ(dlg.chosen.size(), 1u) << "the parent hears nothing of a refused path";
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), real);
    CString shown;
    field.GetWindowText(shown);
    EXPECT_EQ(std::string(shown), real);

    // A name typed without folder or extension is read in the picker's folder, with ".rdp";
    // leaving the field takes it, and a complex layer asks for its component.
    Responder().Reset();
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& ask) {
        static_cast<CDialog&>(ask).CheckRadioButton(IDC_INFO_FILE_AMPLITUDE, IDC_INFO_FILE_IMAGINARY,
                                                    IDC_INFO_FILE_PHASE);
    });
    // Surrounding spaces are trimmed, and the picker's folder and ".rdp" are added, so this reads
    // dir/slc.rdp.
    TypePath(dlg.picker, "  slc  ");
    // Moving focus to the browse button leaves the field, which takes its text just as Return
    // does.
    dlg.picker.GetDlgItem(CInFileCtrl::kBrowseId)->SetFocus();
    tarvenix::test::PumpEvents();
    EXPECT_EQ(dlg.chosen.size(), 2u);
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), slc);
    EXPECT_EQ(dlg.picker.FazaMode(), 1);
    ASSERT_EQ(Responder().Asked().size(), 1u) << "the component question";
    const QImage shot = tarvenix::test::GrabWindow(dlg);
    // The screenshot is saved for a person to inspect; only the saving itself is checked.
    EXPECT_FALSE(tarvenix::test::SaveTestOutput(shot, "picker_with_typed_path").empty());

    // Emptying the field forgets the file.
    TypePath(dlg.picker, "");
    // Return on an empty field clears the choice without a message, and the folder is kept.
    tarvenix::test::PressKey(field, Qt::Key_Return);
    EXPECT_FALSE(dlg.picker.DataReady());
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), "");
    EXPECT_EQ(std::string(dlg.picker.GetOnlyPath()), dir.Path().string());
    dlg.DestroyWindow();
}

// What is typed and is no layer file is refused naming what the user typed, never a name the
// picker made of it with its extension, and saying what it is; the chosen file stays.
TEST(InFileCtrl, ATypedFolderDeviceOrMissingFileIsRefusedNamingWhatWasTyped)
{
    TempDir dir;
    const std::string real = dir.File("scene.rdp");
    MakeLayer(real, 9, 5, 7);
    std::filesystem::create_directory(dir.File("data"));
    const std::string why = "\nCheck the file name and try again.";
    // Each case pairs the typed text with the expected message: the last name as typed (a trailing
    // slash dropped), a sentence saying what it is, then the shared advice line.
    const struct {
        std::string typed, message;
    } cases[] = {
        {dir.File("data"), "data\nThis is a folder, not a file." + why},
        {dir.File("data") + "/", "data\nThis is a folder, not a file." + why},
        {"/dev/zero", "zero\nThis is a device, not a file." + why},
        {dir.File("missing"), "missing\nFile not found." + why},
    };
    HostDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(kTemplate));
    CWnd& field = *dlg.picker.GetDlgItem(CInFileCtrl::kNameId);
    TypePath(dlg.picker, real);
    tarvenix::test::PressKey(field, Qt::Key_Return);
    tarvenix::test::PumpEvents();
    ASSERT_EQ(std::string(dlg.picker.GetPathName()), real);
    // Every case starts from a fresh responder with one IDOK queued; after each refusal the
    // earlier choice must still be there.
    for (const auto& c : cases) {
        // Adds the typed text to any failure reported in this iteration.
        SCOPED_TRACE(c.typed);
        Responder().Reset();
        Responder().AnswerMessageBox(IDOK);
        TypePath(dlg.picker, c.typed);
        tarvenix::test::PressKey(field, Qt::Key_Return);
        tarvenix::test::PumpEvents();
        ASSERT_EQ(Responder().Asked().size(), 1u);
        EXPECT_EQ(std::string(Responder().Asked()[0].text), c.message);
        EXPECT_EQ(std::string(dlg.picker.GetPathName()), real);
    }
    EXPECT_EQ(dlg.chosen.size(), 1u) << "the parent hears nothing of a refused path";
    dlg.DestroyWindow();
}

// A tool that reads complex layers whole asks nothing when one is chosen, browsed or typed.
TEST(InFileCtrl, APickerOfAToolReadingComplexLayersWholeAsksForNoComponent)
{
    TempDir dir;
    const std::string slc = dir.File("slc.rdp");
    MakeLayer(slc, 12, 7, 9);
    // Creates the picker with kWholeComplex and never initialises the preview; HostDlg's data
    // exchange still binds the picker.
    class WholeDlg : public HostDlg {
    public:
        BOOL OnInitDialog() override
        {
            CDialog::OnInitDialog();
            picker.Create(1, nullptr, nullptr, CInFileCtrl::kWholeComplex);
            return TRUE;
        }
    } dlg;
    ASSERT_TRUE(dlg.CreateIndirect(kTemplate));
    Responder().Reset();
    Responder().AnswerFile({slc.c_str()});
    dlg.picker.GetDlgItem(CInFileCtrl::kBrowseId)->SendMessage(BM_CLICK);
    tarvenix::test::PumpEvents();
    // Only the file dialog was asked; a component question would have made the count two.
    EXPECT_EQ(Responder().Asked().size(), 1u) << "the file dialog only";
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), slc);
    // Clearing first makes the typed path a new choice, so it notifies again and brings chosen to
    // 2.
    dlg.picker.ClearAll();
    TypePath(dlg.picker, slc);
    tarvenix::test::PressKey(*dlg.picker.GetDlgItem(CInFileCtrl::kNameId), Qt::Key_Return);
    tarvenix::test::PumpEvents();
    EXPECT_EQ(Responder().Asked().size(), 1u);
    EXPECT_EQ(std::string(dlg.picker.GetPathName()), slc);
    EXPECT_EQ(dlg.chosen.size(), 2u);
    dlg.DestroyWindow();
}

TEST(PreviewStatic, HoldsSeveralPicturesAndAClickShowsTheNext)
{
    HostDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    // Four 3 x 2 pictures, each one level; palette i paints everything in one colour.
    std::vector<BYTE> pixels(4 * 6);
    // Four palettes of 256 entries, 4 bytes each, stored blue, green, red with the fourth byte
    // left 0. BYTE(colours[i]) takes the low (blue) byte of a 0xRRGGBB value.
    std::vector<BYTE> palettes(4 * 1024, 0);
    const QRgb colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (int i = 0; i < 4; ++i)
        for (int e = 0; e < 256; ++e) {
            palettes[std::size_t(i * 1024 + e * 4)] = BYTE(colours[i]);
            palettes[std::size_t(i * 1024 + e * 4 + 1)] = BYTE(colours[i] >> 8);
            palettes[std::size_t(i * 1024 + e * 4 + 2)] = BYTE(colours[i] >> 16);
        }
    // Pixels, width 3, height 2, count 4, palettes, then 2, which the check below shows is the
    // index displayed first.
    dlg.preview.SetBitmapData(pixels.data(), 3, 2, 4, palettes.data(), 2);
    EXPECT_EQ(dlg.preview.GetImageIndex(), 2);
    EXPECT_TRUE(Colours(tarvenix::test::GrabWindow(dlg), dlg, dlg.preview).count(colours[2]));

    // Each click advances the index and wraps from the last picture to the first: 2, then 3, then
    // 0.
    for (int expected : {3, 0}) {
        dlg.preview.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_EQ(dlg.preview.GetImageIndex(), expected);
    }
    // After the wrap, picture 0 shows in red, 0xFF0000.
    EXPECT_TRUE(Colours(tarvenix::test::GrabWindow(dlg), dlg, dlg.preview).count(colours[0]));
    dlg.preview.SetText("\n\n\nPreview");
    // Setting text drops the pictures, so the index becomes -1.
    EXPECT_EQ(dlg.preview.GetImageIndex(), -1);
    dlg.DestroyWindow();
}

TEST(PreviewStatic, DrawsALayerFileInItsPaletteAndNeedsItNoLonger)
{
    TempDir dir;
    const std::string path = dir.File("answer.rdp");
    // The values run from 0 to 39 + 29 = 68, slightly past the colour map's 0 to 67 range below.
    MakeLayer(path, 40, 30, 8);
    CColorMap map;
    // Blue at 0 and red at 67.
    map.CreateSimpleColorMap(0, 67, RGB(0, 0, 255), RGB(255, 0, 0), 0);
    // The map is serialised into a buffer of GetSizeToSave bytes and stored in the file as its
    // TAG_PALETTE tag.
    std::vector<BYTE> tag(std::size_t(map.GetSizeToSave()));
    map.SaveColorMapToPtr(tag.data(), int(tag.size()));
    ASSERT_TRUE(SetTag(path.c_str(), TAG_PALETTE, int(tag.size()), tag.data()));

    HostDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(dlg.preview.SetSourceFile(path.c_str()));
    // The file is removed right after loading, so what the screenshot shows must come from what
    // the preview read at that point.
    std::filesystem::remove(path);
    const QImage shot = tarvenix::test::GrabWindow(dlg);
    tarvenix::test::SaveTestOutput(shot, "preview_static_palette");
    const auto seen = Colours(shot, dlg, dlg.preview);
    // The ramp's ends in the map's colours, and no grey level in between.
    EXPECT_TRUE(seen.count(0x0000FF));
    EXPECT_TRUE(seen.count(0xFF0000));
    EXPECT_FALSE(seen.count(0x808080));
    // With the file gone, a second SetSourceFile fails.
    EXPECT_FALSE(dlg.preview.SetSourceFile(path.c_str()));
    dlg.DestroyWindow();
}

}  // namespace

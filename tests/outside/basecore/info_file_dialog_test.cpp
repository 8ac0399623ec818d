/*
 * Drives CInfoFileDialog through the scripted Responder: answers to the file question, message
 * boxes and the component dialog are queued before DoModal, then the chosen path, the component
 * index from GetWhat and the SLayerFileInfo built from the file are checked. Layers are made on
 * disk with CRDPLayer and given caption and description tags through CLayerDescription. A complex
 * layer opened for reading brings up a component dialog, while real layers, saves and other files
 * ask only the file question. The last test checks the text LayerOpenFailure gives for missing,
 * foreign, truncated and folder paths and when descriptors run out.
 */
#include "outside/basecore/info_file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/basecore/layer_description.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "platform/last_error.h"
#include "tests/support/descriptors_used_up.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"

using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

void MakeLayer(const std::string& path, int width, int height, int type)
{
    // The asserts here end only this helper, not the calling test.
    CRDPLayer out;
    ASSERT_NE(out.CreateLayer(path.c_str(), width, height, type), nullptr);
    ASSERT_TRUE(out.CloseLayer());
}

// Display text and pattern pairs separated by bars and closed by a double bar; the test checks the
// file question carries it unchanged.
constexpr const char* kFilter = "Tarvenix files (*.rdp)|*.rdp|All files (*.*)|*.*||";

CString ItemText(CWnd& dlg, int id)
{
    CString text;
    // GetDlgItem must find the control with this ID in the shown dialog.
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text;
}

}  // namespace

TEST(InfoFileDialog, ARealLayerOpensWithoutAQuestionAndIsDescribed)
{
    TempDir dir;
    const std::string path = dir.File("scene.rdp");
    MakeLayer(path, 5, 3, 4);
    // Tag 600 is what the dialog shows as the caption.
    ASSERT_TRUE(CLayerDescription::SetDescriptionTag(path.c_str(), 600, "Сцена"));

    CInfoFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter);
    // Answers must be queued before DoModal, which uses them in order.
    Responder().AnswerFile({path.c_str()});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), path.c_str());
    EXPECT_EQ(dlg.GetFileName(), "scene.rdp");
    EXPECT_EQ(dlg.GetWhat(), 0);
    const SLayerFileInfo& info = dlg.GetFileInfo();
    EXPECT_TRUE(info.isLayer);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.type, 4);
    EXPECT_FALSE(info.complex);
    EXPECT_EQ(info.caption, "Сцена");
    EXPECT_TRUE(info.description.IsEmpty());
    // Width by height, the type's short name (type 4 is S16), then the file size in bytes.
    EXPECT_EQ(info.FormatLine(),
              CString("5 x 3, S16, ") + CString(std::to_string(info.fileBytes)) + " bytes");
    // A single question, the file one: a real layer brings up no component dialog.
    ASSERT_EQ(Responder().Asked().size(), 1u);
    const platform::FileQuestion& question = Responder().Asked()[0].file;
    EXPECT_TRUE(question.filter == kFilter);
    // While choosing, the dialog describes the file under the cursor.
    ASSERT_TRUE(question.describe);
    // The preview text is the format line with the caption on a second line.
    EXPECT_EQ(question.describe(path.c_str()), info.FormatLine() + "\nСцена");
    EXPECT_EQ(question.describe(dir.File("none.rdp").c_str()), "File not found");
}

// For a complex layer the component question shows the file's description, and its answer
// is what GetWhat reports; Cancel there cancels the whole choice.
TEST(InfoFileDialog, AComplexLayerAsksWhichComponentToOpen)
{
    TempDir dir;
    const std::string path = dir.File("slc.rdp");
    MakeLayer(path, 8, 2, 9);
    ASSERT_TRUE(CLayerDescription::SetDescriptionTag(path.c_str(), 600, "Pass 3"));
    // Tag 601 fills the description, shown with the caption in the component dialog.
    ASSERT_TRUE(CLayerDescription::SetDescriptionTag(path.c_str(), 601, "HH, descending"));

    // Radio order matches the index GetWhat reports, 0 to 3.
    const int radios[] = {IDC_INFO_FILE_AMPLITUDE, IDC_INFO_FILE_PHASE, IDC_INFO_FILE_REAL,
                          IDC_INFO_FILE_IMAGINARY};
    for (int what = 0; what < 4; ++what) {
        SCOPED_TRACE(what);
        CInfoFileDialog dlg(TRUE, "rdp", nullptr, OFN_HIDEREADONLY, kFilter);
        Responder().AnswerFile({path.c_str()});
        // The callback runs while the component dialog is up, before the queued IDOK closes it;
        // the radio checked there is the answer.
        Responder().AnswerDialogCommand(IDOK).Doing([&](CWnd& window) {
            EXPECT_EQ(ItemText(window, IDC_INFO_FILE_NAME), "slc.rdp");
            EXPECT_EQ(ItemText(window, IDC_INFO_FILE_FORMAT).Left(12), "8 x 2, C64, ");
            EXPECT_EQ(ItemText(window, IDC_INFO_FILE_CAPTION), "Pass 3");
            EXPECT_EQ(ItemText(window, IDC_INFO_FILE_DESCRIPTION), "HH, descending");
            auto& ask = static_cast<CDialog&>(window);
            EXPECT_TRUE(ask.IsDlgButtonChecked(IDC_INFO_FILE_AMPLITUDE)) << "amplitude is offered first";
            ask.CheckRadioButton(IDC_INFO_FILE_AMPLITUDE, IDC_INFO_FILE_IMAGINARY, radios[what]);
            if (what == 1) {
                // A screenshot is taken once, for the phase choice.
                const QImage shot = tarvenix::test::GrabWindow(window);
                EXPECT_FALSE(tarvenix::test::SaveTestOutput(shot, "info_file_component_dialog").empty());
            }
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetWhat(), what);
        EXPECT_EQ(dlg.GetPathName(), path.c_str());
    }

    CInfoFileDialog cancelled(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
    Responder().AnswerFile({path.c_str()});
    // Cancel on the component question makes the whole DoModal return IDCANCEL, with GetWhat left
    // at 0.
    Responder().AnswerDialogCommand(IDCANCEL);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetWhat(), 0);
}

TEST(InfoFileDialog, SavesAndOtherFilesAskNothingMore)
{
    TempDir dir;
    const std::string complexPath = dir.File("old.rdp");
    MakeLayer(complexPath, 4, 4, 13);
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "not a layer";

    // Saving over a complex layer asks only the overwrite question.
    CInfoFileDialog save(FALSE, "rdp", "old", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    // The name is given without extension; the default extension rdp makes it the existing
    // old.rdp, which triggers the overwrite prompt answered next.
    Responder().AnswerFile({dir.File("old").c_str()});
    Responder().AnswerMessageBox(IDYES);
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), complexPath.c_str());
    EXPECT_EQ(save.GetWhat(), 0);

    CInfoFileDialog open(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kFilter);
    Responder().AnswerFile({text.c_str()});
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_FALSE(open.GetFileInfo().isLayer);
    EXPECT_EQ(open.GetFileInfo().FormatLine(), "Not a layer file");
    EXPECT_EQ(open.GetWhat(), 0);

    // The same dialog object is reused; cancelling the file question itself returns IDCANCEL.
    Responder().CancelFile();
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    // DescribeFile can be called without a dialog.
    EXPECT_EQ(CInfoFileDialog::DescribeFile(dir.File("missing.rdp").c_str()).FormatLine(), "File not found");
}

// Why a layer file cannot be opened, in the words the viewer and the file dialogs use, for
// what a tool's input may have become since it was chosen.
TEST(InfoFileDialog, WhyALayerFileCannotBeOpenedIsToldInTheViewersWords)
{
    TempDir dir;
    const std::string layer = dir.File("layer.rdp"), shortened = dir.File("short.rdp");
    const std::string text = dir.File("notes.rdp");
    MakeLayer(layer, 64, 48, 7);
    MakeLayer(shortened, 64, 48, 7);
    // Halving the size leaves the header readable but ends the file before its samples.
    std::filesystem::resize_file(shortened, std::filesystem::file_size(shortened) / 2);
    std::ofstream(text) << "not a layer";
    const struct {
        const char* name;
        std::string path;
        std::string told;
    } cases[] = {
        {"missing", dir.File("gone.rdp"), "File not found"},
        {"not a layer", text, "Not a layer file"},
        {"ends before its samples", shortened, std::string(LayerCutMessage(shortened.c_str()))},
        {"a folder", dir.Path().string(), std::string(ErrorText(ERROR_ACCESS_DENIED))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRDPLayer in;
        ASSERT_EQ(in.OpenLayer(c.path.c_str(), kOpenReadOnly), nullptr);
        // LayerOpenFailure turns the path and the error code left by the failed open into the
        // viewer's wording.
        EXPECT_EQ(std::string(LayerOpenFailure(c.path.c_str(), ::GetLastError())), c.told);
    }
    // Without a descriptor to spare, whatever the file is, and whichever call found it out.
    EXPECT_EQ(std::string(LayerOpenFailure(layer.c_str(), ERROR_TOO_MANY_OPEN_FILES)), kTooManyFilesText);
    // With descriptors used up, the code passed is 0, yet the shortage must still be told, so
    // LayerOpenFailure finds it out for itself.
    tarvenix::test::DescriptorsUsedUp shortage(8);
    CRDPLayer in;
    ASSERT_EQ(in.OpenLayer(layer.c_str(), kOpenReadOnly), nullptr);
    EXPECT_EQ(std::string(LayerOpenFailure(layer.c_str(), 0)), kTooManyFilesText);
}

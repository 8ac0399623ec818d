// Layer files another program cut short, as the viewer's user meets them: a composite with
// a channel cut short leaves the picture shown before and names the channel, and the value
// read-out and the table of a layer cut while shown say that it is damaged where the file
// was cut instead of showing the zeros read there.

#include <string>

#include <fcntl.h>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/frame/status_bar.h"
#include "platform/window/paint_target_internal.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/rgb_channels_dlg.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/frame/frame_viewer_ids.h"

using frame_test::CloseViewer;
using frame_test::NotifyWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

/// The offset of the first sample of the layer file's only layer.
std::int64_t SamplesAt(const std::string& path)
{
    CRDPLayer layer;
    if (!layer.OpenLayer(path.c_str(), kOpenReadOnly)) return -1;
    const BYTE* base = nullptr;
    std::int64_t size = 0;
    HANDLE file = nullptr;
    if (!layer.GetMappedFile(&base, &size, &file)) return -1;
    return static_cast<const BYTE*>(layer.GetDataPtr()) - base;
}

}  // namespace

// File > Open RGB over a shown layer, one channel's file cut by half once the dialog has looked at
// it: the open fails naming the channel and the cut, and the viewer goes on showing the layer it
// showed before.
TEST(CutFilesInTheViewer, ACompositeWithAChannelCutShortLeavesThePictureShownBefore)
{
    TempDir dir;
    const std::string shown = dir.File("shown.rdp");
    frame_test::MakeLayerFile(shown, 48, 40, 1.5);
    std::string files[3];
    frame_test::MakeChannelFiles(dir, files, 48, 40);
    struct Case {
        int channel;
        const char* name;
    };
    for (const Case c : {Case{1, "Green channel"}, Case{2, "Blue channel"}}) {
        SCOPED_TRACE(c.name);
        const std::string cut = dir.File(std::string("cut") + std::to_string(c.channel) + ".rdp");
        frame_test::MakeLayerFile(cut, 48, 40);
        const std::int64_t half = SamplesAt(cut) + 48 * 40 * 4 / 2;
        std::string chosen[3] = {files[0], files[1], files[2]};
        chosen[c.channel] = cut;

        NotifyWindow parent;
        CFrameViewer* viewer = frame_test::OpenViewer(shown, parent);
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(parent.received.back().second, 2);
        Responder().AnswerDialogCommand(IDOK).Doing([&](CWnd& window) {
            auto& dlg = dynamic_cast<CRGBChannelsDlg&>(window);
            for (int slot = 0; slot < 3; ++slot) frame_test::Choose(dlg, slot, chosen[slot]);
            // Another program cuts the file once the dialog has looked at it.
            ASSERT_EQ(::truncate(cut.c_str(), off_t(half)), 0);
            Responder().AnswerMessageBox(IDOK);  // the failure, once the composite's job ends
        });
        const std::size_t heard = parent.received.size();
        ASSERT_TRUE(tarvenix::test::ClickCommand(*viewer, ID_VIEWER_OPEN_RGB));
        ASSERT_TRUE(PumpUntil([&] { return parent.received.size() > heard; }));
        PumpEvents();

        EXPECT_EQ(parent.received.back().second, 3) << "the parent hears that the open failed";
        ASSERT_FALSE(Responder().Asked().empty());
        EXPECT_EQ(Responder().Asked().back().text.str(),
                  "Error opening file !\n" + std::string(c.name) + ": \"" + cut +
                      "\" was cut short by another program while it was read: the layer is damaged.");
        EXPECT_EQ(viewer->GetColorMode(), 1) << "the single layer is still shown";
        EXPECT_EQ(viewer->GetViewRect()->GetViewCount(), 1);
        EXPECT_EQ(viewer->GetFileName(1), CString(shown.c_str()));
        CString title;
        viewer->GetWindowText(title);
        EXPECT_EQ(title, CString(shown.c_str()));
        EXPECT_TRUE(viewer->GetMenuFlags() & kMenuOpenRgb) << "input is no longer frozen";
        if (c.channel == 1)
            tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer),
                                           "viewer_after_failed_composite");
        Responder().Reset();

        // The same viewer then opens a whole composite, which takes the layer's place.
        const std::size_t before = parent.received.size();
        ASSERT_TRUE(frame_test::ShowComposite(*viewer, parent, files));
        EXPECT_GT(parent.received.size(), before);
        EXPECT_EQ(viewer->GetViewRect()->GetViewCount(), 1);
        EXPECT_EQ(viewer->GetFileName(4), CString(files[1].c_str()));
        EXPECT_TRUE(Responder().Asked().empty());
        if (c.channel == 2) {
            // A channel of the composite shown, cut afterwards, is told at the next read-out.
            ASSERT_EQ(::truncate(files[2].c_str(), 4096), 0);
            Responder().AnswerMessageBox(IDOK);
            viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));
            PumpEvents();
            ASSERT_EQ(Responder().Asked().size(), 1u);
            EXPECT_NE(Responder().Asked()[0].text.str().find("\"" + files[2] + "\" was cut short"),
                      std::string::npos)
                << Responder().Asked()[0].text.str();
            Responder().Reset();
        }
        CloseViewer(viewer);
    }
}

// Another program cuts a shown layer to one page: the status bar's value and the table's cells
// say that the layer is damaged wherever the file no longer holds the sample, and show the
// file's values where it still does.
TEST(CutFilesInTheViewer, TheReadOutAndTheTableOfACutLayerSayItIsDamaged)
{
    TempDir dir;
    const std::string file = dir.File("cut.rdp");
    frame_test::MakeLayerFile(file, 64, 64);
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(file, parent);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(parent.received.back().second, 2);
    CStatusBar& status = *viewer->GetStatusBar();
    const auto pointAt = [&](int x, int y) {
        viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PumpEvents();
    };
    pointAt(3, 40);
    EXPECT_EQ(status.GetPaneText(2), "4003") << "the file's value at (3, 40)";

    ASSERT_EQ(::truncate(file.c_str(), 4096), 0);
    Responder().AnswerMessageBox(IDOK);
    pointAt(3, 40);
    ASSERT_EQ(Responder().Asked().size(), 1u);
    EXPECT_NE(Responder().Asked()[0].text.str().find("was cut short by another program"), std::string::npos);
    EXPECT_EQ(status.GetPaneText(2), kLayerDamagedText);
    pointAt(4, 41);
    EXPECT_EQ(status.GetPaneText(2), kLayerDamagedText) << "and at every point past the cut";
    pointAt(3, 2);
    EXPECT_EQ(status.GetPaneText(2), "203") << "the rows the file still holds show its values";
    EXPECT_EQ(Responder().Asked().size(), 1u) << "the cut is told once";

    CGridCtrl* grid = frame_test::ShowTable(*viewer);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer->GetValueGridPane()->IsLayerMode());
    EXPECT_EQ(grid->GetItemText(0, 4), "3") << "the headers are the table's own";
    grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(grid->GetItemText(41, 4), kLayerDamagedText);
    EXPECT_EQ(grid->GetItemText(3, 4), "203") << "the rows the file still holds show its values";
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer), "viewer_table_of_a_cut_layer");
    CloseViewer(viewer);
}

// The table of a layer cut short reads where the file ends when the file changes, not at every
// paint; a change that keeps the file's size and time of modification is a change all the same:
// its head overwritten in place with its times put back shows at the next paint (no sample can
// be placed), and so does the file cut shorter.
TEST(CutFilesInTheViewer, TheTableOfACutLayerLooksAtTheFileAgainOnlyWhenItChanges)
{
    TempDir dir;
    const std::string file = dir.File("cut.rdp");
    frame_test::MakeLayerFile(file, 64, 64);
    const std::int64_t samples = SamplesAt(file);
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(file, parent);
    ASSERT_NE(viewer, nullptr);
    CGridCtrl* grid = frame_test::ShowTable(*viewer);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer->GetValueGridPane()->IsLayerMode());
    const auto paint = [&] { grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
    // The cell of sample (4, y): row y + 1, column 5.
    const auto cell = [&](int y) { return std::string(grid->GetItemText(y + 1, 5)); };

    ASSERT_EQ(::truncate(file.c_str(), off_t(samples + 64 * 4 * 4)), 0);  // four rows left
    Responder().AnswerMessageBox(IDOK);                                   // should the cut be told
    paint();
    EXPECT_EQ(cell(2), "204");
    EXPECT_EQ(cell(5), kLayerDamagedText);
    CStatusBar& status = *viewer->GetStatusBar();
    const auto pointAt = [&](int x, int y) {
        viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PumpEvents();
    };
    pointAt(4, 2);
    EXPECT_EQ(status.GetPaneText(2), "204");

    tarvenix::test::WaitPastChangeTime(file);
    tarvenix::test::RewriteKeepingTimes(file, std::string(16, '\0'));
    paint();
    EXPECT_EQ(cell(2), kLayerDamagedText) << "the file, of the same size and times, was read again";
    pointAt(4, 2);
    EXPECT_EQ(status.GetPaneText(2), kLayerDamagedText) << "the read-out read the file again";

    // Its head back, and then cut to two rows: the next paint shows the new end.
    {
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string fresh = dir.File("fresh.rdp");
        frame_test::MakeLayerFile(fresh, 64, 64);
        const std::string head = tarvenix::test::ReadWholeFile(fresh).substr(0, 16);
        EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
        ::close(fd);
    }
    ASSERT_EQ(::truncate(file.c_str(), off_t(samples + 64 * 4 * 2)), 0);
    paint();
    EXPECT_EQ(cell(1), "104") << "the rows the file still holds show its values";
    EXPECT_EQ(cell(2), kLayerDamagedText) << "the new end shows";
    pointAt(4, 2);
    EXPECT_EQ(status.GetPaneText(2), kLayerDamagedText) << "the read-out shows the new end";
    pointAt(4, 1);
    EXPECT_EQ(status.GetPaneText(2), "104");
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer), "viewer_table_of_a_layer_cut_twice");
    Responder().Reset();
    CloseViewer(viewer);
}

// A layer cut short while its table is shown, the table read past the cut (the pages lost there
// now read zeros), then made whole again by another program writing the file over in place, as
// cp does: the table and the read-out go on saying that the lost pages are damaged, never
// showing their zeros as values, and show the file's values on the pages it still gave.
TEST(CutFilesInTheViewer, ALayerMadeWholeAgainAfterACutNeverShowsTheZerosOfItsLostPages)
{
    TempDir dir;
    const std::string file = dir.File("cut.rdp");
    frame_test::MakeLayerFile(file, 64, 64);  // 16 KiB of samples: rows 16 on lie past the first page
    const std::string whole = tarvenix::test::ReadWholeFile(file);
    const std::int64_t samples = SamplesAt(file);
    ASSERT_LT(samples + 16 * 64 * 4, 8192) << "row 10 lies on the first page, row 40 past the second";
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(file, parent);
    ASSERT_NE(viewer, nullptr);
    CGridCtrl* grid = frame_test::ShowTable(*viewer);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer->GetValueGridPane()->IsLayerMode());
    const auto paint = [&] { grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); };
    // The cell of sample (4, y): row y + 1, column 5.
    const auto cell = [&](int y) { return std::string(grid->GetItemText(y + 1, 5)); };

    ASSERT_EQ(::truncate(file.c_str(), off_t(samples + 64 * 4 * 4)), 0);  // four rows left
    Responder().AnswerMessageBox(IDOK);                                   // should the cut be told
    paint();                                                              // reads the rows on screen
    EXPECT_EQ(cell(2), "204");
    EXPECT_EQ(cell(10), kLayerDamagedText);

    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, whole.data(), whole.size()), ssize_t(whole.size()));
        ::close(fd);
    }
    paint();
    EXPECT_EQ(cell(2), "204");
    EXPECT_EQ(cell(10), "1004") << "the first page reads the file again";
    EXPECT_EQ(cell(20), kLayerDamagedText) << "a lost page reads zeros, not the file";
    EXPECT_EQ(cell(30), kLayerDamagedText);
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer),
                                   "viewer_layer_made_whole_after_a_cut");
    CStatusBar& status = *viewer->GetStatusBar();
    ASSERT_TRUE(tarvenix::test::ClickMenuItem(*viewer, ID_VIEWER_SHOW_IMAGE));
    PumpEvents();
    const auto pointAt = [&](int x, int y) {
        viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PumpEvents();
    };
    pointAt(4, 20);
    EXPECT_EQ(status.GetPaneText(2), kLayerDamagedText);
    pointAt(4, 10);
    EXPECT_EQ(status.GetPaneText(2), "1004");
    Responder().Reset();
    CloseViewer(viewer);
}

// The table of a shown layer scrolled a line after another program cut the file short: what
// the scroll shows is what a whole repaint shows, the rows past the cut said to be damaged,
// not the values painted before the cut shifted along.
TEST(CutFilesInTheViewer, ATableScrolledAfterTheFileWasCutShowsWhatAWholePaintShows)
{
    TempDir dir;
    const std::string file = dir.File("cut.rdp");
    frame_test::MakeLayerFile(file, 64, 200);
    const std::int64_t samples = SamplesAt(file);
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(file, parent);
    ASSERT_NE(viewer, nullptr);
    CGridCtrl* grid = frame_test::ShowTable(*viewer);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer->GetValueGridPane()->IsLayerMode());
    grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const auto picture = [&] {
        const QImage* surface = platform::WindowSurface(grid->GetSafeHwnd());
        return surface ? surface->copy() : QImage();
    };

    ASSERT_EQ(::truncate(file.c_str(), off_t(samples + 64 * 4 * 4)), 0);  // four rows left
    Responder().AnswerMessageBox(IDOK);                                   // should the cut be told
    grid->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    grid->UpdateWindow();
    const QImage scrolled = picture();
    EXPECT_EQ(grid->GetItemText(10, 5), kLayerDamagedText);
    grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const QImage repainted = picture();
    ASSERT_FALSE(scrolled.isNull());
    EXPECT_TRUE(scrolled == repainted) << "the scroll shifted the values painted before the cut";
    tarvenix::test::SaveTestOutput(scrolled, "viewer_table_scrolled_after_a_cut");
    Responder().Reset();
    CloseViewer(viewer);
}

// A viewer makes its tool windows when they are first asked for. One made late must show what
// it would have shown had it been made with the viewer and followed every change since: each
// case below makes a change before the window's first showing, and compares what the window
// then shows with what the same window shows in a viewer where it was shown and hidden before
// the change.

#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/settings.h"
#include "outside/basecore/thread_runner.h"
#include "outside/huebook/color_map.h"
#include "outside/huebook/standard_color_maps.h"
#include "tests/support/dialog_helpers.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/analysis_dialog_ids.h"
#include "viewer/analysis/color_correction_dlg.h"
#include "viewer/analysis/coord_pointer_dlg.h"
#include "viewer/analysis/data_info_dlg.h"
#include "viewer/analysis/graph_color_theme.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/hist_view.h"
#include "viewer/analysis/logical_coords_dlg.h"
#include "viewer/analysis/scale_mark_wnd.h"
#include "viewer/analysis/statistics_dlg.h"
#include "viewer/analysis/stats_grid_resources.h"
#include "viewer/core/view_rect.h"
#include "viewer/core/virtual_view.h"
#include "viewer/frame/frame_viewer_ids.h"

using tarvenix::test::ClickCommand;
using tarvenix::test::GrabWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::SaveTestOutput;
using tarvenix::test::TempDir;
using tarvenix::test::TopLevelOf;

namespace {

/// The window of class T that `frame` owns; null when it has none (yet).
template <class T>
T* OwnedBy(CFrameViewer& frame)
{
    for (T* window : TopLevelOf<T>())
        if (window->GetOwner() == &frame) return window;
    return nullptr;
}

CString TextOf(CWnd& window)
{
    CString text;
    window.GetWindowText(text);
    return text;
}

CString ItemText(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    return item ? TextOf(*item) : CString("<none>");
}

/// The top of control `id` in the dialog's client area; -1 when it is hidden.
int TopOf(CWnd& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    if (!item || !item->IsWindowVisible()) return -1;
    CRect r;
    item->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r.top;
}

/// What a tool window shows: its title, the texts and places of its controls, and (where no
/// caret blinks) its pixels.
struct Seen {
    CString title;
    std::vector<CString> texts;
    std::vector<int> places;
    QImage picture;
    QImage shot;  ///< the whole window, for a person to look at
};

/// One tool window: the command that shows it, a change the frame goes through, and what the
/// window shows once it is up to date.
struct Case {
    const char* name;
    UINT toggle;
    std::function<void(CFrameViewer&, const TempDir&, frame_test::NotifyWindow&)> change;
    std::function<bool(CFrameViewer&, Seen&)> look;
};

/// The colour map named `name` among the standard ones, made the viewer's palette as its
/// palette dialog hands it over.
void UsePalette(CFrameViewer& frame, const char* name)
{
    CColorMap map;
    for (int i = 0; i < GetStandartColorMapCount(); ++i)
        if (GetStandartColorMap(i, &map) && map.GetName() == CString(name)) break;
    ASSERT_EQ(map.GetName(), CString(name));
    CVirtualView* view = frame.GetViewRect()->GetActiveView();
    ASSERT_NE(view, nullptr);
    map.SetMinMax(view->GetDisplayMin(1), view->GetDisplayMax(1));
    frame.SendMessage(WM_DLGMESSAGE, 20, reinterpret_cast<LPARAM>(&map));
    PumpUntil([] { return GetRunningThreadCount() == 0; });
    PumpEvents();
}

/// The viewer shows an RGB composite of three 40 x 30 layers instead of its single band.
void UseComposite(CFrameViewer& frame, const TempDir& dir, frame_test::NotifyWindow& parent)
{
    std::string files[3];
    frame_test::MakeChannelFiles(dir, files, 40, 30);
    ASSERT_TRUE(frame_test::ShowComposite(frame, parent, files));
    ASSERT_TRUE(frame_test::Settled(frame));
}

/// Logical coordinates x 1000 .. 1000 + 10 (w - 1), y 500 down by 10 a row, not to be saved.
void UseLogicalCoords(CFrameViewer& frame)
{
    const int w = frame.ImageWidth(1), h = frame.ImageHeight(1);
    ASSERT_TRUE(frame.GetViewRect()->SetLogicalCoords(w, h, 1000.0, 1000.0 + 10 * (w - 1), 500.0,
                                                      500.0 - 10 * (h - 1)));
    frame.SendMessage(WM_DLGMESSAGE, 16, 1);
}

bool LookAtHistogram(CFrameViewer& frame, Seen& seen)
{
    auto* hist = OwnedBy<CHistFrame>(frame);
    if (!hist || !PumpUntil([&] { return hist->Data().m_nStatus == kHistReady; })) return false;
    PumpEvents();
    seen.title = TextOf(*hist);
    seen.places = {hist->Data().m_nMode};
    seen.picture = GrabWindow(*hist->View());
    seen.shot = GrabWindow(*hist);
    return true;
}

const Case kCases[] = {
    {"histogram_after_palette", ID_VIEWER_HISTOGRAM,
     [](CFrameViewer& frame, const TempDir&, frame_test::NotifyWindow&) { UsePalette(frame, "Hot"); },
     LookAtHistogram},
    {"histogram_after_composite", ID_VIEWER_HISTOGRAM, UseComposite, LookAtHistogram},
    {"scale_after_palette", ID_VIEWER_SCALE,
     [](CFrameViewer& frame, const TempDir&, frame_test::NotifyWindow&) { UsePalette(frame, "Hot"); },
     [](CFrameViewer& frame, Seen& seen) {
         auto* scale = OwnedBy<CScaleMarkWnd>(frame);
         if (!scale || !scale->IsWindowVisible()) return false;
         CRect r;
         scale->GetWindowRect(&r);
         seen.places = {int(r.Width()), int(r.Height())};
         seen.picture = seen.shot = GrabWindow(*scale);
         return true;
     }},
    {"color_correction_after_composite", ID_VIEWER_BRIGHT_CONTRAST, UseComposite,
     [](CFrameViewer& frame, Seen& seen) {
         auto* dlg = OwnedBy<CColorCorrectionDlg>(frame);
         if (!dlg || !dlg->IsWindowVisible()) return false;
         seen.title = TextOf(*dlg);
         seen.texts = {ItemText(*dlg, IDC_CC_BRIGHT_EDIT), ItemText(*dlg, IDC_CC_GAMMA_EDIT)};
         seen.places = {TopOf(*dlg, IDC_CC_TABS), TopOf(*dlg, IDC_CC_BRIGHT_LABEL), dlg->GetMode()};
         seen.shot = GrabWindow(*dlg);
         return true;
     }},
    {"data_info_after_composite", ID_VIEWER_DATA_INFO, UseComposite,
     [](CFrameViewer& frame, Seen& seen) {
         auto* dlg = OwnedBy<CDataInfoDlg>(frame);
         if (!dlg || !PumpUntil([&] { return dlg->GetGrid() != nullptr; })) return false;
         PumpUntil([] { return GetRunningThreadCount() == 0; });
         PumpEvents();
         seen.title = TextOf(*dlg);
         for (int id : {IDC_INFO_SIZE, IDC_INFO_TYPE, IDC_INFO_X_FROM, IDC_INFO_Y_TO})
             seen.texts.push_back(ItemText(*dlg, id));
         for (int c = 0; c < dlg->GetGrid()->GetColumnCount(); ++c)
             seen.texts.push_back(dlg->GetGrid()->GetItemText(1, c));
         seen.places = {TopOf(*dlg, IDC_INFO_TABS), TopOf(*dlg, IDC_INFO_SIZE_LABEL)};
         seen.shot = GrabWindow(*dlg);
         return true;
     }},
    {"data_info_after_logical_coords", ID_VIEWER_DATA_INFO,
     [](CFrameViewer& frame, const TempDir&, frame_test::NotifyWindow&) { UseLogicalCoords(frame); },
     [](CFrameViewer& frame, Seen& seen) {
         auto* dlg = OwnedBy<CDataInfoDlg>(frame);
         if (!dlg || !PumpUntil([&] { return dlg->GetGrid() != nullptr; })) return false;
         seen.texts = {ItemText(*dlg, IDC_INFO_X_FROM), ItemText(*dlg, IDC_INFO_X_TO),
                       ItemText(*dlg, IDC_INFO_Y_FROM), ItemText(*dlg, IDC_INFO_Y_TO)};
         seen.places = {TopOf(*dlg, IDC_INFO_TABS)};
         seen.shot = GrabWindow(*dlg);
         return seen.texts[0] == " 1000.000000";
     }},
    {"pointer_after_logical_coords", ID_VIEWER_POINTER,
     [](CFrameViewer& frame, const TempDir&, frame_test::NotifyWindow&) { UseLogicalCoords(frame); },
     [](CFrameViewer& frame, Seen& seen) {
         auto* dlg = OwnedBy<CCoordPointerDlg>(frame);
         if (!dlg || !dlg->IsWindowVisible()) return false;
         seen.title = TextOf(*dlg);
         for (int id : {IDC_CP_FILE_X, IDC_CP_FILE_Y, IDC_CP_LOGICAL_X, IDC_CP_LOGICAL_Y, IDC_CP_VALUE})
             seen.texts.push_back(ItemText(*dlg, id));
         seen.shot = GrabWindow(*dlg);
         return seen.texts[2] != "0";
     }},
    {"logical_coords_after_logical_coords", ID_VIEWER_LOGICAL_COORDS,
     [](CFrameViewer& frame, const TempDir&, frame_test::NotifyWindow&) { UseLogicalCoords(frame); },
     [](CFrameViewer& frame, Seen& seen) {
         auto* dlg = OwnedBy<CLogicalCoordsDlg>(frame);
         if (!dlg || !dlg->IsWindowVisible()) return false;
         seen.title = TextOf(*dlg);
         for (int id : {IDC_LC_X_FROM, IDC_LC_X_TO, IDC_LC_Y_FROM, IDC_LC_Y_TO})
             seen.texts.push_back(ItemText(*dlg, id));
         seen.shot = GrabWindow(*dlg);
         return seen.texts[0].Find("1000") == 0;
     }},
};

/// A viewer on a 40 x 30 layer; `early` shows and hides the tool window of `c` before its
/// change. What the window shows when it is then shown.
Seen Show(const Case& c, bool early)
{
    Seen seen;
    TempDir dir;
    const std::string file = dir.File("ramp.rdp");
    frame_test::MakeLayerFile(file, 40, 30);
    frame_test::NotifyWindow parent;
    const std::size_t windowsBefore = tarvenix::test::TopLevelWindowObjects().size();
    CFrameViewer* frame = frame_test::OpenViewer(file, parent);
    EXPECT_NE(frame, nullptr);
    if (!frame) return seen;
    frame->MoveWindow(40, 40, 500, 400);
    if (early) {
        EXPECT_TRUE(ClickCommand(*frame, c.toggle));
        PumpEvents();
        PumpUntil([] { return GetRunningThreadCount() == 0; });
        EXPECT_TRUE(ClickCommand(*frame, c.toggle));
        PumpEvents();
    }
    c.change(*frame, dir, parent);
    EXPECT_TRUE(ClickCommand(*frame, c.toggle));
    PumpEvents();
    EXPECT_TRUE(c.look(*frame, seen)) << "the window shows what the change made";
    // A new palette is a change of the file's: the user keeps the file as it was.
    if (frame->GetPendingSaves()) tarvenix::test::Responder().AnswerDialogCommand(IDNO);
    frame_test::CloseViewer(frame);
    PumpEvents();
    // The viewer's close took the tool windows it made with it.
    EXPECT_EQ(tarvenix::test::TopLevelWindowObjects().size(), windowsBefore);
    return seen;
}

TEST(ToolWindowsMadeLate, AWindowFirstShownAfterAChangeShowsWhatOneMadeBeforeItShows)
{
    // The histogram fills its bars with the palette, whatever an earlier test chose.
    SetStringValue(kHistSettingsKey, "ColorHistogram", "1");
    SetStringValue(kHistSettingsKey, "TypeOfFilling", "3");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Seen before = Show(c, true);
        const Seen late = Show(c, false);
        EXPECT_EQ(late.title, before.title);
        EXPECT_EQ(late.texts, before.texts);
        EXPECT_EQ(late.places, before.places);
        SaveTestOutput(late.shot, std::string("tool_window_late_") + c.name);
        if (!before.picture.isNull()) {
            EXPECT_TRUE(tarvenix::test::ImagesEqual(late.picture, before.picture,
                                                    std::string("tool_window_late_") + c.name + "_diff"));
        }
    }
}

TEST(ToolWindowsMadeLate, ARegionsStatisticsOfAViewerWhoseHistogramWasNeverShownOfferARegionHistogram)
{
    TempDir dir;
    const std::string file = dir.File("ramp.rdp");
    frame_test::MakeLayerFile(file, 40, 30);
    frame_test::NotifyWindow parent;
    CFrameViewer* frame = frame_test::OpenViewer(file, parent);
    ASSERT_NE(frame, nullptr);
    frame->GetViewRect()->SetRectSelection(2, 3, 20, 15, nullptr);
    ASSERT_TRUE(ClickCommand(*frame, ID_VIEWER_REGION_STATISTICS));
    CStatisticsDlg* stats = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        const auto found = TopLevelOf<CStatisticsDlg>();
        stats = found.empty() ? nullptr : found.front();
        return stats && stats->IsWindowVisible();
    }));
    stats->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HISTOGRAM, BN_CLICKED), 0);
    ASSERT_EQ(stats->GetRegionWindows().size(), 1u);
    auto* region = dynamic_cast<CHistFrame*>(CWnd::FromHandle(stats->GetRegionWindows()[0]));
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->IsWindowVisible());
    EXPECT_EQ(TextOf(*region), "Histogram: Region");
    // The viewer's own histogram, made for the region's, is not shown by it.
    auto* own = OwnedBy<CHistFrame>(*frame);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->IsWindowVisible());
    stats->SendMessage(WM_COMMAND, IDCANCEL, 0);
    frame_test::CloseViewer(frame);
    PumpEvents();
}

}  // namespace

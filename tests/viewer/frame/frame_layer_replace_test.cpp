// What a viewer shows giving way to something else: a composite that takes the place of a
// layer shown in the table, and layers or channels refused because too many files are open.

#include <string>

#include <gtest/gtest.h>

#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/thread_runner.h"
#include "platform/frame/status_bar.h"
#include "platform/window/wnd.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/frame/frame_viewer_ids.h"

using frame_test::NotifyWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

void CloseViewer(CFrameViewer* viewer)
{
    PumpUntil([] { return GetRunningThreadCount() == 0; });
    const HWND hwnd = viewer->GetSafeHwnd();
    ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
    PumpUntil([&] { return !::IsWindow(hwnd); });
}

}  // namespace

// A composite opened over a layer shown in the table: between the view window taking the
// composite and the frame hearing of it, the table paints and the pointer moves over the
// picture. Both still read the layer shown before (never its freed rows); then the composite
// shows in the picture and the table is gone.
TEST(ViewerLayerReplace, ACompositeOverALayerShownInTheTableNeverReadsTheLayerItFreed)
{
    TempDir dir;
    const std::string shown = dir.File("shown.rdp");
    frame_test::MakeLayerFile(shown, 48, 40);
    std::string files[3];
    for (int i = 0; i < 3; ++i) {
        files[i] = dir.File(std::string(1, "rgb"[i]) + ".rdp");
        frame_test::MakeLayerFile(files[i], 48, 40, 1.0 + 0.25 * i);
    }
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(shown, parent);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(tarvenix::test::ClickMenuItem(*viewer, ID_VIEWER_SHOW_TABLE));
    PumpEvents();
    ASSERT_TRUE(viewer->GetValueGridPane()->IsLayerMode());
    CGridCtrl* grid = viewer->GetValueGridPane()->GetGrid();
    ASSERT_NE(grid, nullptr);

    bool between = false;
    CString cell;
    const UINT_PTR filter =
        platform::AddMessageFilter(viewer->GetSafeHwnd(), [&](UINT message, WPARAM, LPARAM code, LRESULT&) {
            if (message == WM_VIEWER && code == kViewerShown && viewer->GetColorMode() == kViewKindRgb &&
                !between) {
                between = true;
                grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                cell = grid->GetItemText(3, 4);
                viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));
            }
            return false;
        });
    const bool composite = frame_test::ShowComposite(*viewer, parent, files);
    platform::RemoveMessageFilter(viewer->GetSafeHwnd(), filter);
    ASSERT_TRUE(composite);
    ASSERT_TRUE(between) << "the frame heard of the composite after the view window took it";
    EXPECT_EQ(cell, "203") << "the table still showed the layer shown before";

    PumpEvents();
    EXPECT_FALSE(viewer->GetValueGridPane()->IsLayerMode()) << "the table has gone";
    EXPECT_EQ(viewer->GetViewRect()->GetViewCount(), 1);
    EXPECT_EQ(viewer->GetFileName(3), CString(files[0].c_str()));
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer), "viewer_composite_over_the_table");
    CloseViewer(viewer);
}

#pragma once

// What the viewer frame's tests share: small layer files, a window that hears a viewer's
// notifications, and opening a viewer the way a tool module does.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/window/messages.h"
#include "platform/window/wnd.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "viewer/analysis/rgb_channels_dlg.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/frame/frame_viewer.h"
#include "viewer/frame/viewer_functions.h"
#include "viewer/core/viewer_messages.h"

namespace frame_test {

/// A width x height F32 layer file whose sample (x, y) is (x + 100 y) to the given power.
inline void MakeLayerFile(const std::string& path, int width = 24, int height = 16, double power = 1.0)
{
    CRDPLayer layer;
    ASSERT_NE(layer.CreateLayer(path.c_str(), width, height, 7), nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            layer.SetValue(x, y, power == 1.0 ? x + 100.0 * y : std::pow(x + 100.0 * y, power));
    ASSERT_TRUE(layer.CloseLayer());
}

/// The red, green and blue files r.rdp, g.rdp and b.rdp of a composite in `dir`, width x height
/// each, their values growing from red to blue.
inline void MakeChannelFiles(const tarvenix::test::TempDir& dir, std::string (&files)[3], int width,
                             int height)
{
    for (int i = 0; i < 3; ++i) {
        files[i] = dir.File(std::string(1, "rgb"[i]) + ".rdp");
        MakeLayerFile(files[i], width, height, 1.0 + 0.25 * i);
    }
}

/// A top-level window that keeps the (wParam, lParam) of every WM_VIEWER it is sent or posted.
class NotifyWindow : public CWnd {
public:
    NotifyWindow()
    {
        CreateEx(0, AfxRegisterWndClass(0), "Notified", WS_OVERLAPPED, CRect(0, 0, 40, 30), nullptr, 0);
    }
    ~NotifyWindow() override
    {
        if (GetSafeHwnd()) DestroyWindow();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_VIEWER) received.emplace_back(int(wParam), int(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<int, int>> received;
};

/// Opens a viewer on `file` as a tool module's result does, telling `parent` with `id`,
/// and waits until the load has reported.
inline CFrameViewer* OpenViewer(const std::string& file, NotifyWindow& parent, int id = 1)
{
    ViewResultParam p;
    p.parent = &parent;
    p.notifyId = id;
    p.fileName = file.c_str();
    const std::size_t before = parent.received.size();
    CFrameViewer* frame = ViewerCreate(&p);
    if (frame) tarvenix::test::PumpUntil([&] { return parent.received.size() > before; });
    return frame;
}

/// Waits until no job of `viewer` runs and it takes commands again.
inline bool Settled(CFrameViewer& viewer)
{
    return tarvenix::test::PumpUntil(
        [&] { return !viewer.GetMeterInfo()->IsRunning() && (viewer.GetMenuFlags() & kMenuNewOpen) != 0; });
}

/// The user changes sample (x, y) of what `viewer` shows in its table: the working copy takes it.
inline void EditSample(CFrameViewer& viewer, int x, int y, double value)
{
    CVirtualView* view = viewer.GetViewRect()->GetActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->MakeWorkingCopy());
    ASSERT_TRUE(view->GetLayer(1)->SetValue(x, y, value));
    ::SendMessage(viewer.GetSafeHwnd(), WM_DLGMESSAGE, 8, 0);
}

/// Shows `files` (red, green, blue) as a composite in `viewer` and waits until it has reported;
/// true when the composite shows.
inline bool ShowComposite(CFrameViewer& viewer, NotifyWindow& parent, const std::string (&files)[3])
{
    ViewResultParam channels[3];
    for (int i = 0; i < 3; ++i) channels[i].fileName = files[i].c_str();
    const std::size_t heard = parent.received.size();
    viewer.LoadNewLayer(&channels[0], &channels[1], &channels[2]);
    return tarvenix::test::PumpUntil([&] { return parent.received.size() > heard; }) &&
           viewer.GetColorMode() == 2;
}

/// Shows the table view of `viewer` as its View menu does; the table's grid, null when none shows.
inline CGridCtrl* ShowTable(CFrameViewer& viewer)
{
    if (!tarvenix::test::ClickMenuItem(viewer, ID_VIEWER_SHOW_TABLE)) return nullptr;
    tarvenix::test::PumpEvents();
    return viewer.GetValueGridPane()->GetGrid();
}

/// The user picks `path` with the browse button of picker `slot` of the channels dialog.
inline void Choose(CRGBChannelsDlg& dlg, int slot, const std::string& path)
{
    tarvenix::test::Responder().AnswerFile({CString(path.c_str())});
    CInFileCtrl& picker = dlg.m_pickers[slot];
    CWnd* browse = picker.GetDlgItem(CInFileCtrl::kBrowseId);
    picker.SendMessage(WM_COMMAND, MAKEWPARAM(CInFileCtrl::kBrowseId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(browse->GetSafeHwnd()));
    tarvenix::test::PumpEvents();
}

/// The registered control message through which the main program steers viewers.
inline UINT ControlMessage()
{
    return ::RegisterWindowMessage(kViewerControlMessageName);
}

/// Closes a viewer as the main program does, once the jobs it started have ended.
inline void CloseViewer(CFrameViewer* viewer)
{
    tarvenix::test::PumpUntil([] { return GetRunningThreadCount() == 0; });
    const HWND hwnd = viewer->GetSafeHwnd();
    ::SendMessage(hwnd, ControlMessage(), 1, 0);
    tarvenix::test::PumpUntil([&] { return !::IsWindow(hwnd); });
}

}  // namespace frame_test

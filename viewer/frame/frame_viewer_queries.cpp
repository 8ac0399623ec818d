/*
 * Answers the frame's data queries by forwarding them to the view rectangle m_ViewRect, except
 * that the pointer position and the complex component come from the value grid while the table is
 * shown. It also closes the active view's layer on a worker job, moves a finished layer file to a
 * place the user picks, and posts a message to each tool window that is open. The close job owns
 * its CloseLayerJob and reports back to the frame with a WM_VIEWER message once the layer is
 * closed.
 */
#include <cstring>
#include <memory>

#include "outside/basecore/info_file_dialog.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/settings.h"
#include "outside/basecore/tags.h"
#include "outside/basecore/thread_runner.h"
#include "outside/huebook/select_huebook_dlg.h"
#include "platform/kernel/files.h"
#include "platform/last_error.h"
#include "platform/window/modal.h"
#include "viewer/analysis/color_correction_dlg.h"
#include "viewer/analysis/data_info_dlg.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/logical_coords_dlg.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/core/fault_names.h"
#include "viewer/frame/frame_viewer.h"

namespace {

constexpr const char* kLayerFilter = "Tarvenix files (*.rdp)|*.rdp|All files (*.*)|*.*||";

/// What the "Close Layer" job needs: the layer and the frame's handle for its report.
struct CloseLayerJob {
    CRDPLayer* layer;
    HWND frame;
};

// Runs on the job's thread: the unique_ptr frees the CloseLayerJob that SaveRDP allocated, and the
// frame is sent a message only if its window still exists when CloseLayer returns.
void CloseLayerWorker(void* arg, CMeterInfoBase* /*meter*/)
{
    std::unique_ptr<CloseLayerJob> job(static_cast<CloseLayerJob*>(arg));
    job->layer->CloseLayer();
    if (::IsWindow(job->frame)) ::SendMessage(job->frame, WM_VIEWER, 0, 7);
}

}  // namespace

// --- queries: the active view, or the value grid in the table view ------------------------------

int CFrameViewer::ImageWidth(int /*component*/)
{
    return m_ViewRect.ImageWidth();
}

int CFrameViewer::ImageHeight(int /*component*/)
{
    return m_ViewRect.ImageHeight();
}

double CFrameViewer::Min(int component)
{
    return m_ViewRect.Min(component);
}

double CFrameViewer::Max(int component)
{
    return m_ViewRect.Max(component);
}

double CFrameViewer::Mean(int component)
{
    return m_ViewRect.Mean(component);
}

double CFrameViewer::StDev(int component)
{
    return m_ViewRect.StDev(component);
}

CString CFrameViewer::GetStringTypeData(int component)
{
    return m_ViewRect.GetStringTypeData(component);
}

CString CFrameViewer::GetFileName(int component)
{
    return m_ViewRect.GetFileName(component);
}

unsigned int* CFrameViewer::GetHistAddr(int component)
{
    return m_ViewRect.GetHistAddr(component);
}

// Only the single-band and RGB view kinds pass through; every other kind, including no view,
// reports 0.
int CFrameViewer::GetColorMode()
{
    const int kind = m_ViewRect.GetViewKind();
    return kind == kViewKindSingleBand || kind == kViewKindRgb ? kind : 0;
}

// While the table is shown in layer mode, the grid's selected complex component wins over the
// view's.
int CFrameViewer::GetComplexMode(int component)
{
    if (IsTableShown() && m_pValueGrid->IsLayerMode()) return m_pValueGrid->GetComplexComponent();
    return m_ViewRect.GetComplexMode(component);
}

void CFrameViewer::GetPalitra(ColorStruct* out)
{
    if (!out) return;
    if (CVirtualView* view = m_ViewRect.GetActiveView()) view->GetPalitra(out);
}

// The buffer starts zeroed, so without an active view all 256 entries of the tag come out zero.
void CFrameViewer::GetPalitra(PalitraTag* palette)
{
    if (!palette) return;
    ColorStruct colours[256] = {};
    GetPalitra(colours);
    for (int i = 0; i < 256; ++i) {
        palette->rgb[i][0] = colours[i].red;
        palette->rgb[i][1] = colours[i].green;
        palette->rgb[i][2] = colours[i].blue;
    }
}

int CFrameViewer::GetHistData(int component, unsigned int* counters, int bytes, int bins, CRect rect)
{
    return m_ViewRect.GetHistDataRect(component, counters, bytes, static_cast<unsigned>(bins), rect);
}

int CFrameViewer::GetHistData(int component, unsigned int* counters, int bytes, int bins, HRGN region)
{
    return m_ViewRect.GetHistDataRgn(component, counters, bytes, static_cast<unsigned>(bins), region);
}

// The grid follows the pointer even when the table is hidden; the returned point is always the
// view rectangle's.
CPoint CFrameViewer::SetPointerPos(CPoint p)
{
    if (m_pValueGrid) m_pValueGrid->GoToCell(p.x, p.y);
    return m_ViewRect.SetPointerPos(p.x, p.y);
}

// With the table shown, the grid's focused cell is the pointer.
CPoint CFrameViewer::GetPointerPos()
{
    if (IsTableShown()) return m_pValueGrid->GetFocusPos();
    return m_ViewRect.GetPointerPos();
}

// The dynamic_cast gives null when the source is not a dialog, so the view then gets no source
// dialog.
void CFrameViewer::SetRectFrame(CPoint a, CPoint b, CWnd* source)
{
    m_ViewRect.SetRectSelection(a.x, a.y, b.x, b.y, dynamic_cast<CDialog*>(source));
}

int CFrameViewer::SetActiveView(int index, int redraw)
{
    return m_ViewRect.SetActiveView(index, redraw);
}

CWnd* CFrameViewer::GetHistWnd()
{
    return MakeHistFrame();
}

// Skipped until the view rectangle's window exists; RDW_UPDATENOW repaints at once instead of
// waiting for WM_PAINT.
void CFrameViewer::RedrawView()
{
    if (m_ViewRect.GetSafeHwnd())
        m_ViewRect.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Ignores its arguments and always reports 0.
int CFrameViewer::GetRespondTable(unsigned char* /*table*/, int /*size*/)
{
    return 0;
}

// --- the layer's file --------------------------------------------------------------------------------

int CFrameViewer::SaveRDP()
{
    // The layer of component 1 of the active view is the one closed; with no view or no layer
    // nothing runs and 0 is returned.
    CVirtualView* view = m_ViewRect.GetActiveView();
    CRDPLayer* layer = view ? view->GetLayer(1) : nullptr;
    if (!layer) return 0;
    // The job takes ownership of the CloseLayerJob, and 1 means the close was started, not that it
    // has finished.
    Run("Close Layer", &CloseLayerWorker, &m_MeterInfo, new CloseLayerJob{layer, m_hWnd});
    return 1;
}

int CFrameViewer::ReplaceRDP(CString file, CString proposedName)
{
    // All views are closed, and the current file's tags handed to CopyTag, before the user is
    // asked for a target, so they stay closed and copied even when the dialog is cancelled.
    if (file.IsEmpty()) return 0;
    const CString source = m_CurrentFile.name;
    m_ViewRect.CloseAll();
    if (!source.IsEmpty() && source != file) CopyTag(file, source);

    // An unset WorkDir leaves the dialog's initial folder to the system.
    const CString workDir = GetStringValue("\\Settings\\General", "WorkDir");
    CInfoFileDialog dialog(FALSE, "rdp", proposedName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kLayerFilter,
                           this);
    if (!workDir.IsEmpty()) dialog.m_ofn.lpstrInitialDir = workDir;
    if (dialog.DoModal() != IDOK) return 0;
    const CString target = dialog.GetPathName();
    // The move replaces the target in one step, so an existing file is never deleted first
    // and stays whole when the move fails.
    if (!::MoveFileEx(file, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        MessageBox(GetErrorMessage(::GetLastError()), "", MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// Windows that are null or not created are skipped without counting as failures, so with none open
// the result is 1; any failed post makes it 0.
int CFrameViewer::PostMessageAllChild(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* windows[] = {m_pColorCorrectionDlg, m_pLogicalCoordsDlg, m_pPaletteDlg, m_pDataInfoDlg,
                       m_pHistFrame};
    int allPosted = 1;
    for (CWnd* wnd : windows) {
        if (!wnd || !wnd->GetSafeHwnd()) continue;
        if (!wnd->PostMessage(message, wParam, lParam)) allPosted = 0;
    }
    return allPosted;
}

// No owner window and MB_SYSTEMMODAL keep the message on top even when the frame cannot own it.
void CFrameViewer::ReportLoadFault(DWORD code)
{
    ::MessageBox(nullptr, FaultName(code), "Viewer", MB_SYSTEMMODAL);
}

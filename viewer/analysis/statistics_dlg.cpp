/*
 * Computes and shows the statistics of a selected region for up to three channel slots.
 * StartRegionStatistics makes a hidden dialog, fills slot 0 from the raster view's request, copies
 * all slots into a heap job and hands it to ::Run with a worker, a done and a stopped callback.
 * The worker counts into the job's own results; the done callback copies them into m_results,
 * fills the fields and shows the dialog, and the stopped callback destroys it. Both callbacks find
 * the dialog through its handle, so a dialog closed meanwhile is skipped. Histogram windows opened
 * from the dialog are kept by handle and destroyed with it.
 */
#include "viewer/analysis/statistics_dlg.h"

#include <cmath>
#include <cstdio>

#include "outside/basecore/cmeter_info.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/dialogs/data_exchange.h"
#include "platform/dialogs/dialog_template.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/region.h"
#include "platform/window/messages.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/stats_grid_resources.h"
#include "viewer/core/raster_view_services.h"

namespace {

// Private message handled in WindowProc: wParam 4 with a window handle in lParam closes one of
// this dialog's histogram windows.
constexpr UINT kDlgMessage = WM_USER + 501;
constexpr COLORREF kArtBackground = RGB(192, 192, 192);

// Channels 3, 4 and 5 give slots 0, 1 and 2 (4 gives 1); every other channel, 0 included, shares
// slot 0.
int SlotOf(int channel)
{
    return channel >= 3 && channel <= 5 ? channel - 3 : 0;
}

CString LoadText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

/// "%g", or nothing for a blank.
CString Format(double v)
{
    // NaN is the only value unequal to itself, so a NaN result leaves the field empty.
    if (v != v) return CString();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void LoadImages(CImageList& list, UINT bitmapId, bool dropFirst)
{
    // A list already created is left as it is, so its images load once. With dropFirst the
    // bitmap's first image is removed, so the list's image 0 is the bitmap's second.
    if (list.IsCreated()) return;
    list.Create(16, 16, ILC_COLOR | ILC_MASK, 4, 1);
    CBitmap bitmap;
    if (bitmap.LoadBitmap(bitmapId)) list.Add(&bitmap, kArtBackground);
    if (dropFirst && list.GetImageCount() > 0) list.Remove(0);
}

/// What the statistics job works on: snapshots of the inputs and its own results, so that
/// the worker never touches the dialog; the dialog gets the results on the user-interface
/// thread, if it still exists then.
struct StatisticsJob {
    // A handle, not a pointer: the callbacks check it with IsWindow before touching the dialog.
    HWND dialog = nullptr;
    CStatisticsDlg::Slot inputs[3];
    RegionStatistics results;
};

void ComputeSlots(const CStatisticsDlg::Slot* inputs, RegionStatistics& results, CMeterInfoBase* meter)
{
    // Unused slots and slots with an invalid type code are skipped, leaving their entries in the
    // job's results as they were.
    for (int s = 0; s < RegionStatistics::kSlots; ++s) {
        const CStatisticsDlg::Slot& slot = inputs[s];
        if (!slot.used || !isValidType(slot.typeCode)) continue;
        const RegionSource source{const_cast<const void* const*>(slot.rows), slot.typeCode, slot.width,
                                  slot.height};
        // The rows were mapped when the layer was shown: the job's watch must know them to
        // fail on a cut once its last band is counted.
        const platform::WatchedView noted = slot.layer ? slot.layer->NoteRead() : platform::WatchedView();
        // noted stays in scope until this slot has been computed.
        ComputeRegionStatistics(source, slot.region, results, s, meter);
    }
}

CStatisticsDlg* LiveDialog(HWND hwnd)
{
    // A destroyed or reused handle gives null here; dynamic_cast also gives null when the window
    // is not a CStatisticsDlg.
    if (!hwnd || !::IsWindow(hwnd)) return nullptr;
    return dynamic_cast<CStatisticsDlg*>(CWnd::FromHandlePermanent(hwnd));
}

void StatisticsWorker(void* arg, CMeterInfo* meter)
{
    auto* job = static_cast<StatisticsJob*>(arg);
    // Runs on the job's thread and reads and writes only the job's snapshot, never the dialog.
    ComputeSlots(job->inputs, job->results, meter);
}

void StatisticsDone(void* arg)
{
    // Owns the record released in StartRegionStatistics, so it is freed whether or not the dialog
    // still exists.
    std::unique_ptr<StatisticsJob> job(static_cast<StatisticsJob*>(arg));
    if (CStatisticsDlg* dlg = LiveDialog(job->dialog)) {
        // The results are copied before display; slot 0 and component 0 are shown first, then the
        // hidden dialog appears.
        dlg->m_results = job->results;
        dlg->ShowResults(0, 0);
        dlg->ShowWindow(SW_SHOWNORMAL);
    }
}

void StatisticsStopped(void* arg)
{
    // A stopped or failed job shows nothing: the hidden dialog goes (it frees itself).
    std::unique_ptr<StatisticsJob> job(static_cast<StatisticsJob*>(arg));
    if (CStatisticsDlg* dlg = LiveDialog(job->dialog)) dlg->DestroyWindow();
}

void ShowRegionStatisticsService(RasterRegionStatisticsRequest& request)
{
    CStatisticsDlg::StartRegionStatistics(request);
}

/// The raster view asks for region statistics through its services.
const bool kServiceInstalled = [] {
    // The lambda runs during static initialization of this file, installing the hook before the
    // raster view can ask.
    GetRasterViewServices().showRegionStatistics = &ShowRegionStatisticsService;
    return true;
}();

}  // namespace

CStatisticsDlg::CStatisticsDlg() : CCollapsibleDlg(*platform::FindDialogTemplate(IDD_STATISTICS)) {}

CStatisticsDlg::~CStatisticsDlg() = default;

BOOL CStatisticsDlg::Create(CWnd* parent)
{
    return CreateStandIn(parent);
}

BOOL CStatisticsDlg::OnInitDialog()
{
    CCollapsibleDlg::OnInitDialog();
    m_histogramButton.SubclassWindow(GetDlgItem(IDC_HISTOGRAM)->GetSafeHwnd());
    m_histogramButton.SetIcon(int(IDI_HISTOGRAM_BUTTON), 0, 16, 16);
    m_complexTab.SubclassWindow(GetDlgItem(IDC_COMPLEX_TAB)->GetSafeHwnd());
    m_channelTab.SubclassWindow(GetDlgItem(IDC_CHANNEL_TAB)->GetSafeHwnd());
    // Both tab rows look like a row of flat buttons.
    for (CTabCtrl* tab : {&m_complexTab, &m_channelTab}) {
        tab->ModifyStyle(0, TCS_BUTTONS | TCS_FLATBUTTONS | TCS_HOTTRACK);
        tab->SetExtendedStyle(TCS_EX_FLATSEPARATORS, TCS_EX_FLATSEPARATORS);
    }
    LoadImages(m_complexImages, IDB_COMPLEX_TABS, false);
    LoadImages(m_channelImages, IDB_CHANNEL_TABS, true);
    m_complexTab.SetImageList(&m_complexImages);
    m_channelTab.SetImageList(&m_channelImages);
    // Four icon-only complex tabs use images 0 to 3; the channel tab gets items only in
    // SetMode(2).
    for (int i = 0; i < 4; ++i) m_complexTab.InsertItem(i, "", i);
    m_complexTab.SetCurSel(0);
    m_channelTab.SetCurSel(0);
    CreateMomentGrid();
    return TRUE;
}

void CStatisticsDlg::CreateMomentGrid()
{
    // A second call keeps the existing grid.
    if (m_pGrid) return;
    m_pGrid = std::make_unique<CGridCtrl>();
    CRect place;
    GetDlgItem(IDC_GRID_PLACE)->GetWindowRect(&place);
    ScreenToClient(&place);
    m_pGrid->Create(place, this, IDC_GRID, WS_CHILD | WS_VISIBLE | WS_BORDER);
    // One header row plus orders 1 to 5; column 0 holds the order, column 1 moments about the
    // origin, column 2 about the mean.
    m_pGrid->SetRowCount(6);
    m_pGrid->SetColumnCount(3);
    m_pGrid->SetFixedRowCount(1);
    m_pGrid->SetFixedColumnCount(1);
    m_pGrid->SetItemText(0, 0, "N");
    m_pGrid->SetItemText(0, 1, LoadText(IDS_ABOUT_ORIGIN));
    m_pGrid->SetItemText(0, 2, LoadText(IDS_ABOUT_MEAN));
    for (int k = 1; k <= 5; ++k) {
        char order[8];
        std::snprintf(order, sizeof order, "%d", k);
        m_pGrid->SetItemText(k, 0, order);
    }
    m_pGrid->AutoSizeColumns();
    m_pGrid->ExpandColumnsToFit();
    m_pGrid->SetEditable(FALSE);
}

void CStatisticsDlg::PlaceGrid()
{
    CWnd* place = GetDlgItem(IDC_GRID_PLACE);
    // Follows the placeholder, which moves when ShiftControls runs, and does nothing before the
    // grid's window exists.
    if (!m_pGrid || !m_pGrid->GetSafeHwnd() || !place) return;
    CRect r;
    place->GetWindowRect(&r);
    ScreenToClient(&r);
    m_pGrid->MoveWindow(&r, TRUE);
}

void CStatisticsDlg::SetMode(int mode)
{
    // Mode 1 hides the channel tab and shifts the controls from the complex tab on by its height;
    // mode 2 adds the red, green and blue tabs; any other mode changes nothing, m_nMode included.
    if (mode == 1) {
        CRect r;
        m_channelTab.GetWindowRect(&r);
        m_channelTab.ShowWindow(SW_HIDE);
        ShiftControls(IDC_COMPLEX_TAB, r.Height());
        m_nMode = 1;
    } else if (mode == 2) {
        const UINT names[] = {IDS_CHANNEL_RED, IDS_CHANNEL_GREEN, IDS_CHANNEL_BLUE};
        for (int i = 0; i < 3; ++i) m_channelTab.InsertItem(i, LoadText(names[i]), i);
        m_nMode = 2;
    }
}

void CStatisticsDlg::SetChannelRegion(int channel, void** rows, int typeCode, HRGN region)
{
    // The 0x7FFFFFFF size makes the clip rectangle (0, 0, INT_MAX, INT_MAX), so only negative
    // coordinates are cut.
    SetChannelRegion(channel, rows, typeCode, region, 0x7FFFFFFF, 0x7FFFFFFF);
}

void CStatisticsDlg::SetChannelRegion(int channel, void** rows, int typeCode, HRGN region, int width,
                                      int height)
{
    // The rows are kept as pointers, but the region becomes the slot's own span copy, so the
    // caller may delete its HRGN afterwards.
    Slot& slot = m_slots[SlotOf(channel)];
    slot.rows = rows;
    slot.typeCode = typeCode;
    slot.width = width;
    slot.height = height;
    slot.region = ::GetRgnSpans(region).ClipToRect(RECT{0, 0, width, height});
    slot.used = true;
}

void CStatisticsDlg::CalcChannel(int slot, CMeterInfoBase* meter)
{
    if (slot < 0 || slot >= 3) return;
    const Slot& s = m_slots[slot];
    if (!isValidType(s.typeCode)) return;
    const RegionSource source{const_cast<const void* const*>(s.rows), s.typeCode, s.width, s.height};
    ComputeRegionStatistics(source, s.region, m_results, slot, meter);
}

void CStatisticsDlg::Calculate(CMeterInfoBase* meter)
{
    // Mode 2 computes all three slots; mode 1 or an unset mode computes slot 0 only.
    if (m_nMode == 2) {
        for (int s = 0; s < 3; ++s) CalcChannel(s, meter);
    } else {
        CalcChannel(0, meter);
    }
}

void CStatisticsDlg::SetField(int id, double value)
{
    SetDlgItemText(id, Format(value));
}

void CStatisticsDlg::ShowResults(int slot, int component)
{
    // A bad slot falls back to 0; the complex tab row is shown only for a complex type, and the
    // component is forced to 0 while that row is folded or the index is outside 0 to 3. For
    // example, slot 1, component 2 reads min[1][2].
    if (slot < 0 || slot >= 3) slot = 0;
    ShowComplexTab(isComplexType(m_slots[slot].typeCode) ? 1 : 0);
    if (!m_bComplexShown || component < 0 || component >= 4) component = 0;
    SetField(IDC_MIN, m_results.min[slot][component]);
    SetField(IDC_MAX, m_results.max[slot][component]);
    if (m_pGrid)
        for (int k = 1; k <= 5; ++k) {
            m_pGrid->SetItemText(k, 1, Format(m_results.originMoments[slot][component][k]));
            m_pGrid->SetItemText(k, 2, Format(m_results.meanMoments[slot][component][k]));
        }
    if (m_pGrid) m_pGrid->Refresh();
    SetField(IDC_KURTOSIS, m_results.kurtosis[slot][component]);
    SetField(IDC_SKEWNESS, m_results.skewness[slot][component]);
}

void CStatisticsDlg::ShowComplexTab(int complex)
{
    // Does nothing when the row is already in the requested state; m_bComplexShown starts at 1, so
    // the first call with 0 folds it away.
    if ((complex != 0) == (m_bComplexShown != 0)) return;
    CRect r;
    m_complexTab.GetWindowRect(&r);
    if (complex) {
        // Controls are shifted up before the tab appears and down after it is hidden; the flag
        // changes last.
        ShiftControls(IDC_MIN_LABEL, -r.Height());
        m_complexTab.ShowWindow(SW_SHOW);
    } else {
        m_complexTab.ShowWindow(SW_HIDE);
        ShiftControls(IDC_MIN_LABEL, r.Height());
    }
    PlaceGrid();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    m_bComplexShown = complex ? 1 : 0;
}

void CStatisticsDlg::OnHistogram()
{
    // Only a histogram source that is a CHistFrame enables the button.
    auto* source = dynamic_cast<CHistFrame*>(m_pHistSource);
    if (!source) return;
    auto* window = new CHistFrame;
    if (!window->Create(this, 1)) {
        delete window;
        return;
    }
    window->SetMainHist(source);
    source->AddSource(window);
    // The new window gets its own region built from slot 0's spans, independent of the dialog's.
    window->m_hRgn = ::CreateRgnFromSpans(m_slots[0].region);
    if (m_nMode == 1) {
        // Mode 1 passes slot 0's range as channel 1; otherwise the three slots go as channels 3 to
        // 5, the numbers SlotOf reads back.
        window->SetChannelRange(m_results.min[0], m_results.max[0], 1);
    } else {
        for (int s = 0; s < 3; ++s) window->SetChannelRange(m_results.min[s], m_results.max[s], s + 3);
    }
    // Kept so that kDlgMessage and WM_DESTROY can close it.
    m_regionWindows.push_back(window->GetSafeHwnd());
    window->ShowWindow(SW_SHOW);
}

void CStatisticsDlg::OnCancel()
{
    // Closing the dialog ends it: it and its region windows go, and the object frees itself.
    DestroyWindow();
}

LRESULT CStatisticsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_HISTOGRAM && HIWORD(wParam) == BN_CLICKED) {
                OnHistogram();
                return 0;
            }
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && header->code == TCN_SELCHANGE &&
                (header->idFrom == UINT(IDC_CHANNEL_TAB) || header->idFrom == UINT(IDC_COMPLEX_TAB))) {
                // With no tab items, as for the channel tab in mode 1, the index falls back to 0.
                const int channel = m_channelTab.GetItemCount() ? m_channelTab.GetCurSel() : 0;
                const int component = m_complexTab.GetItemCount() ? m_complexTab.GetCurSel() : 0;
                ShowResults(channel, component);
                return 0;
            }
            break;
        }
        case WM_SIZE: {
            // The base class handles the resize first, so the placeholder has moved before
            // PlaceGrid reads it.
            const LRESULT result = CCollapsibleDlg::WindowProc(message, wParam, lParam);
            PlaceGrid();
            return result;
        }
        case kDlgMessage:
            if (wParam == 4) {
                // Only windows this dialog opened are closed through it.
                const HWND hwnd = reinterpret_cast<HWND>(lParam);
                // std::erase returns how many handles it removed, so a handle this dialog did not
                // open is ignored; the source forgets the window before it is destroyed.
                if (std::erase(m_regionWindows, hwnd) && ::IsWindow(hwnd)) {
                    if (auto* source = dynamic_cast<CHistFrame*>(m_pHistSource))
                        source->RemoveSource(CWnd::FromHandlePermanent(hwnd));
                    CWnd::FromHandle(hwnd)->DestroyWindow();
                }
            }
            // Every kDlgMessage is answered with 1, whatever its wParam.
            return 1;
        case WM_DESTROY: {
            // The list is emptied before any window is destroyed, so a kDlgMessage sent during
            // that destruction finds nothing to erase; clear makes the moved-from vector surely
            // empty.
            const std::vector<HWND> windows = std::move(m_regionWindows);
            m_regionWindows.clear();
            for (HWND hwnd : windows)
                if (::IsWindow(hwnd)) {
                    if (auto* source = dynamic_cast<CHistFrame*>(m_pHistSource))
                        source->RemoveSource(CWnd::FromHandlePermanent(hwnd));
                    CWnd::FromHandle(hwnd)->DestroyWindow();
                }
            if (m_pGrid && m_pGrid->GetSafeHwnd()) m_pGrid->DestroyWindow();
            break;
        }
        default:
            break;
    }
    return CCollapsibleDlg::WindowProc(message, wParam, lParam);
}

void CStatisticsDlg::StartRegionStatistics(RasterRegionStatisticsRequest& request)
{
    auto* dlg = new CStatisticsDlg;
    if (!dlg->Create(request.parent)) {
        delete dlg;
        // On failure the request's region is still deleted and nulled: the region is taken either
        // way.
        if (request.region) ::DeleteObject(request.region);
        request.region = nullptr;
        return;
    }
    dlg->SetHistSource(request.histogramSource);
    dlg->SetMode(1);
    dlg->SetChannelRegion(0, request.rows, request.typeCode, request.region, request.width, request.height);
    // Copied after SetChannelRegion; these shared pointers travel into the job with the slot
    // copies below.
    dlg->m_slots[0].keepAlive = request.keepAlive;
    dlg->m_slots[0].layer = request.layer;
    // The slot already holds its own spans, so the GDI region can go now.
    if (request.region) ::DeleteObject(request.region);
    request.region = nullptr;

    auto job = std::make_unique<StatisticsJob>();
    job->dialog = dlg->GetSafeHwnd();
    for (int s = 0; s < 3; ++s) job->inputs[s] = dlg->m_slots[s];
    // From here the record belongs to the callbacks, which free it.
    StatisticsJob* record = job.release();
    const CString title = LoadText(IDS_COMPUTING_STATISTICS);
    ::Run(title.c_str(), &StatisticsWorker, record, &StatisticsDone, record, &StatisticsStopped);
}

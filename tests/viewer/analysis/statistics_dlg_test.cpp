/*
 * Tests the statistics dialog, CStatisticsDlg. It covers how its layout folds unused tab rows, the
 * values of a real layer's moments, switching complex components without recomputing, histogram
 * windows opened for a region and closed through the dialog, and the background job that fails
 * when the layer file is cut or rewritten. Each dialog test creates the dialog modeless and feeds
 * it one channel by calling SetMode, SetChannelRegion, Calculate and ShowResults in that order
 * before reading its controls. The last test holds the worker thread through a gate hook, so the
 * file can be changed while its rows are counted.
 */
#include "viewer/analysis/statistics_dlg.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "outside/basecore/data_type.h"
#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/controls/tab_ctrl.h"
#include "platform/gdi/region.h"
#include "platform/window/messages.h"
#include "tests/support/dialog_helpers.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/stats_grid_resources.h"
#include "viewer/core/raster_view_services.h"

namespace {

using tarvenix::test::GrabWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::SaveTestOutput;

CRect ClientRectOf(CWnd& dlg, int id)
{
    // The control's screen rectangle is mapped to the dialog's client coordinates, so positions
    // can be compared before and after the layout changes.
    CRect r;
    dlg.GetDlgItem(id)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    return r;
}

CString Text(CWnd& dlg, int id)
{
    CString s;
    dlg.GetDlgItem(id)->GetWindowText(s);
    return s;
}

/// Picks tab `index` of tab control `id` as a click does.
void PickTab(CWnd& dlg, int id, int index)
{
    auto* tab = static_cast<CTabCtrl*>(dlg.GetDlgItem(id));
    // SetCurSel does not send TCN_SELCHANGE, so the notification a click would raise is sent by
    // hand.
    tab->SetCurSel(index);
    NMHDR header{tab->GetSafeHwnd(), UINT_PTR(id), TCN_SELCHANGE};
    dlg.SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&header));
}

// Builds a table of row pointers into a sample vector, one per `width` samples. The table belongs
// to this object, and each call to Of replaces it. The vector must not grow while the pointers are
// in use.
struct Rows {
    std::vector<const void*> table;
    template <class T>
    void** Of(std::vector<T>& samples, int width)
    {
        table.clear();
        for (size_t at = 0; at < samples.size(); at += size_t(width)) table.push_back(samples.data() + at);
        return const_cast<void**>(table.data());
    }
};

TEST(StatisticsDialog, RealLayerFoldsBothTabRowsAndShowsItsMoments)
{
    auto* dlg = new CStatisticsDlg;
    ASSERT_TRUE(dlg->Create(nullptr));
    const CRect channelTab = ClientRectOf(*dlg, IDC_CHANNEL_TAB);
    const CRect complexTab = ClientRectOf(*dlg, IDC_COMPLEX_TAB);
    const CRect minLabel = ClientRectOf(*dlg, IDC_MIN_LABEL);
    CRect before;
    dlg->GetWindowRect(&before);

    std::vector<float> samples = {1, 2, 3, 4, 5, 100, 100, 100, 100, 100};
    Rows rows;
    // The region covers only the first row, {1..5}, so the row of 100s must not affect any result.
    HRGN region = ::CreateRectRgn(0, 0, 5, 1);
    dlg->SetMode(1);
    dlg->SetChannelRegion(0, rows.Of(samples, 5), 7, region, 5, 2);
    ::DeleteObject(region);
    dlg->Calculate(nullptr);
    dlg->ShowResults(0, 0);
    dlg->ShowWindow(SW_SHOW);
    PumpEvents();

    // Both tab rows are gone and everything from "Min" on moved up by their heights.
    EXPECT_FALSE(dlg->GetDlgItem(IDC_CHANNEL_TAB)->IsWindowVisible());
    EXPECT_FALSE(dlg->GetDlgItem(IDC_COMPLEX_TAB)->IsWindowVisible());
    // Both tab rows are hidden, so the controls from "Min" on and the window's height shrink by
    // their summed heights.
    const int folded = channelTab.Height() + complexTab.Height();
    EXPECT_EQ(ClientRectOf(*dlg, IDC_MIN_LABEL).top, minLabel.top - folded);
    CRect after;
    dlg->GetWindowRect(&after);
    EXPECT_EQ(after.Height(), before.Height() - folded);
    // The grid lies on its placeholder.
    CRect grid;
    dlg->GetDlgItem(IDC_GRID)->GetWindowRect(&grid);
    dlg->ScreenToClient(&grid);
    EXPECT_EQ(grid, ClientRectOf(*dlg, IDC_GRID_PLACE));

    EXPECT_EQ(Text(*dlg, IDC_MIN), CString("1"));
    EXPECT_EQ(Text(*dlg, IDC_MAX), CString("5"));
    // Worked values for 1..5: the mean is 3 and the variance is 2. The fourth central moment is
    // (16+1+0+1+16)/5 = 6.8, so the kurtosis is 6.8/2² − 3 = −1.3.
    EXPECT_EQ(Text(*dlg, IDC_KURTOSIS), CString("-1.3"));
    auto* table = static_cast<CGridCtrl*>(dlg->GetDlgItem(IDC_GRID));
    // The raw moments of 1..5 are the means of the powers: for example, (1+16+81+256+625)/5 =
    // 195.8, and the fifth powers give 4425/5 = 885.
    const char* raw[] = {"3", "11", "45", "195.8", "885"};
    const char* central[] = {"0", "2", "0", "6.8", "0"};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(table->GetItemText(k, 0), CString(std::to_string(k).c_str()));
        EXPECT_EQ(table->GetItemText(k, 1), CString(raw[k - 1]));
        // The central moments of order 3 and 5 are 0 up to rounding.
        if (k != 3 && k != 5) EXPECT_EQ(table->GetItemText(k, 2), CString(central[k - 1]));
    }
    EXPECT_EQ(table->GetItemText(0, 1), CString("About origin"));
    SaveTestOutput(GrabWindow(*dlg), "statistics_dialog_real");

    // Without a histogram source the button opens nothing.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HISTOGRAM, BN_CLICKED), 0);
    // No histogram source was set, so no region window is recorded.
    EXPECT_TRUE(dlg->GetRegionWindows().empty());
    dlg->DestroyWindow();  // frees the dialog
}

TEST(StatisticsDialog, ComplexLayerKeepsItsTabAndSwitchesComponentsWithoutRecomputing)
{
    auto* dlg = new CStatisticsDlg;
    ASSERT_TRUE(dlg->Create(nullptr));
    const CRect minLabel = ClientRectOf(*dlg, IDC_MIN_LABEL);
    // A 2 by 2 layer. Amplitudes are 5, √5, 6 and 1, giving the minimum 1 and maximum 6 checked
    // below.
    std::vector<std::complex<float>> samples = {{3, 4}, {1, -2}, {0, 6}, {-1, 0}};
    Rows rows;
    HRGN region = ::CreateRectRgn(-5, -5, 50, 50);  // reaches past the layer: clipped
    dlg->SetMode(1);
    dlg->SetChannelRegion(0, rows.Of(samples, 2), 9, region, 2, 2);
    ::DeleteObject(region);
    dlg->Calculate(nullptr);
    dlg->ShowResults(0, 0);
    dlg->ShowWindow(SW_SHOW);
    PumpEvents();
    EXPECT_TRUE(dlg->GetDlgItem(IDC_COMPLEX_TAB)->IsWindowVisible());
    for (int id : {IDC_COMPLEX_TAB, IDC_CHANNEL_TAB}) {
        // Both tab rows are rows of flat buttons.
        auto* tab = static_cast<CTabCtrl*>(dlg->GetDlgItem(id));
        const DWORD flat = TCS_BUTTONS | TCS_FLATBUTTONS | TCS_HOTTRACK;
        EXPECT_EQ(tab->GetStyle() & flat, flat) << id;
        EXPECT_EQ(tab->GetExtendedStyle() & TCS_EX_FLATSEPARATORS, TCS_EX_FLATSEPARATORS) << id;
    }
    const CRect channelTab = ClientRectOf(*dlg, IDC_CHANNEL_TAB);
    // Only the channel tab row is folded, so the controls move up by its height alone.
    EXPECT_EQ(ClientRectOf(*dlg, IDC_MIN_LABEL).top, minLabel.top - channelTab.Height());
    EXPECT_EQ(Text(*dlg, IDC_MIN), CString("-1"));  // real part

    // With the rows gone, the values shown after the tab switches must come from results computed
    // once above.
    dlg->m_slots[0].rows = nullptr;  // a recomputation would now find nothing
    PickTab(*dlg, IDC_COMPLEX_TAB, 1);
    EXPECT_EQ(Text(*dlg, IDC_MIN), CString("-2"));  // imaginary part
    EXPECT_EQ(Text(*dlg, IDC_MAX), CString("6"));
    PickTab(*dlg, IDC_COMPLEX_TAB, 2);
    EXPECT_EQ(Text(*dlg, IDC_MAX), CString("6"));  // amplitude
    EXPECT_EQ(Text(*dlg, IDC_MIN), CString("1"));
    SaveTestOutput(GrabWindow(*dlg), "statistics_dialog_complex");
    dlg->DestroyWindow();
}

TEST(StatisticsDialog, RegionHistogramWindowsAreRegisteredAndClosedThroughTheDialog)
{
    // The master histogram frame is the source the dialog hands new region windows to.
    auto* master = new CHistFrame;
    ASSERT_TRUE(master->Create(nullptr, 0));
    auto* dlg = new CStatisticsDlg;
    ASSERT_TRUE(dlg->Create(nullptr));
    std::vector<std::uint8_t> samples = {1, 2, 3, 4};
    Rows rows;
    HRGN region = ::CreateRectRgn(0, 0, 2, 2);
    dlg->SetHistSource(master);
    dlg->SetMode(1);
    dlg->SetChannelRegion(0, rows.Of(samples, 2), 1, region, 2, 2);
    ::DeleteObject(region);
    dlg->Calculate(nullptr);
    dlg->ShowResults(0, 0);

    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HISTOGRAM, BN_CLICKED), 0);
    ASSERT_EQ(dlg->GetRegionWindows().size(), 1u);
    const HWND hwnd = dlg->GetRegionWindows()[0];
    auto* window = dynamic_cast<CHistFrame*>(CWnd::FromHandle(hwnd));
    ASSERT_NE(window, nullptr);
    // The new window points back at its master, and the master lists it among its sources. Its
    // data range 1..4 and its region area of 4 come from the 2 by 2 byte samples.
    EXPECT_EQ(window->m_nKind, 1);
    EXPECT_EQ(window->m_pMaster, master);
    EXPECT_EQ(master->m_sources.size(), 1u);
    EXPECT_EQ(window->Data().Channel(1).dataMin, 1.0);
    EXPECT_EQ(window->Data().Channel(1).dataMax, 4.0);
    EXPECT_EQ(::GetRgnArea(window->m_hRgn), 4);

    // A stranger's window is not closed by the dialog; its own one is.
    EXPECT_EQ(dlg->SendMessage(WM_USER + 501, 4, reinterpret_cast<LPARAM>(master->GetSafeHwnd())), 1);
    EXPECT_TRUE(::IsWindow(master->GetSafeHwnd()));
    dlg->SendMessage(WM_USER + 501, 4, reinterpret_cast<LPARAM>(hwnd));
    PumpEvents();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(master->m_sources.empty());
    dlg->DestroyWindow();
    master->DestroyWindow();
}

}  // namespace

namespace {

// The statistics' job is held at its first progress call (the rows are noted as read), until
// the test lets it go.
std::atomic<int> g_gatesPassed{0};
// The worker that reached the hook first. It is stored so the test can resume it.
std::atomic<CThread*> g_held{nullptr};

void HoldAtTheFirstProgressCall()
{
    // Threads that are not CThread threads pass through untouched. fetch_add lets only the first
    // call through the hook suspend its thread; later calls return at once.
    CThread* self = CThread::GetCurrent();
    if (!self || g_gatesPassed.fetch_add(1) != 0) return;
    g_held = self;
    self->SuspendThread();
}

// The statistics of a selection count rows the viewer mapped when it showed the layer; a file
// another program cut short (by half, or within its last page) before they are counted, or cut
// and grown back, or rewritten in place with its times kept, while they are, fails the job
// naming the file, and no dialog shows numbers from the lost pages or from two versions.
TEST(StatisticsDialog, ACutLayerFailsTheJobNamingTheFileAndShowsNoNumbers)
{
    enum class Change { kHalf, kLastPage, kGrownBack, kRewritten };
    // The first two changes cut the file before the job starts; the last two change it while the
    // job is held at the gate.
    for (const Change change : {Change::kHalf, Change::kLastPage, Change::kGrownBack, Change::kRewritten}) {
        const char* names[] = {"by half", "within the last page", "cut and grown back while counted",
                               "rewritten in place while counted"};
        SCOPED_TRACE(names[int(change)]);
        const bool whileCounted = change == Change::kGrownBack || change == Change::kRewritten;
        tarvenix::test::TempDir dir;
        const std::string file = dir.File("shown.rdp");
        // Writes a 300 by 200 F32 layer where each sample is base + x. A base of 7 for the second
        // file gives the rewrite the same size but different values.
        const auto make = [](const std::string& path, float base) {
            CRDPLayer made;
            ASSERT_NE(made.CreateLayer(path.c_str(), 300, 200, int(DataType::F32)), nullptr);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x) static_cast<float*>(made.GetRows()[y])[x] = base + float(x);
            ASSERT_TRUE(made.CloseLayer());
        };
        make(file, 1.0f);
        // The request keeps this layer alive through keepAlive; the test drops its own reference
        // at the end of each pass.
        auto shown = std::make_shared<CRDPLayer>();
        ASSERT_TRUE(shown->OpenLayer(file.c_str(), kOpenReadOnly));
        const auto size = std::int64_t(std::filesystem::file_size(file));
        if (!whileCounted) {
            // "Within the last page" removes only the final 100 bytes.
            ASSERT_EQ(::truncate(file.c_str(), off_t(change == Change::kHalf ? size / 2 : size - 100)), 0);
        } else {
            g_gatesPassed = 0;
            g_held = nullptr;
            CThread::SetGateHook(HoldAtTheFirstProgressCall);
        }

        RasterRegionStatisticsRequest request;
        request.rows = shown->GetRows();
        request.keepAlive = shown;
        request.layer = shown;
        request.typeCode = int(DataType::F32);
        request.width = 300;
        request.height = 200;
        request.sourcePath = file.c_str();
        request.region = ::CreateRectRgn(0, 0, 300, 200);
        tarvenix::test::Responder().Reset();
        tarvenix::test::Responder().AnswerMessageBox(IDOK);
        CStatisticsDlg::StartRegionStatistics(request);
        if (whileCounted) {
            ASSERT_TRUE(tarvenix::test::PumpUntil([] { return g_held.load() != nullptr; }));
            // The worker is confirmed suspended before the file is changed, so the change falls
            // inside the count.
            ASSERT_TRUE(g_held.load()->WaitUntilHeld(1, 120000));
            tarvenix::test::WaitPastChangeTime(file);
            if (change == Change::kGrownBack) {
                // Cutting to zero and growing back gives the file its old size again, now filled
                // with zeros.
                ASSERT_EQ(::truncate(file.c_str(), 0), 0);
                ASSERT_EQ(::truncate(file.c_str(), off_t(size)), 0);
            } else {
                make(dir.File("other.rdp"), 7.0f);
                tarvenix::test::RewriteKeepingTimes(file,
                                                    tarvenix::test::ReadWholeFile(dir.File("other.rdp")));
            }
            // The hook is removed before the worker resumes, so its later progress calls pass
            // straight through. exchange also clears g_held for the next pass.
            CThread::SetGateHook(nullptr);
            g_held.exchange(nullptr)->ResumeThread();
        }
        // All job threads must have finished before the message boxes are counted.
        ASSERT_TRUE(tarvenix::test::PumpUntil([] { return GetRunningThreadCount() == 0; }));
        PumpEvents();
        const auto& asked = tarvenix::test::Responder().Asked();
        ASSERT_EQ(asked.size(), 1u);
        // A helper that read while the file was short found it cut.
        const std::string told(asked[0].text);
        const bool cutTold = told.find("\"" + file + "\" was cut short") != std::string::npos;
        const bool changedTold =
            told.find("\"" + file + "\" was changed by another program") != std::string::npos;
        // A rewrite keeps the file's size and times, so only "changed" fits. A file cut and grown
        // back may be seen either way. A file cut before the job starts must be reported as cut.
        EXPECT_TRUE(change == Change::kRewritten ? changedTold
                    : whileCounted               ? cutTold || changedTold
                                                 : cutTold)
            << told;
        EXPECT_TRUE(tarvenix::test::TopLevelOf<CStatisticsDlg>().empty())
            << "a dialog shows the statistics of the cut layer";
        shown.reset();
        tarvenix::test::Responder().Reset();
    }
}

}  // namespace

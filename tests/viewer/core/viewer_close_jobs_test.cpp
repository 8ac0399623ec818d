// Closing a viewer while a job it started still runs: the export into a bitmap, region
// statistics, histograms of the layer and of a region, saves of parts, of a single layer
// and of a composite, and the picture's builds and statistics held at a progress call. Nothing may touch the
// freed viewer (the suite runs under the address sanitizer, with leak checks), and every file a job writes is
// whole or absent.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/gdi/region.h"
#include "tests/support/dialog_helpers.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/hist_frame.h"
#include "viewer/analysis/rgb_channels_dlg.h"
#include "viewer/analysis/stats_grid_resources.h"
#include "viewer/analysis/statistics_dlg.h"
#include "viewer/core/view_rect.h"

namespace fs = std::filesystem;
using frame_test::NotifyWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;
using tarvenix::test::TopLevelOf;

namespace {

/// A width x height layer of a ramp, F32 or (complex) C64, written row by row (fast enough
/// for large files).
void MakeLargeLayer(const std::string& path, int width, int height, bool complex = false)
{
    CRDPLayer layer;
    ASSERT_NE(layer.CreateLayer(path.c_str(), width, height, complex ? 9 : 7), nullptr);
    void** rows = layer.GetRows();
    const int parts = complex ? 2 : 1;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<float*>(rows[y]);
        for (int x = 0; x < width * parts; ++x) row[x] = float((x + 3 * y) % 997);
    }
    ASSERT_TRUE(layer.CloseLayer());
}

/// Closes every viewer the jobs opened afterwards (a saved region opens in a new one).
void CloseLeftViewers()
{
    std::vector<HWND> left;
    for (CFrameViewer* viewer : TopLevelOf<CFrameViewer>()) left.push_back(viewer->GetSafeHwnd());
    for (HWND hwnd : left)
        if (::IsWindow(hwnd)) CWnd::FromHandlePermanent(hwnd)->DestroyWindow();
    PumpEvents();
}

class CloseDuringJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        Responder().Reset();
        file = dir.File("large.rdp");
        MakeLargeLayer(file, kSide, kSide);
    }
    void TearDown() override
    {
        ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; })) << "every job ends";
        PumpEvents();
        CloseLeftViewers();
    }

    CFrameViewer* Open(const std::string& path)
    {
        CFrameViewer* frame = frame_test::OpenViewer(path, parent);
        if (frame) hwnd = frame->GetSafeHwnd();
        return frame;
    }
    void Select(CFrameViewer& frame)
    {
        HRGN region = ::CreateRectRgn(10, 20, kSide - 10, kSide - 20);
        frame.GetViewRect()->SetSelection(region);
        ::DeleteObject(region);
    }
    /// The user closes the viewer: nothing is pending, so it goes at once.
    void Close()
    {
        ASSERT_TRUE(::IsWindow(hwnd));
        ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
        EXPECT_FALSE(::IsWindow(hwnd)) << "the viewer closes without waiting for its jobs";
    }

    static constexpr int kSide = 1400;
    TempDir dir;
    NotifyWindow parent;
    std::string file;
    HWND hwnd = nullptr;
};

/// A file a job wrote: absent, or a whole file of `bytes` bytes.
void ExpectWholeOrAbsent(const std::string& path, std::uintmax_t bytes)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    EXPECT_EQ(fs::file_size(path, ec), bytes) << path;
}

}  // namespace

TEST_F(CloseDuringJob, ExportIntoABitmap)
{
    CFrameViewer* frame = Open(file);
    ASSERT_NE(frame, nullptr);
    const std::string bmp = dir.File("picture.bmp");
    Responder().AnswerFile({CString(bmp.c_str())});
    ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_EXPORT_BMP));
    Close();
    ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
    ExpectWholeOrAbsent(bmp, 54 + std::uintmax_t(kSide) * 3 * kSide);
}

TEST_F(CloseDuringJob, RegionStatisticsAndTheRegionsHistogram)
{
    for (bool histogram : {false, true}) {
        SCOPED_TRACE(histogram ? "the region's histogram" : "region statistics");
        CFrameViewer* frame = Open(file);
        ASSERT_NE(frame, nullptr);
        Select(*frame);
        ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_REGION_STATISTICS));
        if (histogram) {
            // The statistics are shown; its Histogram button counts the region in a job.
            ASSERT_TRUE(PumpUntil([] {
                const auto dialogs = TopLevelOf<CStatisticsDlg>();
                return !dialogs.empty() && dialogs.front()->IsWindowVisible();
            }));
            CStatisticsDlg* dlg = TopLevelOf<CStatisticsDlg>().front();
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HISTOGRAM, BN_CLICKED), 0);
        }
        Close();
        ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
        PumpEvents();
        EXPECT_TRUE(TopLevelOf<CStatisticsDlg>().empty()) << "the viewer's dialogs go with it";
    }
}

TEST_F(CloseDuringJob, TheLayersHistogram)
{
    CFrameViewer* frame = Open(file);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_HISTOGRAM));
    Close();
}

TEST_F(CloseDuringJob, SaveRegion)
{
    CFrameViewer* frame = Open(file);
    ASSERT_NE(frame, nullptr);
    Select(*frame);
    const std::string part = dir.File("part.rdp");
    Responder().AnswerFile({CString(part.c_str())});
    ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_SAVE_REGION));
    Close();
    ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
    CRDPLayer saved;
    if (fs::exists(part)) {
        ASSERT_NE(saved.OpenLayer(part.c_str(), kOpenReadOnly), nullptr);
        EXPECT_EQ(saved.Width(), kSide - 20);
        EXPECT_EQ(saved.Height(), kSide - 40);
    }
}

TEST_F(CloseDuringJob, ExportAndSaveRegionOfAComposite)
{
    const std::string channels[3] = {file, dir.File("green.rdp"), dir.File("blue.rdp")};
    fs::copy_file(file, channels[1]);
    fs::copy_file(file, channels[2]);
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save region" : "export");
        CFrameViewer* frame = Open(file);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame_test::ShowComposite(*frame, parent, channels));
        const std::string outputs[3] = {dir.File("r_part.rdp"), dir.File("g_part.rdp"),
                                        dir.File("b_part.rdp")};
        const std::string bmp = dir.File("composite.bmp");
        if (save) {
            Select(*frame);
            Responder().AnswerDialogCommand(IDOK).Doing([&](CWnd& window) {
                auto& dlg = dynamic_cast<CRGBChannelsDlg&>(window);
                for (int slot = 0; slot < 3; ++slot) {
                    Responder().AnswerFile({CString(outputs[slot].c_str())});
                    CInFileCtrl& picker = dlg.m_pickers[slot];
                    CWnd* browse = picker.GetDlgItem(CInFileCtrl::kBrowseId);
                    picker.SendMessage(WM_COMMAND, MAKEWPARAM(CInFileCtrl::kBrowseId, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(browse->GetSafeHwnd()));
                }
            });
            ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_SAVE_REGION));
        } else {
            Responder().AnswerFile({CString(bmp.c_str())});
            ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_EXPORT_BMP));
        }
        Close();
        ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
        if (!save) ExpectWholeOrAbsent(bmp, 54 + std::uintmax_t(kSide) * 3 * kSide);
    }
}

namespace {

// The job a test holds: the first runner thread of the title that passes its second pause
// gate (a progress call of the viewer's meter) waits there until the test resumes it.
std::atomic<const char*> g_holdTitle{nullptr};
std::atomic<int> g_gatesPassed{0};
std::atomic<CThread*> g_held{nullptr};

void HoldAtTheSecondProgressCall()
{
    CThread* self = CThread::GetCurrent();
    const char* title = g_holdTitle.load();
    if (!self || !title || std::strcmp(self->GetTitle(), title) != 0) return;
    if (g_gatesPassed.fetch_add(1) + 1 != 2) return;
    g_held = self;
    self->SuspendThread();
}

/// How a viewer comes to run a job that reports through its meter.
enum class Start { kOpen, kReload, kComposite, kStatistics };

struct HeldJob {
    const char* name;
    Start start;
    const char* title;  // the runner's title of the job
};

void PrintTo(const HeldJob& c, std::ostream* os)
{
    *os << c.name;
}

class CloseWhileHeld : public CloseDuringJob, public ::testing::WithParamInterface<HeldJob> {
protected:
    void TearDown() override
    {
        // A held job goes on, so that no test leaves a thread waiting.
        if (CThread* held = g_held.exchange(nullptr)) held->ResumeThread();
        CThread::SetGateHook(nullptr);
        g_holdTitle = nullptr;
        CloseDuringJob::TearDown();
    }
    void Hold(const char* title)
    {
        g_held = nullptr;
        g_gatesPassed = 0;
        g_holdTitle = title;
        CThread::SetGateHook(HoldAtTheSecondProgressCall);
    }
};

}  // namespace

// The picture of a large layer is built in many steps, each a progress call of the viewer's
// meter. A viewer closed while such a job waits at one goes at once; the job, let go on, ends
// quietly without touching the viewer, its meter or its status bar.
TEST_P(CloseWhileHeld, TheViewerGoesAtOnceAndTheJobEndsWithoutTouchingIt)
{
    const HeldJob& c = GetParam();
    std::string shown = file;
    if (c.start == Start::kReload) {
        shown = dir.File("complex.rdp");
        MakeLargeLayer(shown, kSide, kSide, true);
    }
    CFrameViewer* frame = nullptr;
    if (c.start == Start::kOpen) {
        Hold(c.title);
        ViewResultParam p;
        p.parent = &parent;
        p.notifyId = 1;
        p.fileName = shown.c_str();
        frame = ViewerCreate(&p);
        ASSERT_NE(frame, nullptr);
        hwnd = frame->GetSafeHwnd();
    } else {
        frame = Open(shown);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
        Hold(c.title);
    }
    switch (c.start) {
        case Start::kOpen:
            break;
        case Start::kReload:
            // Another component of a complex layer: the picture is built anew.
            ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_COMPLEX_REAL));
            break;
        case Start::kComposite: {
            const std::string channels[3] = {file, dir.File("green.rdp"), dir.File("blue.rdp")};
            fs::copy_file(file, channels[1]);
            fs::copy_file(file, channels[2]);
            ViewResultParam params[3];
            for (int i = 0; i < 3; ++i) params[i].fileName = channels[i].c_str();
            frame->LoadNewLayer(&params[0], &params[1], &params[2]);
            break;
        }
        case Start::kStatistics: {
            // An edited sample: the statistics the dialog shows are computed first.
            CVirtualView* view = frame->GetViewRect()->GetActiveView();
            ASSERT_TRUE(view->MakeWorkingCopy());
            ASSERT_TRUE(view->GetLayer(1)->SetValue(3, 2, 5000.0));
            ::SendMessage(hwnd, WM_DLGMESSAGE, 8, 0);  // the grid's edit report
            ASSERT_TRUE(tarvenix::test::ClickCommand(*frame, ID_VIEWER_HIST_TRIMMING));
            break;
        }
    }
    ASSERT_TRUE(PumpUntil([] { return g_held.load() != nullptr; }, std::chrono::seconds(120)))
        << "the job never reached its second progress call";
    ASSERT_TRUE(g_held.load()->WaitUntilHeld(1, 120000));

    // The edited layer is not kept: the close asks, and No lets the viewer go.
    if (c.start == Start::kStatistics) Responder().AnswerDialogCommand(IDNO);
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); })) << "the viewer closes while its job waits";

    g_held.exchange(nullptr)->ResumeThread();
    ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
    PumpEvents();
    EXPECT_TRUE(TopLevelOf<CFrameViewer>().empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, CloseWhileHeld,
                         ::testing::Values(HeldJob{"Open", Start::kOpen, "Open Image"},
                                           HeldJob{"ReloadAnotherComponent", Start::kReload, "Open Image"},
                                           HeldJob{"OpenComposite", Start::kComposite, "Open Image"},
                                           HeldJob{"StatisticsOfAnEdit", Start::kStatistics, "Calc Stats"}),
                         [](const ::testing::TestParamInfo<HeldJob>& info) {
                             return std::string(info.param.name);
                         });

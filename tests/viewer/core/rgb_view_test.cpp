/*
 * Tests the three-channel composite view against small raster files that WriteChannel writes into
 * a temporary folder. Each test opens them either through a CViewRect parented to an RgbHost
 * window or directly on a CRGBView of its own, then pumps the message loop until the host has
 * recorded a WM_VIEWER notification. Results are checked through rendered byte buffers, drawn
 * canvas pixels, value text, profile requests caught by swapping the showProfile service, and
 * files written by the rectangle-save job. Teardown waits for every worker thread to end before
 * deleting the folder, because background jobs may still be writing there.
 */
#include "viewer/core/rgb_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/thread_runner.h"
#include "platform/gdi/dc.h"
#include "tests/platform/gdi/canvas.h"
#include "tests/support/layer_files.h"
#include "tests/support/modal_responder.h"
#include "tests/support/recording_meter.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "viewer/core/raster_view.h"
#include "viewer/core/raster_view_cache.h"
#include "viewer/core/raster_view_jobs.h"
#include "viewer/core/raster_view_services.h"
#include "viewer/core/view_rect.h"
#include "viewer/core/view_result_param.h"
#include "viewer/core/viewer_messages.h"

namespace fs = std::filesystem;
using tarvenix::test::GrabWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::SaveTestOutput;

namespace {

// Writes a width×height layer whose sample at (x, y) is value(x, y), one row at a time. The ASSERT
// macros return from this void function, so a failed step stops the write but not the calling
// test.
template <class F>
void WriteChannel(const std::string& path, int width, int height, F value)
{
    CRDPLayer out;
    ASSERT_NE(out.CreateLayer(path.c_str(), width, height, 7), nullptr);
    // One row buffer is refilled for every line instead of holding the whole raster.
    std::vector<double> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[std::size_t(x)] = value(x, y);
        ASSERT_TRUE(out.SetLineFromDouble(y, row.data(), width));
    }
    ASSERT_TRUE(out.CloseLayer());
}

// Parent window that records each WM_VIEWER message as (code from lParam, note argument) in
// arrival order. Tests clear notes before an open and wait for it to become non-empty.
class RgbHost : public CWnd {
public:
    std::vector<std::pair<int, int>> notes;  ///< (code, arg)

protected:
    // Copies m_nArg out of the CViewNotify in wParam and then deletes it, so the note must not be
    // used after this handler. A null wParam is recorded with argument -1.
    LRESULT OnViewer(WPARAM wParam, LPARAM lParam)
    {
        auto* note = reinterpret_cast<CViewNotify*>(wParam);
        notes.emplace_back(int(lParam), note ? note->m_nArg : -1);
        delete note;
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RgbHost, CWnd)
    ON_MESSAGE(WM_VIEWER, OnViewer)
END_MESSAGE_MAP()

class RgbViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name carries the process id so parallel test processes do not share it.
        // remove_all first clears anything left by an earlier run.
        dir = fs::temp_directory_path() / ("rgb_view_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "Viewer", WS_POPUP | WS_VISIBLE, CRect(0, 0, 240, 180), nullptr, 0));
        ASSERT_TRUE(view.Create(&host));
        view.MoveWindow(0, 0, 240, 180);
    }
    void TearDown() override
    {
        // Layers are closed and the view destroyed before the host, so the view never outlives the
        // window it notifies.
        view.CloseAll();
        view.DestroyWindow();
        host.DestroyWindow();
        // Jobs still writing into the folder end first.
        tarvenix::test::PumpUntil([] { return GetRunningThreadCount() == 0; });
        fs::remove_all(dir);
    }
    std::string Path(const char* name) { return (dir / name).string(); }
    /// Opens the three files and waits for the outcome; returns the notification's code.
    int OpenRgb(const std::string& r, const std::string& g, const std::string& b)
    {
        // All three channels get the same stretch settings, with low 0 and high 255.
        ViewResultParam p[3];
        const std::string* files[3] = {&r, &g, &b};
        for (int i = 0; i < 3; ++i) {
            p[i].fileName = files[i]->c_str();
            p[i].stretchMethod = 3;
            p[i].stretchLow = 0.0;
            p[i].stretchHigh = 255.0;
        }
        host.notes.clear();
        // AddRgbLayer only starts the open; the outcome arrives later as a notification.
        // PumpEvents then lets follow-on messages settle. The helper returns -1 when no note came
        // before PumpUntil gave up.
        EXPECT_GE(view.AddRgbLayer(&p[0], &p[1], &p[2], nullptr, nullptr), 0);
        EXPECT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
        PumpEvents();
        return host.notes.empty() ? -1 : host.notes.front().first;
    }
    // Null when the active view is not a composite.
    CRGBView* Rgb() { return dynamic_cast<CRGBView*>(view.GetActiveView()); }

    fs::path dir;
    RgbHost host;
    CViewRect view;
};

// Both backslash and forward-slash folders are stripped, and the names are joined with ", " in
// red, green, blue order.
TEST(RgbViewName, TheCompositeNameDropsEveryKindOfFolder)
{
    EXPECT_EQ(CRGBView::CompositeName("C:\\data\\radar\\r.rdp", "C:\\data\\radar\\g.rdp", "/home/a/b.rdp"),
              CString("r.rdp, g.rdp, b.rdp"));
}

TEST_F(RgbViewTest, TheCompositePutsEachChannelIntoItsByteThroughItsTable)
{
    const int W = 13, H = 9;  // a width that is not a multiple of 4
    // Pixel (2, 3) gets distinct values in each channel so GetValueText can be checked. Green's
    // 7.5 shows that fractional samples are printed as they are.
    WriteChannel(Path("r.rdp"), W, H, [](int x, int y) { return x == 2 && y == 3 ? 12.0 : 10.0 * x; });
    WriteChannel(Path("g.rdp"), W, H, [](int x, int y) { return x == 2 && y == 3 ? 7.5 : 20.0 * y; });
    WriteChannel(Path("b.rdp"), W, H, [](int x, int y) { return x == 2 && y == 3 ? 0.0 : 5.0 * (x + y); });
    ASSERT_EQ(OpenRgb(Path("r.rdp"), Path("g.rdp"), Path("b.rdp")), kViewerShown);
    EXPECT_EQ(host.notes.front().second, 0) << "a first open notifies with code 0";
    CRGBView* rgb = Rgb();
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(view.GetViewKind(), kViewKindRgb);
    EXPECT_EQ(view.GetLayerName(), CString("r.rdp, g.rdp, b.rdp"));
    EXPECT_EQ(rgb->GetValueText(2, 3), CString("(12,7.5,0)"));
    // In this numbering, 3, 4 and 5 are the red, green and blue channels (Channel(3 + i) below,
    // and GetFileName(4) is green). Indices 1 and 2 answer with empty defaults: Min -1, complex
    // mode -1, type 0 and no file name.
    for (const int c : {1, 2}) {
        EXPECT_DOUBLE_EQ(rgb->Min(c), -1.0);
        EXPECT_EQ(rgb->GetComplexMode(c), -1);
        EXPECT_EQ(rgb->GetDataType(c), 0);
        EXPECT_TRUE(rgb->GetFileName(c).IsEmpty());
    }
    EXPECT_EQ(rgb->GetFileName(4), CString(Path("g.rdp").c_str()));

    // 53 bytes per row against 3 × 13 = 39 used, so bytes 39..52 of each row are padding. It is
    // prefilled with 0xEE and must come back untouched (checked at the end).
    const int stride = 3 * 16 + 5;  // padding after each row
    auto render = [&] {
        std::vector<BYTE> out(std::size_t(stride) * H, 0xEE);
        rgb->RenderRGB(0, 0, W, H, stride, 0, 1.0, FALSE, out.data(), nullptr);
        return out;
    };
    const std::vector<BYTE> plain = render();
    for (int i = 0; i < 3; ++i) {
        std::vector<BYTE> levels(std::size_t(W) * H);
        ASSERT_TRUE(
            rgb->Channel(3 + i)->ReadLevels(levels.data(), W, 0, 0, W, H, 1.0, FALSE, 1, FALSE, nullptr));
        // Pixels are stored blue, green, red, so channel i sits at byte 2 - i of its pixel: red at
        // +2, blue at +0. Each byte must equal that channel's own level from ReadLevels.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(plain[std::size_t(y) * stride + 3 * x + (2 - i)], levels[std::size_t(y) * W + x])
                    << "channel " << i << " at " << x << "," << y;
    }
    BYTE invert[256];
    for (int i = 0; i < 256; ++i) invert[i] = BYTE(255 - i);
    // The inverting table is set on index 4, the green channel, so only the middle byte of each
    // pixel should change.
    view.SetCorrectionTable(invert, 4);
    const std::vector<BYTE> corrected = render();
    for (int y = 0; y < H; ++y)
        for (int b = 0; b < stride; ++b) {
            const std::size_t at = std::size_t(y) * stride + b;
            // For example, b = 4 is pixel 1's green byte and must become 255 minus its old value,
            // while b = 3 (pixel 1's blue) and b = 39 (padding) stay as they were.
            if (b < 3 * W && b % 3 == 1)
                ASSERT_EQ(corrected[at], 255 - plain[at]) << b;
            else
                ASSERT_EQ(corrected[at], plain[at]) << "byte " << b << " of row " << y;
        }
    for (int y = 0; y < H; ++y)
        for (int b = 3 * W; b < stride; ++b) ASSERT_EQ(plain[std::size_t(y) * stride + b], 0xEE) << "padding";
}

TEST_F(RgbViewTest, AMissingOrMismatchedChannelFailsAndDrawsNothing)
{
    WriteChannel(Path("r.rdp"), 20, 10, [](int x, int) { return 10.0 * x; });
    WriteChannel(Path("b.rdp"), 20, 10, [](int, int y) { return 20.0 * y; });
    WriteChannel(Path("small.rdp"), 19, 10, [](int, int) { return 1.0; });
    // Two ways green can fail: a file that does not exist, and one a column narrower (19) than red
    // and blue (20).
    for (const char* green : {"missing.rdp", "small.rdp"}) {
        // Straight to a window of our own: the view window drops a failed layer.
        CRGBView rgb;
        ViewResultParam p[3];
        p[0].fileName = Path("r.rdp").c_str();
        p[1].fileName = Path(green).c_str();
        p[2].fileName = Path("b.rdp").c_str();
        host.notes.clear();
        rgb.OpenLayers(7, &host, &p[0], &p[1], &p[2], nullptr, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
        EXPECT_EQ(host.notes.front().first, kViewerFailed) << green;
        // Red opened before green failed and remains open on the view object.
        EXPECT_NE(rgb.Channel(3), nullptr) << "red stays open";
        EXPECT_TRUE(rgb.GetValueText(1, 1).IsEmpty());
        // Output is prefilled with 0xAB, and a failed composite must write no byte of it.
        std::vector<BYTE> out(3 * 20 * 10, 0xAB);
        rgb.RenderRGB(0, 0, 20, 10, 60, 0, 1.0, FALSE, out.data(), nullptr);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xAB; }));
    }
    // Through the view window the failed composite is dropped, so no view remains.
    ASSERT_EQ(OpenRgb(Path("r.rdp"), Path("missing.rdp"), Path("b.rdp")), kViewerFailed);
    EXPECT_EQ(view.GetViewCount(), 0);
}

/// Another program cuts `file` to `size` bytes at the first progress report it hears.
class CuttingMeter : public tarvenix::test::RecordingMeter {
public:
    CuttingMeter(std::string file, std::int64_t size) : m_file(std::move(file)), m_size(size) {}
    void SetPos(double pos) override
    {
        Cut();
        tarvenix::test::RecordingMeter::SetPos(pos);
    }
    void StepIt() override
    {
        Cut();
        tarvenix::test::RecordingMeter::StepIt();
    }

private:
    void Cut()
    {
        // exchange makes the truncate happen only at the first report, even if SetPos and StepIt
        // both arrive or come from several threads. Later reports are only recorded.
        if (!m_cut.exchange(true)) EXPECT_EQ(::truncate(m_file.c_str(), off_t(m_size)), 0);
    }
    const std::string m_file;
    const std::int64_t m_size;
    std::atomic<bool> m_cut{false};
};

// A composite asked for over a shown layer keeps that layer until it is ready. A channel
// found shorter than its samples, or cut while its picture is built, fails the composite:
// its note names the channel and the cut, and the layer shown before stays, alone.
TEST_F(RgbViewTest, AChannelCutShortFailsNamingItAndLeavesTheLayerShownBefore)
{
    WriteChannel(Path("shown.rdp"), 40, 30, [](int x, int y) { return x + y; });
    // A single-band layer is shown first, and the test waits for its shown note, so each composite
    // below opens over a displayed layer.
    ASSERT_GE(view.AddTransformedLayer(Path("shown.rdp").c_str(), 0, 0.0, 0.0, 0, 0, nullptr, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] {
        return std::any_of(host.notes.begin(), host.notes.end(),
                           [](auto n) { return n.first == kViewerShown; });
    }));
    const int side = 512;
    for (const char* name : {"r.rdp", "g.rdp", "b.rdp"})
        WriteChannel(Path(name), side, side, [](int x, int y) { return 1.0 + x * y; });
    // All three channels have the same size and sample count, so one file's size serves as the
    // reference for every cut.
    const std::int64_t whole = std::int64_t(fs::file_size(Path("g.rdp")));
    struct Case {
        const char* name;
        int channel;      // 0 red, 1 green, 2 blue
        bool whileBuilt;  // cut at the build's first report, else before the open
        std::int64_t size;
    };
    // Sizes run from half the file, to 3000 bytes short, to 100 bytes short; the last two leave
    // most samples intact. The build-time cases cut red to one 4096-byte page or to half.
    for (const Case c : {Case{"green copied in part", 1, false, whole / 2},
                         Case{"blue copied up to its last samples", 2, false, whole - 3000},
                         Case{"blue cut inside its statistics", 2, false, whole - 100},
                         Case{"red cut to a page while its picture is built", 0, true, 4096},
                         Case{"red cut by half while its picture is built", 0, true, whole / 2}}) {
        SCOPED_TRACE(c.name);
        std::string files[3] = {Path("r.rdp"), Path("g.rdp"), Path("b.rdp")};
        // The cut channel is a copy of g.rdp named cut.rdp, so the three originals stay whole for
        // the final open.
        files[c.channel] = Path("cut.rdp");
        fs::copy_file(Path("g.rdp"), files[c.channel], fs::copy_options::overwrite_existing);
        // Before-open cases are cut here. Build-time cases instead pass a meter aimed at cut.rdp,
        // which truncates at the first progress report. The meter aimed at none.rdp is never
        // passed to the view.
        if (!c.whileBuilt) ASSERT_EQ(::truncate(files[c.channel].c_str(), off_t(c.size)), 0);
        CuttingMeter meter(c.whileBuilt ? files[c.channel] : Path("none.rdp"), c.size);
        ViewResultParam p[3];
        for (int i = 0; i < 3; ++i) p[i].fileName = files[i].c_str();
        host.notes.clear();
        ASSERT_GE(view.AddRgbLayer(&p[0], &p[1], &p[2], c.whileBuilt ? &meter : nullptr, nullptr), 0);
        // Right after AddRgbLayer returns, the old layer is still the active view.
        EXPECT_EQ(view.GetViewKind(), kViewKindSingleBand)
            << "the layer stays shown while the composite opens";
        ASSERT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
        PumpEvents();
        EXPECT_EQ(host.notes.front().first, kViewerFailed);
        // The argument packs the 1-based channel number shifted left by kViewerFailedChannelShift
        // with the kViewerFailedCut flag. A cut green channel gives 2 << shift | kViewerFailedCut.
        EXPECT_EQ(host.notes.front().second, (c.channel + 1) << kViewerFailedChannelShift | kViewerFailedCut);
        EXPECT_EQ(view.GetViewCount(), 1);
        EXPECT_EQ(view.GetViewKind(), kViewKindSingleBand);
        // The original file is still the view's only layer.
        EXPECT_EQ(view.GetFileName(1), CString(Path("shown.rdp").c_str()));
    }
    // Whole files: the composite takes the layer's place.
    ASSERT_EQ(OpenRgb(Path("r.rdp"), Path("g.rdp"), Path("b.rdp")), kViewerShown);
    // The composite replaces the single-band layer rather than being added beside it, so the count
    // stays 1.
    EXPECT_EQ(view.GetViewCount(), 1);
    EXPECT_EQ(view.GetViewKind(), kViewKindRgb);
}

// A channel whose display cache turns out damaged when a draw first reads it shows nothing
// of the picture; the channel's cache is built again, byte for byte, and the next draw
// shows the picture as before. A render meeting the damage fails with a message.
TEST_F(RgbViewTest, ADamagedChannelCacheIsBuiltAgainByTheDraw)
{
    const int W = 300, H = 200;
    WriteChannel(Path("r.rdp"), W, H, [](int x, int) { return 0.8 * x; });
    WriteChannel(Path("g.rdp"), W, H, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    WriteChannel(Path("b.rdp"), W, H, [](int, int y) { return 1.2 * y; });
    const COLORREF background = RGB(1, 2, 3);
    // Every canvas starts filled with RGB(1, 2, 3), which is the 0x010203 pixel that blank
    // compares against.
    auto draw = [&](CRGBView& rgb, double zoom) {
        tarvenix::test::Canvas canvas(W, H, background);
        rgb.SetZoom(zoom, 0);
        rgb.DrawEx(CDC::FromHandle(canvas.dc()), 0, 0, W, H, zoom, FALSE, nullptr, nullptr);
        return canvas.Pixels();
    };
    auto open = [&](CRGBView& rgb) {
        ViewResultParam p[3];
        const char* files[3] = {"r.rdp", "g.rdp", "b.rdp"};
        for (int i = 0; i < 3; ++i) {
            p[i].fileName = Path(files[i]).c_str();
            p[i].stretchMethod = 3;
            p[i].stretchHigh = 255.0;
        }
        host.notes.clear();
        rgb.OpenLayers(7, &host, &p[0], &p[1], &p[2], nullptr, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
        // SetShown is set only after the open has been notified.
        rgb.SetShown(TRUE);
        return host.notes.empty() ? -1 : host.notes.front().first;
    };
    std::vector<std::uint32_t> shown[2];
    std::string cache, built;
    {
        CRGBView rgb;
        ASSERT_EQ(open(rgb), kViewerShown);
        shown[0] = draw(rgb, 1.0);
        shown[1] = draw(rgb, 2.0);
        cache = rgb.Channel(4)->GetCacheFileName().str();
    }
    ASSERT_FALSE(cache.empty());
    built = tarvenix::test::ReadWholeFile(cache);
    // The file must be the full size computed for a 300×200 raster before it is used as the
    // reference copy.
    ASSERT_EQ(std::int64_t(built.size()), RasterCacheFileBytes(W, H));
    const std::vector<std::uint32_t> blank(std::size_t(W) * H, 0x010203);
    ASSERT_NE(shown[0], blank);

    struct Case {
        const char* name;
        std::int64_t at;
        double zoomReadingIt;
    };
    // One damaged byte sits 5000 bytes past the header and is read by a 1.0 zoom draw. The other
    // is the last byte before the tile sums and is read at zoom 2.0.
    const Case cases[] = {
        {"a byte of the first tile", kCacheHeaderBytes + 5000, 1.0},
        {"a byte of the last tile", RasterCacheTileSumsOffset(W, H) - 1, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = built;
        // XOR with 0x5A flips four bits, so the byte always differs from the built one.
        damaged[std::size_t(c.at)] ^= 0x5A;
        tarvenix::test::WriteWholeFile(cache, damaged);
        CRGBView rgb;
        ASSERT_EQ(open(rgb), kViewerShown);
        // The first draw after the damage must leave every canvas pixel at the background colour.
        EXPECT_TRUE(draw(rgb, c.zoomReadingIt) == blank) << "nothing of the damaged cache is shown";
        EXPECT_TRUE(rgb.IsBusy()) << "the channel is being built again";
        host.notes.clear();
        ASSERT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
        EXPECT_EQ(host.notes.front(), std::make_pair(int(kViewerShown), 15)) << "drawn again at its zoom";
        // The rebuild must finish on its worker before the file is compared with the original
        // bytes.
        EXPECT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
        EXPECT_TRUE(draw(rgb, 1.0) == shown[0]) << "drawn as before";
        EXPECT_TRUE(draw(rgb, 2.0) == shown[1]) << "drawn as before";
        EXPECT_TRUE(tarvenix::test::ReadWholeFile(cache) == built) << "built again as it was";
    }

    // A render on a worker cannot build again: it fails with the message.
    std::string damaged = built;
    damaged[std::size_t(kCacheHeaderBytes + 5000)] ^= 0x5A;
    tarvenix::test::WriteWholeFile(cache, damaged);
    CRGBView rgb;
    ASSERT_EQ(open(rgb), kViewerShown);
    std::vector<BYTE> out(std::size_t(3 * W) * H);
    CString message;
    // RenderRGB throws a CRDPExcept pointer, which is caught and released with Delete. If nothing
    // is thrown, message stays empty and the check below fails.
    try {
        rgb.RenderRGB(0, 0, W, H, 3 * W, 0, 1.0, FALSE, out.data(), nullptr);
    } catch (CRDPExcept* e) {
        message = e->GetMessage();
        e->Delete();
    }
    EXPECT_EQ(
        message,
        CString("The picture's display cache is damaged; it is built again when the picture is shown."));
}

TEST_F(RgbViewTest, ScreenshotOfASyntheticComposite)
{
    const int N = 200;
    WriteChannel(Path("r.rdp"), N, N,
                 [](int x, int y) { return 255.0 * (0.5 + 0.5 * std::sin(x * 0.05 + y * 0.02)); });
    WriteChannel(Path("g.rdp"), N, N,
                 [&](int x, int y) { return std::hypot(x - 100.0, y - 80.0) < 50 ? 230.0 : 40.0; });
    WriteChannel(Path("b.rdp"), N, N, [](int, int y) { return 255.0 * y / 200.0; });
    ASSERT_EQ(OpenRgb(Path("r.rdp"), Path("g.rdp"), Path("b.rdp")), kViewerShown);
    view.Invalidate();
    view.UpdateWindow();
    // copy() gives the image its own pixel data, separate from the grabbed window buffer.
    const QImage shot = GrabWindow(view).copy();
    SaveTestOutput(shot, "rgb_view_composite");
    std::vector<BYTE> out(std::size_t(3 * 4) * 1);
    // Renders the single pixel at (100, 80) into a 12-byte row; only its first three bytes, blue,
    // green, red, are used.
    Rgb()->RenderRGB(100, 80, 1, 1, 12, 0, 1.0, FALSE, out.data(), nullptr);
    // qRgb takes red, green, blue, so the blue-first bytes are reversed, and the mask drops alpha
    // from the screenshot pixel.
    EXPECT_EQ(shot.pixel(100, 80) & 0xFFFFFF, qRgb(out[2], out[1], out[0]) & 0xFFFFFFu)
        << "the window shows the composite's bytes";
}

TEST_F(RgbViewTest, AProfileShowsTheThreeChannelsInTheirColours)
{
    const int W = 6, H = 4;
    WriteChannel(Path("r.rdp"), W, H, [](int x, int y) { return x + 10.0 * y; });
    WriteChannel(Path("g.rdp"), W, H, [](int x, int y) { return 2.0 * x + y; });
    WriteChannel(Path("b.rdp"), W, H, [](int x, int y) { return 100.0 - x - y; });
    ASSERT_EQ(OpenRgb(Path("r.rdp"), Path("g.rdp"), Path("b.rdp")), kViewerShown);
    // Static so the capture-free lambda below can store the request it is handed.
    static RasterProfileRequest shown;
    const auto saved = GetRasterViewServices().showProfile;
    GetRasterViewServices().showProfile = [](const RasterProfileRequest& r) -> BOOL {
        shown = r;
        return TRUE;
    };
    Rgb()->ShowProfile(2, 4, &host, nullptr);  // column 4
    // The saved hook is put back straight after the call, before any check can end the test.
    GetRasterViewServices().showProfile = saved;
    EXPECT_EQ(shown.caption, CString("Profile along Y axis with X= 4"));
    EXPECT_TRUE(shown.values.empty());
    ASSERT_EQ(shown.more.size(), 3u);
    // COLORREF holds blue in its high byte, so 0x0000FF is red and 0xFF0000 is blue.
    const COLORREF colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(shown.more[std::size_t(c)].colour, colours[c]);
        ASSERT_EQ(shown.more[std::size_t(c)].values.size(), std::size_t(H));
    }
    // Red is x + 10y at x = 4: 4, 14, 24, 34 down the four rows. Green 2x + y gives 8..11, and
    // blue 100 - x - y gives 96..93.
    EXPECT_EQ(shown.more[0].values, (std::vector<double>{4, 14, 24, 34}));
    EXPECT_EQ(shown.more[1].values, (std::vector<double>{8, 9, 10, 11}));
    EXPECT_EQ(shown.more[2].values, (std::vector<double>{96, 95, 94, 93}));
}

TEST_F(RgbViewTest, SavingARectangleWritesEachChannelsPartAndSkipsOnlyTheOneThatCannotBeMade)
{
    const int W = 9, H = 7;
    WriteChannel(Path("r.rdp"), W, H, [](int x, int y) { return x + 10.0 * y; });
    WriteChannel(Path("g.rdp"), W, H, [](int x, int y) { return 3.0 * x - y; });
    WriteChannel(Path("b.rdp"), W, H, [](int x, int y) { return 50.0 + x * y; });
    const char* sources[3] = {"r.rdp", "g.rdp", "b.rdp"};
    auto* record = new RgbSaveRecord;
    // The save orders the corners, so {6, 5, 2, 1} covers columns 2..6 and rows 1..5, which makes
    // a 5×5 part.
    record->rect = RECT{6, 5, 2, 1};  // corners either way round: columns 2..6, rows 1..5
    for (int i = 0; i < 3; ++i) record->source[i] = Path(sources[i]).c_str();
    record->destination[0] = Path("out_r.rdp").c_str();
    // A destination in a folder that does not exist makes green's file impossible to create. The
    // responder answers the single error box with IDOK, and red and blue are still written.
    record->destination[1] = Path("no_such_folder/out_g.rdp").c_str();
    record->destination[2] = Path("out_b.rdp").c_str();
    auto& responder = tarvenix::test::Responder();
    responder.AnswerMessageBox(IDOK);
    SaveRgbRectJob(record, nullptr);
    ASSERT_EQ(responder.Asked().size(), 1u);
    EXPECT_EQ(responder.Asked()[0].text, CString("Error creating file !"));
    for (int i : {0, 2}) {
        int w = 0, h = 0;
        const std::vector<double> part =
            tarvenix::test::ReadLayer(Path(i == 0 ? "out_r.rdp" : "out_b.rdp"), &w, &h);
        int sw = 0, sh = 0;
        const std::vector<double> source = tarvenix::test::ReadLayer(Path(sources[i]), &sw, &sh);
        ASSERT_EQ(w, 5);
        ASSERT_EQ(h, 5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(part[std::size_t(y * w + x)], source[std::size_t((y + 1) * sw + x + 2)]) << i;
    }
}

TEST_F(RgbViewTest, AFailedRectangleSaveReplacesNoEarlierFile)
{
    WriteChannel(Path("r.rdp"), 8, 8, [](int x, int) { return double(x); });
    WriteChannel(Path("old.rdp"), 3, 3, [](int, int) { return 42.0; });
    auto* record = new RgbSaveRecord;
    // A 3×3 rectangle with the same size as old.rdp, so a successful save would overwrite its
    // samples.
    record->rect = RECT{0, 0, 3, 3};
    record->source[0] = Path("r.rdp").c_str();
    record->source[1] = Path("missing.rdp").c_str();  // the job fails on the second channel
    record->source[2] = Path("r.rdp").c_str();
    record->destination[0] = Path("old.rdp").c_str();
    record->destination[1] = Path("g_out.rdp").c_str();
    record->destination[2] = Path("b_out.rdp").c_str();
    bool failed = false;
    try {
        SaveRgbRectJob(record, nullptr);
    } catch (CRDPExcept* e) {
        failed = true;
        e->Delete();
    }
    EXPECT_TRUE(failed);
    int w = 0, h = 0;
    // Red's destination was written before the second channel failed, yet the earlier old.rdp must
    // still hold its nine 42s.
    const std::vector<double> kept = tarvenix::test::ReadLayer(Path("old.rdp"), &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(kept, std::vector<double>(9, 42.0));
    EXPECT_FALSE(fs::exists(Path("g_out.rdp")));
    EXPECT_FALSE(fs::exists(Path("b_out.rdp")));
    // Every file left in the folder ends in .rdp, so the failed job left no temporary file behind.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension(), ".rdp") << "no temporary is left: " << entry.path();
}

}  // namespace

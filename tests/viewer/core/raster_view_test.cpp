/*
 * Exercises CRasterView, its display cache, its save jobs and its drawing against layer files
 * written to temporary folders. A NotifyWindow stands in for the view window and collects the
 * WM_VIEWER reports the view posts. Opening a file either starts a job that builds a tile pyramid
 * and writes it to a cache file, or takes a current cache at once. The helpers therefore wait
 * first for the shown or failed report and then for every worker thread to end, because the cache
 * is written after the report. The test groups cover read-out and profiles, display ranges and
 * palettes on a caller's buffer, cache reuse, rebuilding and placement, files without statistics
 * or with colour-map tags, region and rectangle saves, and drawing compared with a reference
 * pyramid.
 */
#include "viewer/core/raster_view.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "outside/basecore/coord_law_data.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/file_helpers.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/settings.h"
#include "outside/basecore/tags.h"
#include "outside/huebook/color_map.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "tests/outside/basecore/layer_test_support.h"
#include "tests/platform/gdi/canvas.h"
#include "tests/support/modal_responder.h"
#include "tests/support/recording_meter.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/core/pyramid_reference.h"
#include "tests/viewer/core/temp_dir_setting.h"
#include "viewer/core/raster_view_cache.h"
#include "viewer/core/raster_view_jobs.h"
#include "viewer/core/raster_view_services.h"
#include "viewer/core/tile_pyramid.h"
#include "outside/basecore/thread_runner.h"
#include "viewer/core/viewer_temp_size.h"

namespace fs = std::filesystem;
using tarvenix::test::Canvas;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::RecordingMeter;
using tarvenix::test::TempDir;

namespace {

/// The view window stand-in: counts the notifications a view sends and frees their records.
class NotifyWindow : public CWnd {
public:
    NotifyWindow()
    {
        // A real window is needed so that the reports the view posts have a target. A failed
        // creation is recorded but does not stop the test.
        EXPECT_TRUE(
            CreateEx(0, nullptr, "raster view test", WS_OVERLAPPEDWINDOW, CRect(0, 0, 120, 80), nullptr, 0));
    }
    ~NotifyWindow() override
    {
        PumpEvents();  // reports still queued are taken (and their records freed) first
        DestroyWindow();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // wParam carries a heap CViewNotify record and lParam the report code. The window deletes
        // each record it takes, and a null record is logged with argument 0, so codes and args
        // stay the same length.
        if (message == WM_VIEWER) {
            auto* record = reinterpret_cast<CViewNotify*>(wParam);
            codes.push_back(int(lParam));
            args.push_back(record ? record->m_nArg : 0);
            delete record;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int Count(int code) const { return int(std::count(codes.begin(), codes.end(), code)); }
    /// Waits until the view reports its picture ready (2) or failed (3); returns the code.
    int WaitForResult()
    {
        // Results are counted before waiting, so only a report that arrives after this call ends
        // the wait.
        const size_t before = Results();
        PumpUntil([&] { return Results() > before; });
        // A build writes its cache file after it reported; tests look at files after that.
        PumpUntil([] { return GetRunningThreadCount() == 0; });
        // The scan runs from the newest code back, so the latest shown or failed report wins. It
        // returns 0 only when no such report was ever recorded.
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            if (*it == kViewerShown || *it == kViewerFailed) return *it;
        return 0;
    }
    size_t Results() const { return size_t(Count(kViewerShown) + Count(kViewerFailed)); }
    std::vector<int> codes;
    std::vector<int> args;  ///< the records' arguments, beside the codes
};

/// Writes a one-layer file of `type` from doubles (pairs for complex types); closing it
/// computes its statistics.
void WriteLayer(const std::string& path, int width, int height, int type,
                const std::function<std::pair<double, double>(int, int)>& value)
{
    CRDPLayer out;
    ASSERT_NE(out.CreateLayer(path.c_str(), width, height, type), nullptr);
    // Complex types take two doubles per sample, real then imaginary, in one row. For example, a
    // complex row of width 3 holds re0, im0, re1, im1, re2, im2, while SetLineFromDouble is still
    // given the width of 3.
    const int parts = isComplexType(type) ? 2 : 1;
    std::vector<double> row(static_cast<size_t>(width) * parts);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto [re, im] = value(x, y);
            row[size_t(x) * parts] = re;
            if (parts == 2) row[size_t(x) * parts + 1] = im;
        }
        ASSERT_TRUE(out.SetLineFromDouble(y, row.data(), width));
    }
    ASSERT_TRUE(out.CloseLayer());
}

void WriteRamp(const std::string& path, int width, int height, double offset = 0.0)
{
    WriteLayer(path, width, height, 7, [&](int x, int y) {
        // The value grows with x and y but has a sine wave in x. Neighbouring columns therefore
        // differ in a way that is not linear, and a mirrored copy looks different. At x 0, y 0 the
        // value is just the offset.
        return std::pair{offset + std::sin(x * 0.05) * 40 + y * 0.5 + x * 0.25, 0.0};
    });
}

std::string Text(double v)
{
    char b[64];
    // %g keeps six significant digits and switches to exponent form for large values, so 3.5e9
    // prints as 3.5e+09 and 2.5 as 2.5. The view's value text is compared against this format.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

/// Opens `path` in `view` and waits for its report.
int OpenAndWait(CRasterView& view, NotifyWindow& wnd, const std::string& path, int mode = 0, int method = 1,
                double low = 0.0, double high = 0.0, CMeterInfoBase* meter = nullptr)
{
    PumpEvents();  // earlier reports must not count for this one
    // -1 tells a refused Open apart from 0 (no report) and from the report codes. Note that Open
    // takes mode, low, high and then method, while this helper takes method before low and high.
    if (!view.Open(0, &wnd, path.c_str(), mode, low, high, method, 0, meter, nullptr)) return -1;
    return wnd.WaitForResult();
}

/// Opens `view` on `path`, waits until it shows and its job (if any) has ended, and tells
/// whether the open built the pyramid (its job reported progress) instead of taking a cache.
/// A job on a small layer may be over before the next statement, so whether it is still
/// running says nothing.
bool OpenBuilds(CRasterView& view, NotifyWindow& wnd, const std::string& path, int method = 1,
                double low = 0.0, double high = 0.0)
{
    // A build reports progress to its meter, while a reused cache shows without touching it. That
    // is why any report or text means a build happened.
    RecordingMeter meter;
    EXPECT_EQ(OpenAndWait(view, wnd, path, 0, method, low, high, &meter), kViewerShown);
    EXPECT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
    return meter.Reports() > 0 || !meter.Texts().empty();
}

/// A folder nobody can create files in, root included (the immutable flag where the file
/// system has it); Writable() tells whether that worked.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& folder) : m_folder(folder)
    {
        ::chmod(folder.c_str(), 0555);
        // Mode bits alone do not stop root, so the immutable flag is set too where the file system
        // and the process's rights allow it.
        SetImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        // The flag is cleared first because an immutable folder refuses chmod as well.
        SetImmutable(false);
        ::chmod(m_folder.c_str(), 0755);
    }
    bool Writable() const
    {
        // The probe tries to create a file in the folder. If that succeeds it is removed at once,
        // and the folder counts as writable.
        const fs::path probe = m_folder / "probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }

private:
    void SetImmutable(bool on)
    {
        // Setting the flag is best effort: a folder that cannot be opened, or a file system
        // without these flags, leaves it unchanged, and Writable() then reports that.
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    fs::path m_folder;
};

std::vector<BYTE> ColorMapRecord(std::uint32_t format, std::uint32_t count)
{
    // The record has a 48-byte head followed by 20 bytes per entry. The head holds the total size
    // at 0, the head size at 4, the format at 8, the count at 12, and lo 0 and hi 1 as doubles at
    // 16 and 24. For a count of 3 this gives 108 bytes.
    std::vector<BYTE> r(48 + 20 * size_t(count), 0);
    const std::uint32_t total = std::uint32_t(r.size()), head = 48;
    std::memcpy(r.data(), &total, 4);
    std::memcpy(r.data() + 4, &head, 4);
    std::memcpy(r.data() + 8, &format, 4);
    std::memcpy(r.data() + 12, &count, 4);
    const double lo = 0, hi = 1;
    std::memcpy(r.data() + 16, &lo, 8);
    std::memcpy(r.data() + 24, &hi, 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entry values are spread evenly from 0 to 1, so a count of 3 gives 0, 0.5 and 1. A single
        // entry gets 0, which avoids dividing by count - 1 = 0. The first colour is blue, the rest
        // red, and the last 8 bytes of each entry stay zero.
        const double v = count > 1 ? double(i) / (count - 1) : 0.0;
        const COLORREF c = i ? RGB(255, 0, 0) : RGB(0, 0, 255);
        std::memcpy(r.data() + 48 + 20 * i, &v, 8);
        std::memcpy(r.data() + 48 + 20 * i + 8, &c, 4);
    }
    return r;
}

QImage ToImage(const Canvas& c)
{
    // The copy into a QImage lets pictures be compared with == and saved as test output.
    QImage image(c.width(), c.height(), QImage::Format_RGB32);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const COLORREF p = c.At(x, y);
            image.setPixel(x, y, qRgb(GetRValue(p), GetGValue(p), GetBValue(p)));
        }
    return image;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Read-out and profiles

struct ValueCase {
    int type;
    // Sample (0, 0) carries these values; every other sample is (1, 1).
    double re, im;  // sample (0, 0); imaginary part for complex types only
};

TEST(RasterView, ValueTextAndProfilesShowEveryTypeInEveryMode)
{
    // Unsigned complex parts above the signed range must stay positive in both read-outs.
    const ValueCase cases[] = {
        {1, 200, 0},        {2, -7, 0},    {3, 60000, 0},  {4, -300, 0},    {5, 3.5e9, 0},  {6, -70000, 0},
        {7, 2.5, 0},        {8, -1.25, 0}, {9, 3, -4},     {10, -1.5, 2},   {11, 200, 100}, {12, -3, 4},
        {13, 40000, 30000}, {14, 3, -4},   {15, 3e9, 4e9}, {16, -70000, 5},
    };
    // The stub lambda has no captures, so it reports through these statics.
    static std::vector<double> profile;
    static std::vector<CPointT<double>> points;
    // The seam as it was comes back for the tests after this one, whatever fails.
    struct KeepSeam {
        decltype(RasterViewServices::showProfile) saved = GetRasterViewServices().showProfile;
        ~KeepSeam() { GetRasterViewServices().showProfile = saved; }
    } keepSeam;
    GetRasterViewServices().showProfile = [](const RasterProfileRequest& r) -> BOOL {
        profile = r.values;
        points = r.points;
        return TRUE;
    };
    TempDir dir;
    NotifyWindow wnd;
    for (const ValueCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const std::string path = dir.File("v" + std::to_string(c.type) + ".rdp");
        WriteLayer(path, 2, 2, c.type, [&](int x, int y) {
            return x == 0 && y == 0 ? std::pair{c.re, c.im} : std::pair{1.0, 1.0};
        });
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
        const bool complex = isComplexType(c.type);
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            // Redisplay switches the complex mode. If it started a job, its report is awaited.
            // Otherwise a cache was reused and its report is already queued, so pumping takes it
            // before the next WaitForResult counts results.
            if (mode > 0) {
                ASSERT_TRUE(view.Redisplay(nullptr, nullptr, mode, 0, 0, 1));
                if (view.IsBusy())
                    ASSERT_EQ(wnd.WaitForResult(), kViewerShown);
                else
                    PumpEvents();  // the report of a reused cache is already queued
            }
            // Real types show their value whatever the mode. Complex ones show the amplitude,
            // phase, real part or imaginary part for modes 0 to 3. For case {9, 3, -4} that gives
            // 5, atan2(-4, 3) of about -0.927, 3 and -4.
            const double expected = !complex    ? c.re
                                    : mode == 0 ? std::hypot(c.re, c.im)
                                    : mode == 1 ? std::atan2(c.im, c.re)
                                    : mode == 2 ? c.re
                                                : c.im;
            // A real layer reports mode 0 even after modes 1 to 3 were asked for.
            EXPECT_EQ(view.GetComplexMode(1), complex ? mode : 0);
            EXPECT_EQ(view.GetValueText(0, 0).str(), Text(expected));
            profile.clear();
            view.ShowProfile(1, 0, nullptr, nullptr);
            // On a 2 x 2 layer the profile holds two values, and its first one is sample (0, 0),
            // read the same way as the value text.
            ASSERT_EQ(profile.size(), 2u);
            EXPECT_EQ(Text(profile[0]), Text(expected));
        }
        // Coordinates one step outside the 2 x 2 layer on each side read as 0.
        for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}})
            EXPECT_EQ(view.GetValueText(x, y).str(), "0");
    }
    // A profile with a coordinate law gets one logical point per value, along the column here.
    CCoordLawData law;
    // SetDataManual returns 1 when the law is set. The second profile point is then expected at
    // logical coordinates (20, 50).
    ASSERT_EQ(law.SetDataManual(2, 2, 10, 20, 100, 50), 1);
    CRasterView view;
    ASSERT_EQ(OpenAndWait(view, wnd, dir.File("v4.rdp")), kViewerShown);
    view.ShowProfile(2, 1, nullptr, &law);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[1].x, 20);
    EXPECT_DOUBLE_EQ(points[1].y, 50);
    // The seam is restored here on the normal path; KeepSeam covers an early exit.
    GetRasterViewServices().showProfile = keepSeam.saved;
}

TEST(RasterView, PhaseStatisticsMissingFromAFileAreComputedAndRealLayersShowOnlyMode0)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string real = dir.File("real.rdp");
    WriteLayer(real, 4, 4, 4, [](int x, int y) { return std::pair{double(x * y), 0.0}; });
    CRasterView realView;
    // The real layer is opened with mode 1 but still shows mode 0.
    ASSERT_EQ(OpenAndWait(realView, wnd, real, 1), kViewerShown);
    EXPECT_EQ(realView.GetComplexMode(1), 0);

    // A complex file whose phase block is not there: the block key is renamed in place.
    const std::string complex = dir.File("cplx.rdp");
    // re = x and im = y give phases from 0 along y 0 to pi / 2 along x 0, with atan2(0, 0) = 0 at
    // the origin.
    WriteLayer(complex, 4, 4, 14, [](int x, int y) { return std::pair{double(x), double(y)}; });
    layertest::Bytes bytes = layertest::ReadFile(complex);
    bool renamed = false;
    // The walk follows the tag chain: the first tag's offset is at byte 16, and each tag holds its
    // id at its start and the next tag's offset 8 bytes on. It stops at offset 0 or when fewer
    // than 12 bytes remain. Changing only the id hides the phase block without changing the file's
    // size.
    for (size_t at = size_t(layertest::Get32(bytes, 16)); at && at + 12 <= bytes.size();
         at = size_t(layertest::Get32(bytes, at + 8))) {
        if (layertest::Get32(bytes, at) == TAG_PHASE_STATISTICS) {
            layertest::Put32(bytes, at, 9999);
            renamed = true;
            break;
        }
    }
    ASSERT_TRUE(renamed);
    layertest::WriteFile(complex, bytes);
    // Phases run from 0 (real samples) to pi / 2 (imaginary ones), whichever way the view
    // comes to the phase.
    CRasterView phaseless;
    ASSERT_EQ(OpenAndWait(phaseless, wnd, complex, 1), kViewerShown);
    EXPECT_EQ(phaseless.GetComplexMode(1), 1);
    EXPECT_NEAR(phaseless.Min(1), 0.0, 1e-9);
    // acos(0) is pi / 2, the phase of a sample with a zero real part.
    EXPECT_NEAR(phaseless.Max(1), std::acos(0.0), 1e-9);
    CRasterView amplitude;
    ASSERT_EQ(OpenAndWait(amplitude, wnd, complex, 0), kViewerShown);
    // This takes any report still queued, so WaitForResult below counts only the redisplay's own
    // report.
    PumpEvents();
    ASSERT_TRUE(amplitude.Redisplay(nullptr, nullptr, 1, 0, 0, 1));
    EXPECT_EQ(wnd.WaitForResult(), kViewerShown);
    EXPECT_EQ(amplitude.GetComplexMode(1), 1);
    // The amplitude view computes the missing phase statistics on switching to mode 1, just as the
    // view opened in phase mode does.
    EXPECT_NEAR(amplitude.Max(1), std::acos(0.0), 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Display range, palettes and levels, on a view over a caller's buffer

struct BufferView {
    explicit BufferView(NotifyWindow& wnd, double min = 0, double max = 255,
                        const std::array<unsigned, 256>& hist = {})
    {
        // The 16 x 16 byte samples run 0 to 255 in order, so sample (x, y) is 16 * y + x. Sample
        // 200, for example, lies at (8, 12).
        samples.assign(16 * 16, 0);
        for (int i = 0; i < 256; ++i) samples[size_t(i)] = BYTE(i);
        // The first 1024 bytes of the buffer are the histogram as 256 unsigned counts, followed by
        // the view's temporary pyramid space.
        pyramid.assign(size_t(kDisplayHistogramBytes + GetViewerTempSize(16, 16)), 0);
        std::memcpy(pyramid.data(), hist.data(), 1024);
        // The buffer is opened as type 1, one layer of 16 x 16, with the display range min to max.
        ok = view.OpenBuffer(0, &wnd, "buffer", samples.data(), 16, 16, 1, pyramid.data(), nullptr, min, max,
                             nullptr, nullptr);
    }
    std::vector<BYTE> samples, pyramid;
    CRasterView view;
    BOOL ok = FALSE;
};

TEST(RasterView, LevelRangesAndPixelColoursFollowTheDisplayRange)
{
    NotifyWindow wnd;
    BufferView b(wnd);
    ASSERT_TRUE(b.ok);
    double lo = -1, hi = -1;
    // With the range 0 to 255, level 0 covers 0 to 1 and level 255 covers 254 to 255.
    b.view.GetLevelRange(0, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    b.view.GetLevelRange(255, &lo, &hi);
    EXPECT_EQ(lo, 254.0);
    EXPECT_EQ(hi, 255.0);
    // The default grey ramp: sample 200 shows grey 200.
    EXPECT_EQ(b.view.GetPixelColor(200 % 16, 200 / 16), RGB(200, 200, 200));
    // A correction applies to the displayed palette only.
    BYTE invert[256];
    for (int i = 0; i < 256; ++i) invert[i] = BYTE(255 - i);
    // The inverting table maps grey 200 to 55, while the sample itself stays 200.
    b.view.SetCorrectionTable(invert, 0);
    EXPECT_EQ(b.view.GetPixelColor(200 % 16, 200 / 16), RGB(55, 55, 55));

    // An empty display range shows level 0, as the pyramid does, instead of dividing by zero.
    BufferView flat(wnd, 5, 5);
    ASSERT_TRUE(flat.ok);
    ColorStruct palette[256];
    // Level 0 is taken from the palette itself, so the check holds whatever colour level 0 has.
    flat.view.GetPalitra(palette);
    const COLORREF level0 = RGB(palette[0].red, palette[0].green, palette[0].blue);
    EXPECT_EQ(flat.view.GetPixelColor(3, 0), level0);
    EXPECT_EQ(flat.view.GetPixelColor(15, 15), level0);
}

TEST(RasterView, EqualizeHistogramMapsLevelsByQuota)
{
    struct Case {
        const char* name;
        std::function<unsigned(int)> hist;
        // The expected grey for each entry: -1 means the palette must stay as it was before
        // equalising.
        std::function<int(int)> level;  // expected grey of palette entry i; -1: unchanged
    };
    const Case cases[] = {
        {"equal counts", [](int) { return 1000u; }, [](int i) { return i; }},
        {"all in bin 0", [](int i) { return i == 0 ? 256u : 0u; }, [](int i) { return i == 0 ? 127 : 255; }},
        {"empty picture", [](int) { return 0u; }, [](int) { return -1; }},
        // Counts above 2^31 in total must not overflow the quotas.
        {"huge counts", [](int) { return 0xF0000000u; }, [](int i) { return i; }},
    };
    NotifyWindow wnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<unsigned, 256> hist{};
        for (int i = 0; i < 256; ++i) hist[size_t(i)] = c.hist(i);
        BufferView b(wnd, 0, 255, hist);
        ASSERT_TRUE(b.ok);
        BYTE invert[256];
        for (int i = 0; i < 256; ++i) invert[i] = BYTE(255 - i);
        // The inverted palette makes a replaced palette visible. The expected ramps prove that the
        // correction is dropped, while the empty case keeps the inverted one.
        b.view.SetCorrectionTable(invert, 0);  // equalising replaces what is shown
        ColorStruct before[256], after[256];
        b.view.GetPalitra(before);
        b.view.EqualizeHistogram();
        b.view.GetPalitra(after);
        for (int i = 0; i < 256; ++i) {
            const int expected = c.level(i) < 0 ? before[i].red : c.level(i);
            ASSERT_EQ(after[i].red, expected) << "entry " << i;
            ASSERT_EQ(after[i].green, expected);
            ASSERT_EQ(after[i].blue, expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Cache files

TEST(RasterViewCache, ACurrentCacheIsReusedAtOnceAndAnotherRangeRebuildsIt)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 300, 200);

    CRasterView first;
    // The cache goes to disk after the picture is shown, at the end of the job.
    EXPECT_TRUE(OpenBuilds(first, wnd, path));
    // With a writable folder the cache goes beside the source under the source's name with the tp0
    // extension.
    EXPECT_EQ(first.GetCacheFileName().str(), dir.File("scene.tp0"));
    EXPECT_TRUE(fs::exists(dir.File("scene.tp0")));

    // A current cache is taken on the calling thread: Open returns not busy and no worker thread
    // is added. Its shown report is queued and only appears once events are pumped.
    const int threads = GetRunningThreadCount();
    CRasterView second;
    ASSERT_TRUE(second.Open(0, &wnd, path.c_str(), 0, 0, 0, 1, 0, nullptr, nullptr));
    EXPECT_FALSE(second.IsBusy());
    EXPECT_EQ(GetRunningThreadCount(), threads);
    const int shown = wnd.Count(kViewerShown);
    PumpEvents();
    EXPECT_EQ(wnd.Count(kViewerShown), shown + 1);
    EXPECT_EQ(std::memcmp(first.GetHistAddr(1, 1), second.GetHistAddr(1, 1), 1024), 0);

    // Method 3 with the range 10 to 20 cannot use the cache and builds again. The next default
    // open builds once more, because the single cache file for this source now holds the 10 to 20
    // range.
    CRasterView other;
    EXPECT_TRUE(OpenBuilds(other, wnd, path, 3, 10, 20));
    EXPECT_EQ(other.GetDisplayMin(1), 10);
    CRasterView again;
    EXPECT_TRUE(OpenBuilds(again, wnd, path)) << "the cache of the first range was replaced";
}

/// A meter whose first report (on the build's thread) cuts the file to its first page, as
/// another program would while the picture is being built.
class CuttingMeter : public RecordingMeter {
public:
    // The path is the source layer file that the meter cuts.
    explicit CuttingMeter(std::string path) : m_path(std::move(path)) {}
    void SetRange(double low, double high) override
    {
        Cut();
        RecordingMeter::SetRange(low, high);
    }
    void SetPos(double pos) override
    {
        Cut();
        RecordingMeter::SetPos(pos);
    }

private:
    void Cut()
    {
        // exchange makes only the first progress call cut, even if several calls race. truncate
        // leaves 4096 bytes.
        if (!m_cut.exchange(true)) {
            EXPECT_EQ(::truncate(m_path.c_str(), 4096), 0);
        }
    }
    std::string m_path;
    std::atomic<bool> m_cut{false};
};

// A file cut short while its picture is built reads zeros past the cut: no picture is made of
// them, no cache is kept, and the failure says the file was cut.
TEST(RasterViewCache, ALayerCutWhileItsPictureIsBuiltFailsSayingSoAndKeepsNoCache)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 300, 200);
    CuttingMeter meter(path);
    CRasterView view;
    EXPECT_EQ(OpenAndWait(view, wnd, path, 0, 1, 0, 0, &meter), kViewerFailed);
    ASSERT_FALSE(wnd.args.empty());
    // The failed report's argument says why it failed: kViewerFailedCut marks a source cut short.
    EXPECT_EQ(wnd.args.back(), kViewerFailedCut);
    EXPECT_FALSE(fs::exists(dir.File("scene.tp0")));
}

TEST(RasterViewCache, AStoppedBuildLeavesNoCacheAndTheNextOpenBuildsAgain)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 300, 200);
    {
        RecordingMeter meter;
        // The meter stops the build at its first report, so the open fails part way through.
        meter.StopAtReport(1);
        CRasterView view;
        EXPECT_EQ(OpenAndWait(view, wnd, path, 0, 1, 0, 0, &meter), kViewerFailed);
        EXPECT_FALSE(view.IsBusy());
    }
    // Only the source may remain: neither a partial cache nor any temporary file is left.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "scene.rdp") << "left behind: " << entry.path();
    CRasterView view;
    EXPECT_TRUE(OpenBuilds(view, wnd, path));
}

/// Holds the job at its first progress call until the test lets it go on.
class GateMeter : public CMeterInfoBase {
public:
    // Every progress call other than text and step size parks the worker in Hold.
    void SetText(const char*) override {}
    void SetPos(double) override { Hold(); }
    void SetRange(double, double) override {}
    void SetStep(double) override {}
    void StepIt() override { Hold(); }
    double DeltaPos(double) override
    {
        Hold();
        return 0;
    }
    std::atomic<bool> entered{false}, released{false};

private:
    void Hold()
    {
        // entered tells the test that the job is inside the meter. The worker then sleeps until
        // released is set, while the test thread keeps pumping messages.
        entered = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST(RasterViewCache, AViewClosedDuringItsBuildStopsItQuietlyAndLeavesNoCache)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 600, 500);
    const int threads = GetRunningThreadCount();
    GateMeter meter;
    {
        // The view is destroyed while its job is still held, so its destructor must return without
        // waiting for the job, or the test would never reach the release below.
        CRasterView view;
        ASSERT_TRUE(view.Open(0, &wnd, path.c_str(), 0, 0, 0, 1, 0, &meter, nullptr));
        ASSERT_TRUE(PumpUntil([&] { return meter.entered.load(); }));
    }
    meter.released = true;
    // Once released, the job must end by itself and the thread count must fall back to where it
    // started.
    ASSERT_TRUE(PumpUntil([&] { return GetRunningThreadCount() == threads; }));
    PumpEvents();
    EXPECT_EQ(wnd.Results(), 0u) << "a closed view reports nothing";
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "scene.rdp") << "left behind: " << entry.path();
}

TEST(RasterViewCache, ASourceRewrittenWithinTheSameSecondIsRebuilt)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 300, 200);
    struct stat before {};
    // The original times are kept so they can be put back after the rewrite.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::array<unsigned, 256> oldHist{};
    {
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
        std::memcpy(oldHist.data(), view.GetHistAddr(1, 1), 1024);
    }
    // Same size, same second, other samples.
    WriteLayer(path, 300, 200, 7, [](int x, int y) { return std::pair{double((x * 7 + y * 3) % 101), 0.0}; });
    timespec times[2] = {before.st_atim, before.st_mtim};
    // Only the nanoseconds change, by 1000, and the modulo keeps them within the same second. The
    // size and the whole seconds stay equal, so a cache keyed on them alone would look current.
    times[1].tv_nsec = (times[1].tv_nsec + 1000) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    CRasterView view;
    EXPECT_TRUE(OpenBuilds(view, wnd, path));
    // Different histograms prove that the view built from the new samples and not from the old
    // cache.
    EXPECT_NE(std::memcmp(oldHist.data(), view.GetHistAddr(1, 1), 1024), 0);
}

// Another version of the same size and the same statistics (the ramp mirrored) written into the
// source in place, its times put back as copies and backups that keep times do: the cache of the
// first version is not taken, and the picture drawn is the new version's.
TEST(RasterViewCache, ASourceRewrittenInPlaceWithItsTimesPutBackIsRebuilt)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp"), other = dir.File("other.rdp");
    // The second file is this ramp mirrored in x, so both files share their size and their
    // statistics.
    const auto ramp = [](int x, int y) {
        return std::pair{std::sin(x * 0.05) * 40 + y * 0.5 + x * 0.25, 0.0};
    };
    WriteLayer(path, 300, 200, 7, ramp);
    WriteLayer(other, 300, 200, 7, [&](int x, int y) { return ramp(299 - x, y); });
    std::vector<BYTE> bits(320 * 200);
    std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    // The lambda draws the whole 300 x 200 picture at zoom 1 onto a canvas filled with a
    // background colour, and returns it as an image.
    auto draw = [&](CRasterView& view) {
        Canvas canvas(300, 200, RGB(1, 2, 3));
        view.SetShown(TRUE);
        view.DrawEx(CDC::FromHandle(canvas.dc()), 0, 0, 300, 200, 1.0, FALSE, bits.data(),
                    reinterpret_cast<BITMAPINFO*>(infoBytes.data()));
        return ToImage(canvas);
    };
    QImage mirrored;
    {
        CRasterView view;
        EXPECT_TRUE(OpenBuilds(view, wnd, other));
        mirrored = draw(view);
    }
    {
        CRasterView view;
        EXPECT_TRUE(OpenBuilds(view, wnd, path));
        // This first checks that the two versions do draw differently, otherwise the final
        // comparison would prove nothing.
        ASSERT_NE(draw(view), mirrored) << "the versions look alike";
    }
    tarvenix::test::WaitPastChangeTime(path);
    // The mirrored bytes are written into the source with its times kept, so size, statistics and
    // times all match the old cache.
    tarvenix::test::RewriteKeepingTimes(path, tarvenix::test::ReadWholeFile(other));

    CRasterView view;
    EXPECT_TRUE(OpenBuilds(view, wnd, path)) << "the cache of the first version is not taken";
    EXPECT_EQ(draw(view), mirrored);
}

TEST(RasterViewCache, ReadOnlyFoldersUseTempDirAndSameNamedFilesDoNotCollide)
{
    TempDir temp, a, b;
    NotifyWindow wnd;
    const std::string pathA = a.File("scene.rdp"), pathB = b.File("scene.rdp");
    WriteRamp(pathA, 300, 200);
    WriteLayer(pathB, 300, 200, 7, [](int x, int y) { return std::pair{double(x % 17 + y % 5), 0.0}; });
    // The locks are declared after the TempDirs, so they are destroyed first and the folders are
    // unlocked before the TempDirs remove them.
    ReadOnlyFolder lockA(a.Path()), lockB(b.Path());
    if (lockA.Writable() || lockB.Writable()) GTEST_SKIP() << "no folder can be made read-only here";
    // The setting points caches at temp for as long as it lives.
    TempDirSetting setting(temp.Path().string());

    std::array<unsigned, 256> hist[2];
    std::string names[2];
    int i = 0;
    for (const std::string& path : {pathA, pathB}) {
        CRasterView view;
        EXPECT_TRUE(OpenBuilds(view, wnd, path));
        names[i] = view.GetCacheFileName().str();
        EXPECT_EQ(fs::path(names[i]).parent_path(), temp.Path());
        std::memcpy(hist[i].data(), view.GetHistAddr(1, 1), 1024);
        ++i;
    }
    // Two sources with the same file name in different folders must get different cache names in
    // the one temp folder.
    EXPECT_NE(names[0], names[1]);
    i = 0;
    // Reopening each source must take its own cache at once, not busy and with its own histogram,
    // so neither cache overwrote the other.
    for (const std::string& path : {pathA, pathB}) {
        CRasterView view;
        ASSERT_TRUE(view.Open(0, &wnd, path.c_str(), 0, 0, 0, 1, 0, nullptr, nullptr));
        EXPECT_FALSE(view.IsBusy()) << path;
        EXPECT_EQ(view.GetCacheFileName().str(), names[i]);
        EXPECT_EQ(std::memcmp(hist[i].data(), view.GetHistAddr(1, 1), 1024), 0);
        ++i;
    }
}

// A cache whose bytes were changed after it was written is never shown: a damaged header,
// tile checksum or trailer fails when the cache is opened, a damaged tile when it is first
// read; either way the cache is built again, byte for byte as before, and the picture is
// drawn from the new one.
TEST(RasterViewCache, ADamagedCacheIsBuiltAgainInsteadOfShown)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    const std::string cache = dir.File("scene.tp0");
    WriteRamp(path, 300, 200);
    std::array<unsigned, 256> hist{};
    std::vector<BYTE> bits(320 * 200);
    std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    const COLORREF background = RGB(1, 2, 3);
    // The lambda sets the zoom before drawing; a zoom of 2 draws the picture at half size.
    auto draw = [&](CRasterView& view, double zoom) {
        Canvas canvas(300, 200, background);
        view.SetZoom(zoom, 0);
        view.DrawEx(CDC::FromHandle(canvas.dc()), 0, 0, 300, 200, zoom, FALSE, bits.data(), info);
        return ToImage(canvas);
    };
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(qRgb(1, 2, 3));
    QImage shown[2];
    {
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
        std::memcpy(hist.data(), view.GetHistAddr(1, 1), 1024);
        view.SetShown(TRUE);
        // These reference pictures come from the sound cache, at zoom 1 and zoom 2.
        shown[0] = draw(view, 1.0);
        shown[1] = draw(view, 2.0);
    }
    const std::string built = tarvenix::test::ReadWholeFile(cache);
    // The cache's size is fully determined by the picture's size, so a change of size alone would
    // show up here.
    ASSERT_EQ(std::int64_t(built.size()), RasterCacheFileBytes(300, 200));
    struct Case {
        const char* name;
        std::int64_t at;
        bool refusedAtOpen;
        double zoomReadingIt;  // of the draw that reads the damaged tile (level 0 or 1)
    };
    const std::int64_t sums = RasterCacheTileSumsOffset(300, 200);
    // Damage to the header, the histogram at byte 24 + 4 * 100, the method byte, a tile checksum
    // or the trailer is refused at open. Damage inside a tile is found only when that tile is
    // read: the first tile at zoom 1, the last one at zoom 2.
    const Case cases[] = {
        {"a pyramid byte of the first tile", kCacheHeaderBytes + 5000, false, 1.0},
        {"a pyramid byte of the last tile", sums - 1, false, 2.0},
        {"a histogram count", 24 + 4 * 100, true, 1.0},
        {"the stretch method", 0, true, 1.0},
        {"a tile checksum", sums + 3, true, 1.0},
        {"the checksum", std::int64_t(built.size()) - 3, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = built;
        // XOR with 0x5A changes four bits of the chosen byte.
        damaged[size_t(c.at)] ^= 0x5A;
        tarvenix::test::WriteWholeFile(cache, damaged);
        CRasterView view;
        // OpenBuilds is true exactly when the cache was refused at open. A cache with a damaged
        // tile is taken at first.
        EXPECT_EQ(OpenBuilds(view, wnd, path), c.refusedAtOpen) << "a damaged cache is not taken";
        view.SetShown(TRUE);
        if (!c.refusedAtOpen) {
            // The draw that reads the damaged tile shows nothing of the picture, and the
            // pyramid is built again.
            EXPECT_TRUE(draw(view, c.zoomReadingIt) == blank);
            EXPECT_EQ(wnd.WaitForResult(), kViewerShown) << "shown again once built";
            EXPECT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
        }
        EXPECT_EQ(std::memcmp(hist.data(), view.GetHistAddr(1, 1), 1024), 0);
        EXPECT_TRUE(draw(view, 1.0) == shown[0]) << "drawn as before";
        EXPECT_TRUE(draw(view, 2.0) == shown[1]) << "drawn as before";
        // The rebuilt cache must equal the first one byte for byte, so a build gives the same
        // bytes for the same source.
        EXPECT_TRUE(tarvenix::test::ReadWholeFile(cache) == built) << "built again as it was";
    }
}

// A 300 x 200 ramp whose display cache one view has built and let go.
struct BuiltRampCache {
    TempDir dir;
    NotifyWindow wnd;
    // The members are initialised in declaration order, so dir exists before path and cache are
    // taken from it.
    std::string path = dir.File("scene.rdp");
    std::string cache = dir.File("scene.tp0");
    bool built = false;
    BuiltRampCache()
    {
        WriteRamp(path, 300, 200);
        CRasterView view;
        built = OpenBuilds(view, wnd, path);
    }
};

// A render for a file reads on a worker, where nothing can be built again: a damaged tile
// it meets fails the render with a message instead of handing on what it left unwritten.
TEST(RasterViewCache, ARenderThatMeetsADamagedTileFails)
{
    BuiltRampCache ramp;
    ASSERT_TRUE(ramp.built);
    NotifyWindow& wnd = ramp.wnd;
    const std::string& path = ramp.path;
    const std::string& cache = ramp.cache;
    std::string damaged = tarvenix::test::ReadWholeFile(cache);
    // One bit flips inside a tile, which the open does not check.
    damaged[size_t(kCacheHeaderBytes + 55000)] ^= 0x01;  // in the second tile of level 0
    tarvenix::test::WriteWholeFile(cache, damaged);
    CRasterView view;
    // The damage is not seen at open, so the cache is taken and nothing is built.
    ASSERT_FALSE(OpenBuilds(view, wnd, path));
    // 24-bit rows are padded to a multiple of 4 bytes. A width of 300 gives 900 bytes, already
    // aligned, while 250 would give 750, padded to 752.
    const int stride = (300 * 3 + 3) / 4 * 4;
    std::vector<BYTE> out(std::size_t(stride) * 200);
    std::string message;
    try {
        view.RenderRGB(0, 0, 300, 200, stride, 1, 1.0, TRUE, out.data(), nullptr);
    } catch (CRDPExcept* e) {
        EXPECT_EQ(e->GetCode(), RDP_ERROR_PROCESS);
        message = e->GetMessage().str();
        e->Delete();
    }
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
}

// A cache of the earlier layout (one checksum of the whole file, another trailer magic) is
// never read as this one: it is built again.
TEST(RasterViewCache, ACacheOfTheEarlierLayoutIsBuiltAgain)
{
    BuiltRampCache ramp;
    ASSERT_TRUE(ramp.built);
    NotifyWindow& wnd = ramp.wnd;
    const std::string& path = ramp.path;
    const std::string& cache = ramp.cache;
    const std::string built = tarvenix::test::ReadWholeFile(cache);
    std::string old = built;
    // The trailer lies in the last 64 bytes. One byte there is changed so the file no longer
    // carries this layout's trailer.
    old[old.size() - 64 + 6] = '2';
    tarvenix::test::WriteWholeFile(cache, old);
    CRasterView view;
    EXPECT_TRUE(OpenBuilds(view, wnd, path));
    // The rebuilt cache equals the first build, so the old-layout file was replaced and not
    // patched.
    EXPECT_TRUE(tarvenix::test::ReadWholeFile(cache) == built);
}

// A cache is written under its name only as a new file: a link planted there, beside the
// source or in a shared temporary folder, is replaced and the file it names keeps its bytes;
// a file another user put under the name is never taken for a cache.
TEST(RasterViewCache, NoCacheWriteFollowsALinkAndOnlyTheUsersOwnCachesAreTaken)
{
    TempDir shared, sources, readOnly;
    NotifyWindow wnd;
    const std::string victim = shared.File("victim.txt");
    const std::string besidePath = sources.File("beside.rdp"), lockedPath = readOnly.File("locked.rdp");
    WriteRamp(besidePath, 300, 200);
    // The locked folder forces that source's cache into the shared folder.
    WriteRamp(lockedPath, 300, 200, 5.0);
    ReadOnlyFolder lock(readOnly.Path());
    TempDirSetting setting(shared.Path().string());
    const bool haveReadOnly = !lock.Writable();
    // Index 0 is the cache name beside the source, index 1 the name in the shared folder.
    auto cacheName = [&](const std::string& source, int which) {
        return RasterCacheNames(RasterCacheKey{source, 300, 200, 7, 0},
                                shared.Path().string())[size_t(which)];
    };

    struct Case {
        const char* name;
        std::string source;
        int which;    // the name planted on: 0 beside the source, 1 in the shared folder
        bool asLink;  // else a sound cache of this source, owned by another user
    };
    const Case cases[] = {
        {"a link beside the source", besidePath, 0, true},
        {"a link in the shared folder", lockedPath, 1, true},
        {"another user's cache in the shared folder", lockedPath, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These cases are skipped with a printf rather than GTEST_SKIP, since GTEST_SKIP would end
        // the whole test, including the case that needs no lock.
        if (c.which == 1 && !haveReadOnly) {
            std::printf("skipped: no folder can be made read-only here\n");
            continue;
        }
        const std::string name = cacheName(c.source, c.which);
        // The victim is written again for each case, so each case checks its own effect on it.
        tarvenix::test::WriteWholeFile(victim, "the user's own file");
        // Anything left under the name by an earlier case is removed first, because symlink fails
        // if the name exists.
        fs::remove(name);
        if (c.asLink) {
            ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
        } else {
            {
                // The view builds a sound cache under the name, and the file is then handed to
                // another user id. Changing the owner needs the right to do so, which is why a
                // refusal skips the case.
                CRasterView view;  // a sound cache, then given away
                ASSERT_EQ(OpenAndWait(view, wnd, c.source), kViewerShown);
            }
            ASSERT_TRUE(fs::is_regular_file(name));
            if (::chown(name.c_str(), 65534, 65534) != 0) {
                std::printf("skipped: files cannot be given to another user here\n");
                continue;
            }
        }
        CRasterView view;
        EXPECT_TRUE(OpenBuilds(view, wnd, c.source)) << "nothing planted is taken for a cache";
        EXPECT_EQ(view.GetCacheFileName().str(), name);
        EXPECT_EQ(tarvenix::test::ReadWholeFile(victim), "the user's own file");
        struct stat st {};
        // lstat does not follow links, so this sees the name itself, which must now be a regular
        // file owned by the effective user.
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        // No group or other permission bits may be set on the cache.
        EXPECT_EQ(st.st_mode & 077, 0u) << "the picture of the user's file is theirs alone";
    }
}

TEST(RasterViewCache, WithoutATempDirCachesOfReadOnlyFoldersGoToTheUsersOwnCacheFolder)
{
    TempDir readOnly;
    NotifyWindow wnd;
    const std::string path = readOnly.File("scene.rdp");
    WriteRamp(path, 300, 200);
    ReadOnlyFolder lock(readOnly.Path());
    if (lock.Writable()) GTEST_SKIP() << "no folder can be made read-only here";
    const fs::path own = fs::path(std::getenv("XDG_CACHE_HOME")) / "tarvenix";
    // Without a TempDir setting, the cache folder is the tarvenix folder under XDG_CACHE_HOME.
    EXPECT_EQ(RasterCacheTempFolder(), own.string());

    CRasterView view;
    ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
    EXPECT_EQ(fs::path(view.GetCacheFileName().str()).parent_path(), own);
    EXPECT_TRUE(fs::exists(view.GetCacheFileName().str()));
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    // The cache folder is created for the user alone, with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CRasterView again;
    ASSERT_TRUE(again.Open(0, &wnd, path.c_str(), 0, 0, 0, 1, 0, nullptr, nullptr));
    // A second view must take that cache at once, not busy.
    EXPECT_FALSE(again.IsBusy()) << "and are found there again";
}

/// The environment without any cache folder of the user's: no XDG_CACHE_HOME, no HOME.
class NoUserCacheFolder {
public:
    NoUserCacheFolder()
    {
        // Each variable's value is kept only if it was set, so the destructor sets back exactly
        // those and leaves the others unset.
        for (auto& [name, value] : m_saved)
            if (const char* v = std::getenv(name)) value = v;
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("HOME");
    }
    ~NoUserCacheFolder()
    {
        for (auto& [name, value] : m_saved)
            if (value) ::setenv(name, value->c_str(), 1);
    }
    // Copying is deleted so the environment cannot be restored twice.
    NoUserCacheFolder(const NoUserCacheFolder&) = delete;
    NoUserCacheFolder& operator=(const NoUserCacheFolder&) = delete;

private:
    std::pair<const char*, std::optional<std::string>> m_saved[2] = {{"XDG_CACHE_HOME", {}}, {"HOME", {}}};
};

// A layer whose cache can be written nowhere (its folder read-only, no "TempDir", no cache
// folder of the user's) still opens: its pyramid is built in memory, shows what a cached
// one shows, and nothing is written anywhere.
TEST(RasterViewCache, WithNoCacheToWriteAnywhereThePyramidIsBuiltInMemory)
{
    TempDir writable, readOnly;
    NotifyWindow wnd;
    // Wider and higher than one tile, so that more than one level is built.
    const int width = 700, height = 530;
    const std::string reference = writable.File("scene.rdp"), path = readOnly.File("scene.rdp");
    WriteRamp(reference, width, height);
    fs::copy_file(reference, path);
    std::array<unsigned, 256> cachedHist{};
    std::vector<COLORREF> cachedPixels;
    std::string cachedValue;
    // The points cover the origin, both sides of x 255/256 and y 255, the last sample (699, 529)
    // and two points inside.
    const std::pair<int, int> points[] = {{0, 0}, {255, 0}, {256, 255}, {699, 529}, {511, 300}, {345, 12}};
    {
        // The same samples opened from a writable folder give the cached baseline that the
        // in-memory pyramid must match.
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, reference), kViewerShown);
        ASSERT_FALSE(view.GetCacheFileName().IsEmpty());
        std::memcpy(cachedHist.data(), view.GetHistAddr(1, 1), 1024);
        for (auto [x, y] : points) cachedPixels.push_back(view.GetPixelColor(x, y));
        cachedValue = view.GetValueText(3, 4).str();
    }

    ReadOnlyFolder lock(readOnly.Path());
    // Where the folder cannot be locked (no immutable flag for root), a folder in place of
    // the cache beside the layer stops that cache the same way.
    const std::string beside = RasterCacheNames(RasterCacheKey{path, width, height, 7, 0}, "")[0];
    // A directory under the cache's name beside the layer stops the cache from being written there
    // as well.
    if (lock.Writable()) fs::create_directory(beside);
    NoUserCacheFolder noCacheFolder;
    // With neither variable set, there is no user cache folder, and RasterCacheTempFolder returns
    // an empty name.
    ASSERT_EQ(RasterCacheTempFolder(), "");
    const auto before = std::distance(fs::directory_iterator(readOnly.Path()), fs::directory_iterator());

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "opened again" : "first open");
        CRasterView view;
        // Each pass must build again, which shows that no cache from the first pass survived
        // anywhere.
        EXPECT_TRUE(OpenBuilds(view, wnd, path)) << "built, each time";
        EXPECT_TRUE(view.GetCacheFileName().IsEmpty());
        EXPECT_EQ(std::memcmp(cachedHist.data(), view.GetHistAddr(1, 1), 1024), 0);
        for (size_t i = 0; i < std::size(points); ++i)
            EXPECT_EQ(view.GetPixelColor(points[i].first, points[i].second), cachedPixels[i]) << i;
        EXPECT_EQ(view.GetValueText(3, 4).str(), cachedValue);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(readOnly.Path()), fs::directory_iterator()), before)
        << "nothing was written beside the layer";
    if (!lock.Writable()) fs::remove(beside);
}

// ---------------------------------------------------------------------------------------------
// Files without statistics, colour-map tags, blank layers

TEST(RasterView, AFileWithoutStatisticsShowsWithComputedOnesAndStaysUnchanged)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("bare.rdp");
    layertest::Bytes samples;
    // The six byte samples are 10, 30, 50, 70, 90 and 110.
    for (int i = 0; i < 6; ++i) samples.push_back(std::uint8_t(10 + 20 * i));
    layertest::WriteFile(path, layertest::Fixture(3, 3, 2, 1, samples).bytes);
    // The file's bytes are kept so the final check proves that computing the statistics wrote
    // nothing back.
    const layertest::Bytes original = layertest::ReadFile(path);
    {
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
        EXPECT_EQ(view.Min(1), 10.0);
        // The statistics come from the samples themselves: min 10, max 110, with 110 at (2, 1).
        EXPECT_EQ(view.Max(1), 110.0);
        EXPECT_EQ(view.GetValueText(2, 1).str(), "110");
    }
    EXPECT_EQ(layertest::ReadFile(path), original);
}

TEST(RasterView, AColourMapTagOfOneEntryStopsTheLoadingOfLaterTags)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<BYTE>>> tags;
        bool has501, has502;
    };
    const Case cases[] = {
        {"sound maps", {{501, ColorMapRecord(1, 3)}, {502, ColorMapRecord(1, 2)}}, true, true},
        {"count 1 first", {{501, ColorMapRecord(1, 1)}, {502, ColorMapRecord(1, 2)}}, false, false},
        {"missing tag skipped", {{502, ColorMapRecord(1, 2)}}, false, true},
        {"other format", {{501, ColorMapRecord(2, 3)}, {502, ColorMapRecord(1, 2)}}, false, false},
    };
    TempDir dir;
    NotifyWindow wnd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".rdp");
        // The layers are complex, with re = x and im = y, so modes other than 0 exist.
        WriteLayer(path, 8, 8, 9, [](int x, int y) { return std::pair{double(x), double(y)}; });
        for (const auto& [id, record] : c.tags)
            ASSERT_TRUE(SetTag(path.c_str(), id, int(record.size()), record.data()));
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
        EXPECT_EQ(view.GetModeColorMap(501) != nullptr, c.has501);
        EXPECT_EQ(view.GetModeColorMap(502) != nullptr, c.has502);
        if (c.has502) {
            // The real-part map takes over when that part is shown.
            ASSERT_TRUE(view.Redisplay(nullptr, nullptr, 2, 0, 0, 1));
            ASSERT_EQ(wnd.WaitForResult(), kViewerShown);
            EXPECT_EQ(view.GetColorMap()->GetEntryCount(), 2);
        }
    }
}

TEST(RasterView, CreateBlankShowsANewFileOrReportsItsFailureOnce)
{
    TempDir dir;
    NotifyWindow wnd;
    {
        CRasterView view;
        // The blank file is 40 x 30 of type 4, with one layer.
        ASSERT_TRUE(view.CreateBlank(0, &wnd, dir.File("new.rdp").c_str(), 40, 30, 4, 1, nullptr, nullptr));
        EXPECT_EQ(wnd.WaitForResult(), kViewerShown);
        EXPECT_EQ(view.GetLayerName().str(), "New File");
        EXPECT_TRUE(view.IsWorkingCopy());
        // All 40 * 30 = 1200 samples are zero, so bin 0 holds every one of them.
        EXPECT_EQ(view.GetHistAddr(1, 1)[0], 1200u);
        EXPECT_EQ(view.GetValueText(39, 29).str(), "0");
        // Its statistics are dirty: the first request computes them on a job, the next one
        // has nothing to do.
        EXPECT_EQ(view.StartStatistics(5, nullptr, nullptr, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return wnd.Count(kViewerStatisticsDone) == 1; }));
        EXPECT_FALSE(view.IsBusy());
        EXPECT_EQ(view.Max(1), 0.0);
        EXPECT_EQ(view.StartStatistics(5, nullptr, nullptr, 0), 1);
    }
    // Earlier codes are dropped so the counts below see only the failed creation.
    wnd.codes.clear();
    CRasterView failed;
    EXPECT_FALSE(failed.CreateBlank(0, &wnd, dir.File("no/such/folder/new.rdp").c_str(), 40, 30, 4, 1,
                                    nullptr, nullptr));
    PumpEvents();
    // The failure is reported once, even though CreateBlank also returned false.
    EXPECT_EQ(wnd.Count(kViewerFailed), 1);
    EXPECT_EQ(wnd.Count(kViewerShown), 0);
}

TEST(RasterView, AFailedReopenKeepsNoSamplesOfTheClosedFile)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 30, 20);
    CRasterView view;
    ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
    EXPECT_FALSE(view.Reopen(dir.File("missing.rdp").c_str()));
    // After the failed reopen no rows of the earlier file remain, and values read as 0.
    EXPECT_EQ(view.GetRows(1), nullptr);
    EXPECT_EQ(view.GetValueText(1, 1).str(), "0");
    EXPECT_EQ(wnd.Count(kViewerReopened), 1);
    // Reopening the original file brings its rows back.
    EXPECT_TRUE(view.Reopen(path.c_str()));
    EXPECT_NE(view.GetRows(1), nullptr);
}

TEST(RasterView, AHeapWorkingCopyIsRemovedWithTheView)
{
    TempDir dir, scratch;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    WriteRamp(path, 30, 20);
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", scratch.Path().c_str(), 1);
    {
        CRasterView view;
        ASSERT_EQ(OpenAndWait(view, wnd, path), kViewerShown);
        ASSERT_TRUE(view.MakeWorkingCopy());
        // The working copy is a separate layer from the source, with the same values.
        ASSERT_NE(view.GetLayer(1), view.GetSourceLayer(1));
        EXPECT_EQ(fs::path(view.GetLayer(1)->GetFileName().str()).parent_path(), scratch.Path());
        EXPECT_EQ(view.GetValueText(3, 2).str(), Text(view.GetSourceLayer(1)->GetValue(3, 2)));
        // The copy may be edited: its pyramid never goes into the source's cache file.
        const std::string cache = dir.File("scene.tp0");
        const auto cached = layertest::ReadFile(cache);
        ASSERT_FALSE(cached.empty());
        // A new range and method would normally rewrite the cache. For a working copy the view has
        // no cache name, and the source's cache keeps its bytes.
        ASSERT_TRUE(view.Redisplay(nullptr, nullptr, 0, 1.0, 2.0, 3));
        ASSERT_EQ(wnd.WaitForResult(), kViewerShown);
        EXPECT_TRUE(view.GetCacheFileName().IsEmpty());
        EXPECT_EQ(layertest::ReadFile(cache), cached);
    }
    // TMPDIR is restored as it was, including unset, before the checks that follow.
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The empty scratch folder shows that the copy was removed along with the view.
    EXPECT_TRUE(fs::is_empty(scratch.Path()));
    EXPECT_TRUE(fs::exists(path));
}

// ---------------------------------------------------------------------------------------------
// Saving parts

TEST(RasterViewSave, ARegionSaveIsItsBoxWithZerosOutsideAndTheSourcesTagsAndCoordinates)
{
    TempDir dir;
    const std::string source = dir.File("source.rdp"), target = dir.File("part.rdp");
    // The layer is complex, with re = x + 1 and im = -y - 1, so every sample differs from zero and
    // from every other sample.
    WriteLayer(source, 12, 10, 14, [](int x, int y) { return std::pair{double(x + 1), double(-y - 1)}; });
    // Tag 600 holds five bytes: the four letters and the terminating zero.
    ASSERT_TRUE(SetTag(source.c_str(), 600, 5, "note"));
    CCoordLawData law;
    ASSERT_TRUE(law.SaveDataKt(source.c_str(), 2.0, 100.0, -3.0, 50.0));

    const POINT triangle[3] = {{2, 1}, {9, 1}, {2, 8}};
    auto* record = new RasterSaveRecord;
    record->destination = target.c_str();
    record->source = source.c_str();
    record->region = ::CreatePolygonRgn(triangle, 3, WINDING);
    // A second, identical region stays with the test for the checks below.
    const HRGN region = ::CreatePolygonRgn(triangle, 3, WINDING);
    RECT box{};
    ::GetRgnBox(region, &box);
    SaveRasterRegionJob(record, nullptr);

    CRDPLayer part;
    ASSERT_NE(part.OpenLayer(target.c_str(), kOpenReadOnly), nullptr);
    // The part is the region's bounding box, and part pixel (x, y) stands for source pixel (x +
    // box.left, y + box.top).
    EXPECT_EQ(part.Width(), box.right - box.left);
    EXPECT_EQ(part.Height(), box.bottom - box.top);
    int inside = 0, outside = 0;
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x) {
            const bool in = ::PtInRegion(region, x + box.left, y + box.top);
            (in ? inside : outside)++;
            // Inside the region the source's real part x + box.left + 1 is kept; outside it both
            // parts are 0.
            EXPECT_EQ(part.GetValue(x, y, kReal), in ? x + box.left + 1 : 0) << x << "," << y;
            EXPECT_EQ(part.GetValue(x, y, kImaginary), in ? -(y + box.top) - 1 : 0) << x << "," << y;
        }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    char note[5] = {};
    EXPECT_TRUE(part.GetTag(600, 5, note));
    EXPECT_STREQ(note, "note");
    part.CloseLayer();
    ::DeleteObject(region);

    CCoordLawData partLaw;
    ASSERT_TRUE(partLaw.LoadData(target.c_str()));
    const auto origin = partLaw.GetLogicalCoord(0.0, 0.0);
    // The part's coordinate law starts where the source's law is at the box's top-left corner.
    const auto expected = law.GetLogicalCoord(double(box.left), double(box.top));
    EXPECT_DOUBLE_EQ(origin.x, expected.x);
    EXPECT_DOUBLE_EQ(origin.y, expected.y);
}

TEST(RasterViewSave, ARectangleSaveKeepsBothEdgesAndContinuesTheCoordinates)
{
    TempDir dir;
    const std::string source = dir.File("source.rdp"), target = dir.File("part.rdp");
    WriteLayer(source, 12, 10, 3, [](int x, int y) { return std::pair{double(x + 100 * y), 0.0}; });
    CCoordLawData law;
    ASSERT_TRUE(law.SaveDataKt(source.c_str(), 0.5, -10.0, 2.0, 7.0));
    auto* record = new RasterSaveRecord;
    record->destination = target.c_str();
    record->source = source.c_str();
    // The rectangle includes both edges: x 3 to 7 and y 2 to 4, that is 5 x 3 samples.
    record->rect = {3, 2, 7, 4};
    SaveRasterRectJob(record, nullptr);

    CRDPLayer part;
    ASSERT_NE(part.OpenLayer(target.c_str(), kOpenReadOnly), nullptr);
    EXPECT_EQ(part.Width(), 5);
    EXPECT_EQ(part.Height(), 3);
    // Part (0, 0) is source (3, 2), which holds 3 + 200 = 203. Part (4, 2) is source (7, 4), which
    // holds 407.
    EXPECT_EQ(part.GetValue(0, 0), 203);
    EXPECT_EQ(part.GetValue(4, 2), 407);
    part.CloseLayer();
    CCoordLawData partLaw;
    ASSERT_TRUE(partLaw.LoadData(target.c_str()));
    // Part (1, 1) lies over source (4, 3), so both laws must give the same logical point there.
    EXPECT_DOUBLE_EQ(partLaw.GetLogicalCoord(1.0, 1.0).x, law.GetLogicalCoord(4.0, 3.0).x);
    EXPECT_DOUBLE_EQ(partLaw.GetLogicalCoord(1.0, 1.0).y, law.GetLogicalCoord(4.0, 3.0).y);
}

// A part that cannot be written whole (here the file-size limit lets its samples through but not
// the source's large tag) fails as a whole: the job throws, no file of the name is left, and an
// earlier file of that name stays as it was, rather than a part saved without its tags.
TEST(RasterViewSave, APartWhoseTagsCannotBeWrittenFailsAsAWholeAndLeavesNoFile)
{
    const POINT triangle[3] = {{2, 1}, {9, 1}, {2, 8}};
    struct Case {
        const char* name;
        void (*job)(void*, CMeterInfo*);
        bool region;
    };
    for (const Case c :
         {Case{"rectangle", &SaveRasterRectJob, false}, Case{"region", &SaveRasterRegionJob, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string source = dir.File("source.rdp"), target = dir.File("part.rdp");
        WriteLayer(source, 12, 10, 7, [](int x, int y) { return std::pair{double(x + 100 * y), 0.0}; });
        // A 256 KB tag is far larger than the 64 KB limit set below, while the 12 x 10 samples fit
        // under it.
        const std::vector<char> note(256 * 1024, 'n');
        ASSERT_TRUE(SetTag(source.c_str(), 600, int(note.size()), note.data()));
        tarvenix::test::WriteWholeFile(target, "earlier");
        auto* record = new RasterSaveRecord;
        record->destination = target.c_str();
        record->source = source.c_str();
        record->rect = {3, 2, 7, 4};
        if (c.region) record->region = ::CreatePolygonRgn(triangle, 3, WINDING);

        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // SIGXFSZ is ignored so that going over the limit makes the write fail instead of ending
        // the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        bool threw = false;
        try {
            c.job(record, nullptr);
        } catch (CRDPExcept* e) {
            threw = true;
            e->Delete();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_TRUE(threw) << "the job reported success";
        // The earlier file keeps its contents, and the folder holds only the source and the
        // target, so no partial part remains.
        EXPECT_EQ(tarvenix::test::ReadWholeFile(target), "earlier");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
            << "a part of the new file was left";
    }
}

// Counts the gates that the saving thread passes, so the hook can pick out its second one.
std::atomic<int> g_saveGates{0};
// The held saving thread is handed from the worker to the test thread; it is atomic because the
// two threads share it.
std::atomic<CThread*> g_heldSave{nullptr};

void HoldTheSaveAtItsSecondGate()
{
    // The hook runs on every thread that passes a gate. Only the thread titled kTextSavingSegment
    // counts, and at its second gate it asks to be suspended and publishes itself for the test.
    CThread* self = CThread::GetCurrent();
    if (!self || self->GetTitle() != CString(kTextSavingSegment) || ++g_saveGates != 2) return;
    self->SuspendThread();
    g_heldSave = self;
}

// The source cut short by another program while a selection of it is saved: the job fails
// naming the source, its part is not left, and the viewer it would have opened is not opened.
TEST(RasterViewSave, ASourceCutWhileAPartOfItIsSavedIsRefusedNamingIt)
{
    TempDir dir;
    const std::string source = dir.File("source.rdp"), target = dir.File("part.rdp");
    WriteLayer(source, 200, 200, 7, [](int x, int y) { return std::pair{double(x + y), 0.0}; });
    auto* record = new RasterSaveRecord;
    record->destination = target.c_str();
    record->source = source.c_str();
    record->region = ::CreateRectRgn(10, 10, 190, 190);
    g_saveGates = 0;
    g_heldSave = nullptr;
    CThread::SetGateHook(HoldTheSaveAtItsSecondGate);
    bool opened = false;
    auto* opens = new std::function<void()>([&] { opened = true; });
    ASSERT_NE(::Run(
                  kTextSavingSegment, &SaveRasterRegionJob, record,
                  [](void* p) {
                      // The completion callback takes back the std::function it was given and
                      // calls it. The test expects it not to run when the job fails.
                      std::unique_ptr<std::function<void()>> open(static_cast<std::function<void()>*>(p));
                      (*open)();
                  },
                  opens),
              nullptr);
    ASSERT_TRUE(PumpUntil([] { return g_heldSave.load() != nullptr; }));
    // The test waits until the thread is really held before cutting the source, so the cut falls
    // in the middle of the save.
    ASSERT_TRUE(g_heldSave.load()->WaitUntilHeld(1, 60000));
    ASSERT_EQ(::truncate(source.c_str(), off_t(std::filesystem::file_size(source) / 2)), 0);
    tarvenix::test::Responder().Reset();
    // The responder answers the expected message box with OK, so the failing job is not stuck on
    // it.
    tarvenix::test::Responder().AnswerMessageBox(IDOK);
    g_heldSave.exchange(nullptr)->ResumeThread();
    ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0; }));
    // The hook is removed only after every thread has ended, so no thread is still calling it.
    CThread::SetGateHook(nullptr);
    PumpEvents();

    const auto& asked = tarvenix::test::Responder().Asked();
    ASSERT_EQ(asked.size(), 1u);
    // Exactly one message is shown, and its text names the source as cut.
    EXPECT_EQ(std::string(asked[0].text), std::string(LayerCutMessage(source.c_str())));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(opened);
    tarvenix::test::Responder().Reset();
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST(RasterViewDraw, DrawsThePyramidThroughThePaletteAtEveryZoom)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    const int width = 300, height = 200;
    // The samples are bytes (3x + 5y) mod 256, so every level occurs and neighbours differ.
    WriteLayer(path, width, height, 1, [](int x, int y) {
        return std::pair{double((x * 3 + y * 5) % 256), 0.0};
    });
    CRasterView view;
    ASSERT_EQ(OpenAndWait(view, wnd, path, 0, 3, 0, 255), kViewerShown);
    view.SetShown(TRUE);
    BYTE ramp[256];
    // The correction makes the displayed palette differ from the grey ramp, so a drawing that
    // skipped the palette would fail.
    for (int i = 0; i < 256; ++i) ramp[i] = BYTE(255 - i / 2);
    view.SetCorrectionTable(ramp, 0);
    ColorStruct palette[256];
    view.GetPalitra(palette);

    CRDPLayer layer;
    ASSERT_NE(layer.OpenLayer(path.c_str(), kOpenReadOnly), nullptr);
    const auto* samples = static_cast<const std::uint8_t*>(layer.GetDataPtr());
    // The reference maps the samples through the same 0 to 255 range and builds as many levels as
    // the view does.
    const auto levels =
        pyramid_reference::Levels(pyramid_reference::MapLayer(1, samples, width, width, height, 0, 0, 255),
                                  PyramidLevelCount(width, height));

    struct Case {
        double zoom;
        int x, y;
        BOOL visibleOnly;
    };
    const Case cases[] = {{1, 0, 0, TRUE},  {1, 40, 30, TRUE},  {2, 20, 10, TRUE},
                          {3, 0, 0, TRUE},  {0.5, 10, 6, TRUE}, {1.0 / 3, 0, 0, TRUE},
                          {2, 0, 0, FALSE}, {2, 20, 10, FALSE}, {0.5, 0, 0, FALSE}};
    const int cw = 160, ch = 120;
    std::vector<BYTE> bits(size_t(2000) * 2000);
    std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    const COLORREF background = RGB(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        Canvas canvas(cw, ch, background);
        view.SetZoom(c.zoom, 0);
        view.DrawEx(CDC::FromHandle(canvas.dc()), c.x, c.y, cw, ch, c.zoom, c.visibleOnly, bits.data(), info);
        // The source origin is the canvas origin divided by the zoom: zoom 2 at (20, 10) starts at
        // sample (10, 5).
        const int sx = int(c.x / c.zoom), sy = int(c.y / c.zoom);
        // Windows that are visible only, or drawn at zoom 1 or more, start at that origin. A full
        // drawing below zoom 1 reads from the picture's origin.
        const auto read = c.visibleOnly || c.zoom >= 1
                              ? pyramid_reference::ReadWindow(levels, sx, sy, cw, ch, c.zoom, false)
                              : pyramid_reference::ReadWindow(levels, 0, 0, cw, ch, c.zoom, false);
        // Past the drawn width and height the canvas must keep its background.
        const int drawnW = std::min(read.w, int((width - c.x) / c.zoom));
        const int drawnH = std::min(read.h, int((height - c.y) / c.zoom));
        int wrong = 0;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                COLORREF expected = background;
                if (x < drawnW && y < drawnH) {
                    const ColorStruct& p = palette[read.values[size_t(y) * read.w + x]];
                    expected = RGB(p.red, p.green, p.blue);
                }
                // All wrong pixels are counted, but only the first three are described, to keep
                // the output short.
                if (canvas.At(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << canvas.At(x, y)
                                  << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
        // Only the half-size visible drawing is saved for viewing.
        if (c.zoom == 0.5 && c.visibleOnly)
            tarvenix::test::SaveTestOutput(ToImage(canvas), "raster_view_zoom_half");
    }
}

// The 24-bit render (the export) is made in bands of rows; at any zoom and in both row
// orders it must equal the reference read through the palette, whole windows and windows
// cut to the picture alike.
TEST(RasterViewDraw, RenderRgbEqualsTheReferenceInBandsAtEveryZoom)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("render.rdp");
    const int width = 300, height = 200;
    WriteLayer(path, width, height, 1, [](int x, int y) {
        return std::pair{double((x * 7 + y * 3 + x * y) % 256), 0.0};
    });
    CRasterView view;
    ASSERT_EQ(OpenAndWait(view, wnd, path, 0, 3, 0, 255), kViewerShown);
    ColorStruct palette[256];
    view.GetPalitra(palette);
    CRDPLayer layer;
    ASSERT_NE(layer.OpenLayer(path.c_str(), kOpenReadOnly), nullptr);
    const auto* samples = static_cast<const std::uint8_t*>(layer.GetDataPtr());
    const auto levels =
        pyramid_reference::Levels(pyramid_reference::MapLayer(1, samples, width, width, height, 0, 0, 255),
                                  PyramidLevelCount(width, height));
    struct Case {
        double zoom;
        int x, y, w, h;
    };
    // The windows include a whole picture, ones cut by the picture's right and bottom edges, and
    // one starting at (200, 150) that reaches past both.
    const Case cases[] = {{1, 0, 0, 300, 200},     {1, 17, 9, 250, 150}, {2.5, 3, 5, 110, 70},
                          {0.6, 40, 30, 400, 290}, {3, 0, 0, 100, 66},   {1, 200, 150, 150, 90}};
    for (const Case& c : cases)
        for (int bottomUp : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.x << "," << c.y << " "
                                              << c.w << "x" << c.h << " bottom-up " << bottomUp);
            // For example, w = 110 gives 330 bytes per row, padded to 332.
            const int stride = (c.w * 3 + 3) / 4 * 4;
            std::vector<BYTE> out(std::size_t(stride) * c.h, 0);
            view.RenderRGB(c.x, c.y, c.w, c.h, stride, bottomUp, c.zoom, FALSE, out.data(), nullptr);
            const auto read = pyramid_reference::ReadWindow(levels, c.x, c.y, c.w, c.h, c.zoom, false);
            ASSERT_GT(read.w, 0);
            for (int j = 0; j < read.h; ++j) {
                // Bottom-up output stores window row j at h - 1 - j.
                const int row = bottomUp ? read.h - 1 - j : j;
                for (int i = 0; i < read.w; ++i) {
                    const ColorStruct& p = palette[read.values[std::size_t(j) * read.w + i]];
                    const BYTE* px = out.data() + std::size_t(row) * stride + 3 * i;
                    // Pixels are stored blue, green, red, so the bytes are read in reverse.
                    ASSERT_EQ(RGB(px[2], px[1], px[0]), RGB(p.red, p.green, p.blue)) << i << "," << j;
                }
            }
        }
}

TEST(RasterViewDraw, EdgeRectanglesDrawTheirLastPixelsOnly)
{
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("scene.rdp");
    // The layer is type 1 and holds only the real part x * 4, so columns differ along x.
    WriteLayer(path, 64, 48, 1, [](int x, int y) { return std::pair{double(x * 4), double(y)}; });
    CRasterView view;
    ASSERT_EQ(OpenAndWait(view, wnd, path, 0, 3, 0, 255), kViewerShown);
    view.SetShown(TRUE);
    std::vector<BYTE> bits(64 * 64);
    std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    const COLORREF background = RGB(1, 2, 3);

    Canvas one(16, 16, background);
    // The rectangle's corners are inclusive, so {0, 0, 0, 0} draws exactly one pixel.
    const RECT pixel{0, 0, 0, 0};
    view.CopyRectToDC(CDC::FromHandle(one.dc()), &pixel, bits.data(), info);
    const RECT ink = one.Ink(background);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.top, 0);
    EXPECT_EQ(ink.right, 1);
    EXPECT_EQ(ink.bottom, 1);
    EXPECT_EQ(one.At(0, 0), view.GetPixelColor(0, 0));

    // A rectangle that starts past the right edge keeps the last column.
    Canvas column(32, 32, background);
    // The source column 70 lies past the last column, 63, so only column 63 is drawn, 8 rows of
    // it, at x 5 from y 2.
    view.DrawRectEx(CDC::FromHandle(column.dc()), 5, 2, 70, 0, 10, 8, 1.0, TRUE, bits.data(), info);
    const RECT columnInk = column.Ink(background);
    EXPECT_EQ(columnInk.left, 5);
    EXPECT_EQ(columnInk.right, 6);
    EXPECT_EQ(columnInk.top, 2);
    EXPECT_EQ(columnInk.bottom, 10);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(column.At(5, 2 + y), view.GetPixelColor(63, y));

    // Histograms of selections: a rectangle counts its box, any other shape its pixels.
    std::vector<unsigned> counters(256);
    const HRGN box = ::CreateRectRgn(0, 0, 10, 10);
    // The 10 x 10 box counts 100 pixels. Layer 2 does not exist in this one-layer file, which
    // gives -1.
    EXPECT_EQ(view.GetHistDataRgn(1, counters.data(), 1024, 256, box), 100);
    EXPECT_EQ(view.GetHistDataRgn(2, counters.data(), 1024, 256, box), -1);
    const HRGN ellipse = ::CreateEllipticRgn(10, 10, 30, 24);
    // The ellipse counts exactly its area as reported for the region.
    EXPECT_EQ(view.GetHistDataRgn(1, counters.data(), 1024, 256, ellipse), int(::GetRgnArea(ellipse)));
    ::DeleteObject(box);
    ::DeleteObject(ellipse);
}

TEST(RasterViewDraw, ARadarSceneInGreyAndInColour)
{
    // Speckled fields, a river and a bright town, as a radar amplitude image looks.
    TempDir dir;
    NotifyWindow wnd;
    const std::string path = dir.File("radar.rdp");
    const int width = 640, height = 480;
    std::mt19937 rng(7);
    // Gamma(2, 0.5) has mean 1, so the speckle scatters each value around its base.
    std::gamma_distribution<double> speckle(2.0, 0.5);
    std::vector<double> values(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The picture has five field levels, 40 to 140 in steps of 25. A winding river band up
            // to 12 pixels from its centre line is set to 8, and a bright disc of radius 45 at
            // (470, 130) to 230.
            const int field = ((x / 80) * 7 + (y / 60) * 3) % 5;
            double v = 40.0 + 25.0 * field;
            const double river = std::abs(y - (240 + 80 * std::sin(x / 90.0)));
            if (river < 12) v = 8;
            if (std::hypot(x - 470, y - 130) < 45) v = 230;
            values[size_t(y) * width + x] = v * speckle(rng);
        }
    WriteLayer(path, width, height, 7, [&](int x, int y) {
        return std::pair{values[size_t(y) * width + x], 0.0};
    });
    CRasterView view;
    // Method 0 picks the display range itself.
    ASSERT_EQ(OpenAndWait(view, wnd, path, 0, 0), kViewerShown);  // the automatic stretch
    view.SetShown(TRUE);
    std::vector<BYTE> bits(size_t(width + 3) * height);
    std::vector<BYTE> infoBytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    // Zoom 2 draws at half size, so the whole 640 x 480 scene fits the 320 x 240 canvas.
    const double fit = 2.0;
    Canvas grey(width / 2, height / 2);
    view.SetZoom(fit, 0);
    view.DrawEx(CDC::FromHandle(grey.dc()), 0, 0, grey.width(), grey.height(), fit, FALSE, bits.data(), info);
    tarvenix::test::SaveTestOutput(ToImage(grey), "raster_view_radar_grey_fit");

    CColorMap rainbow;
    rainbow.SetEntries(
        {{0.0, RGB(0, 0, 128)}, {0.35, RGB(0, 160, 255)}, {0.65, RGB(255, 230, 0)}, {1.0, RGB(200, 0, 0)}});
    // The map is stretched over the view's display range, so its stops fall within the shown
    // values.
    rainbow.SetMinMax(view.GetDisplayMin(1), view.GetDisplayMax(1));
    view.SetColorMap(&rainbow);
    Canvas colour(width, height);
    view.SetZoom(1.0, 0);
    view.DrawEx(CDC::FromHandle(colour.dc()), 0, 0, width, height, 1.0, TRUE, bits.data(), info);
    tarvenix::test::SaveTestOutput(ToImage(colour), "raster_view_radar_colour_1to1");
    // The map was copied for the shown mode and reaches the picture.
    ASSERT_NE(view.GetModeColorMap(501), nullptr);
    EXPECT_EQ(view.GetModeColorMap(501)->GetEntryCount(), 4);
    // The colour drawing at zoom 1 equals the view's own pixel colour at the disc's centre. The
    // grey canvas has that point at (235, 65), and there it must differ from the colour version.
    EXPECT_EQ(colour.At(470, 130), view.GetPixelColor(470, 130));
    EXPECT_NE(grey.At(235, 65), colour.At(470, 130));
}

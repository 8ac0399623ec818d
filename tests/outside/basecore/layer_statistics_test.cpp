/*
 * Checks the layer's statistics against a reference computed here. The statistics are extremes,
 * mean, population deviation and a 256-bin histogram, and complex types also get phase, real and
 * imaginary components. Layer-level tests fill a CRDPLayer from RandomRows, build a Reference with
 * Compute (Parts for the components, RuleBin for the exact bin), and check each component with
 * ExpectStats. Kernel-level tests feed ComputeStatistics, ComputeMinMax, ComputeMoments and
 * ComputeHistogram through MemoryLayer rows and compare with RuleCounts. The scoped thread-count
 * and AVX2/AVX-512 switches hold their setting only for their scope, so paths are compared by
 * computing the same input once under each setting.
 */
#include "outside/basecore/layer_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "layer_test_support.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/math_helpers.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/statistics_kernels.h"
#include "platform/kernel/cpu_features.h"
#include "platform/kernel/row_bands.h"
#include "platform/gdi/region.h"
#include "tests/support/recording_meter.h"
#include "tests/support/test_environment.h"
#include "tests/support/vector_paths.h"

using namespace layertest;
using tarvenix::test::RecordingMeter;
using tarvenix::test::TempDir;

namespace {

/// Random values every part of `code` holds exactly, written as the layer's rows take them.
std::vector<std::vector<double>> RandomRows(int code, int w, int h, unsigned seed)
{
    // The type's description supplies the part size, signedness, whether parts are floating and
    // whether a sample is complex; the value range below is chosen from these alone.
    const TypeInfo& t = typeInfo(code);
    std::mt19937 rng(seed);
    // Width of one part in bits, e.g. 8 for a byte part, which picks between the 32-bit-and-wider
    // range and the exact full range of narrower parts.
    const int bits = 8 * t.partBytes;
    double lo = 0, hi = 0;
    // Floating parts draw from -1000..1000, narrow enough that float rounding in the next steps
    // keeps every value finite and exact.
    if (t.floating) {
        lo = -1000.0;
        hi = 1000.0;
    } else if (bits >= 32) {
        // 32-bit and wider parts stay within -2e9..2e9 when signed and 0..4e9 when unsigned,
        // inside both the 32-bit signed and unsigned limits.
        lo = t.signedParts ? -2e9 : 0.0;
        hi = 4e9 + lo;
    } else {
        // Parts under 32 bits span their type: signed 8-bit gives lo = -128 and hi = -128 + 256 -
        // 1 = 127, unsigned 8-bit gives 0..255.
        lo = t.signedParts ? -std::ldexp(1.0, bits - 1) : 0.0;
        hi = lo + std::ldexp(1.0, bits) - 1;
    }
    // Scaled straight from the generator: large layers stay cheap to fill.
    auto u = [&] { return lo + (hi - lo) * (double(rng()) / 0x1p32); };
    // One vector per layer row, so Compute can index a sample as rows[y][x] exactly as
    // SetLineFromDouble receives it.
    std::vector<std::vector<double>> rows(static_cast<size_t>(h));
    for (auto& r : rows)
        for (int i = 0; i < w * (t.complex ? 2 : 1); ++i) {
            double v = u();
            // Single-precision values pass through float so the double written is exactly what the
            // layer stores; integer values are floored, so the reference sees the stored value
            // itself.
            v = t.floating ? (t.partBytes == 4 ? double(float(v)) : v) : std::floor(v);
            r.push_back(v);
        }
    return rows;
}

// Expected results per component index: 0 the value or amplitude, 1 the phase, 2 the real part, 3
// the imaginary part; real layers fill only index 0.
struct Reference {
    double min[4], max[4], mean[4], sd[4];
    // 256 counts per component, the bin count of the layer's statistics histogram.
    std::array<DWORD, 256> hist[4];
    // Number of samples the reference covered; Compute overwrites it on each component with the
    // same total.
    int count = 0;
};

/// Components of a sample by the plain formulas: value or amplitude, phase, real, imaginary.
std::array<double, 4> Parts(const std::vector<double>& row, int x, bool complex)
{
    // A real sample fills only component 0; the zeros are never read because Compute asks for one
    // component on real layers.
    if (!complex) return {row[size_t(x)], 0, 0, 0};
    // Complex samples sit at 2x (real) and 2x + 1 (imaginary) in the row.
    const double r = row[size_t(2 * x)], i = row[size_t(2 * x + 1)];
    // The amplitude in extended precision, rounded once: hypot as exactly as it is affordable.
    const long double a = std::sqrt(static_cast<long double>(r) * r + static_cast<long double>(i) * i);
    // atan2 takes the imaginary part first, so (-1, +0) gives +pi and (-1, -0) gives -pi, the
    // signed-zero behaviour the phase tests rely on.
    return {static_cast<double>(a), std::atan2(i, r), r, i};
}

/// The bin of v among `bins` bins of lo..hi as the histogram window's rule writes it, in
/// exact rational arithmetic: floor(|v - lo| / w) with w = |hi - lo| / bins, that is
/// floor(bins · (v - lo) / (hi - lo)) for lo <= v; the maximum counts in the last bin. The
/// three doubles are whole multiples of one power of two; in that unit the quotient is one
/// division of whole numbers.
int RuleBin(double v, double lo, double hi, int bins)
{
    // Values at or below lo, and NaN since every comparison with it is false, fall in bin 0; this
    // is also what puts the minimum itself in the first bin.
    if (!(v > lo)) return 0;
    // The maximum and anything above it go to the last bin, so with lo = 0, hi = 1000 and 100
    // bins, 1000 lands in bin 99 rather than a 101st bin.
    if (v >= hi) return bins - 1;
    const double x[3] = {v, lo, hi};
    std::int64_t mantissa[3];
    int exponent[3], unit = std::numeric_limits<int>::max();
    for (int i = 0; i < 3; ++i) {
        int e = 0;
        // frexp returns a fraction in [0.5, 1) and its exponent; scaling the fraction by 2^53
        // gives a whole number exactly, so x equals mantissa · 2^(e - 53) with no rounding.
        mantissa[i] = static_cast<std::int64_t>(std::ldexp(std::frexp(x[i], &e), 53));
        exponent[i] = e - 53;
        // The common unit is the smallest exponent among the nonzero values; a zero contributes
        // nothing and must not pull the unit down to frexp's zero exponent.
        if (mantissa[i] != 0) unit = std::min(unit, exponent[i]);
    }
    __int128 whole[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (mantissa[i] == 0) continue;
        // Each value is rewritten in the common unit by shifting its mantissa left by the exponent
        // difference.
        const int shift = exponent[i] - unit;
        // A 53-bit mantissa shifted by at most 60 fits 113 bits; the difference of two such
        // numbers times a bin count up to 1000 stays below 2^125, inside __int128. Wider spreads
        // are reported rather than overflowed.
        if (shift > 60) {
            ADD_FAILURE() << "the exact reference cannot hold " << v << " in " << lo << " .. " << hi;
            return -1;
        }
        whole[i] = static_cast<__int128>(mantissa[i]) * (static_cast<__int128>(1) << shift);
    }
    // v > lo here, so the numerator is positive and integer division truncates to the floor.
    // Example: v = 29.999999999999996, lo = 0, hi = 1000, 100 bins gives 100 · v / 1000 =
    // 2.9999999999999996 exactly, floor 2.
    return static_cast<int>(__int128(bins) * (whole[0] - whole[1]) / (whole[2] - whole[1]));
}

// Reference statistics of the samples in `spans`: extremes, mean, population deviation (divided by
// n, not n - 1) and the 256-bin histogram over each component's own min..max, binned by RuleBin.
Reference Compute(const std::vector<std::vector<double>>& rows, const SpanList& spans, bool complex)
{
    Reference ref{};
    // Real layers are checked on component 0 only; complex ones on all four.
    const int comps = complex ? 4 : 1;
    // Every sample's components once, however many are asked for.
    std::vector<std::array<double, 4>> parts;
    for (const Span& s : spans)
        for (int x = s.x0; x < s.x1; ++x) parts.push_back(Parts(rows[size_t(s.y)], x, complex));
    for (int c = 0; c < comps; ++c) {
        // Starting at +inf and -inf lets the first sample set both extremes.
        ref.min[c] = std::numeric_limits<double>::infinity();
        ref.max[c] = -ref.min[c];
        double sum = 0;
        int n = 0;
        for (const auto& p : parts) {
            const double v = p[size_t(c)];
            ref.min[c] = std::min(ref.min[c], v);
            ref.max[c] = std::max(ref.max[c], v);
            sum += v;
            ++n;
        }
        // Divides by the sample count; every call in this file passes spans that hold samples.
        ref.mean[c] = sum / n;
        double sq = 0;
        ref.hist[c].fill(0);
        for (const auto& p : parts) {
            const double v = p[size_t(c)];
            // The deviation is taken in a second pass around the finished mean, rather than from a
            // running sum of squares, so it does not lose precision when the mean is far from
            // zero.
            sq += (v - ref.mean[c]) * (v - ref.mean[c]);
            // Bins use this component's own extremes just found, as the layer's statistics
            // histogram does.
            ++ref.hist[c][size_t(RuleBin(v, ref.min[c], ref.max[c], 256))];
        }
        ref.sd[c] = std::sqrt(sq / n);
        ref.count = n;
    }
    return ref;
}

// Compares one component of the layer's results with `ref`. Tolerances scale with the component's
// range, at least 1: mean within 1e-9 and deviation within 1e-7 of it, and the histogram must
// match in every bin.
void ExpectStats(double min, double max, double mean, double sd, const DWORD* hist, const Reference& ref,
                 int c)
{
    SCOPED_TRACE("component " + std::to_string(c));
    // A range under 1 still allows an absolute error of 1e-9 on the mean, so tiny ranges are not
    // held to a tighter bound than unit ranges.
    const double scale = std::max(1.0, std::abs(ref.max[c] - ref.min[c]));
    // Amplitudes may differ from the library's hypot in the last place; the rest is exact.
    const double ulps = c == 0 ? 2e-16 * std::abs(ref.max[c]) : 0.0;
    EXPECT_NEAR(min, ref.min[c], ulps);
    EXPECT_NEAR(max, ref.max[c], ulps);
    EXPECT_NEAR(mean, ref.mean[c], 1e-9 * scale);
    EXPECT_NEAR(sd, ref.sd[c], 1e-7 * scale);
    int differing = 0;
    // Counts bins that differ instead of stopping at the first, so a failure reports how many bins
    // moved.
    for (int b = 0; b < 256; ++b) differing += hist[b] != ref.hist[c][size_t(b)];
    EXPECT_EQ(differing, 0);
}

// Reads a double at a byte offset of a statistics block. memcpy avoids alignment and aliasing
// rules on the raw tag. The tests read minimum at 8, maximum at 16, deviation at 24, mean at 32,
// and the histogram starts at 40.
double At(const void* block, int offset)
{
    double v;
    std::memcpy(&v, static_cast<const char*>(block) + offset, 8);
    return v;
}

/// The statistics of the whole layer in one pass, or (`split`) as extremes then moments.
bool CountWholeLayer(CRDPLayer& layer, bool split)
{
    // The split path calls StatsCalc only if MaxMinCount succeeded, as the viewer's two calls do;
    // both paths must store the same statistics.
    return split ? layer.MaxMinCount(nullptr) && layer.StatsCalc(nullptr) : layer.StatisticCountRect(nullptr);
}

}  // namespace

// Each of the 16 type codes, on a layer of several bands, through three passes: StatisticCountRect
// on the whole layer, on a rectangle, and MaxMinCount followed by StatsCalc.
TEST(LayerStatistics, EveryTypeMatchesAPlainComputationOverTheLayerAndARectangle)
{
    // Odd width and height make the last vector block of a row and the last band partial.
    const int w = 301, h = 203;  // odd sizes; several bands
    for (int code = 1; code <= 16; ++code) {
        SCOPED_TRACE(typeInfo(code).name);
        const bool complex = isComplexType(code);
        // A seed per type code keeps the data different across types and the same from run to run.
        const auto rows = RandomRows(code, w, h, 11u + unsigned(code));
        CRDPLayer layer;
        ASSERT_NE(layer.CreateTempLayer(w, h, code), nullptr);
        // Rows go in through SetLineFromDouble, the same conversion the reference values were
        // rounded for.
        for (int y = 0; y < h; ++y) ASSERT_TRUE(layer.SetLineFromDouble(y, rows[size_t(y)].data(), w));

        for (const int pass : {0, 1, 2}) {
            // One call, on the whole layer and on a rectangle; and the viewer's two calls.
            const bool whole = pass != 1;
            SCOPED_TRACE(pass == 0 ? "whole layer" : pass == 1 ? "rectangle" : "MaxMinCount and StatsCalc");
            // StatisticCountRect takes its rectangle inclusively: columns 17..250 and rows 5..190,
            // so the reference below uses right 251 and bottom 191 to cover the same 234 × 186
            // samples.
            const RECT inclusive{17, 5, 250, 190};  // right column and bottom row included
            if (pass == 2) {
                ASSERT_TRUE(layer.MaxMinCount(nullptr));
                // MaxMinCount alone does not make the statistics ready; only StatsCalc completes
                // them.
                EXPECT_FALSE(layer.StatsReady());
                ASSERT_TRUE(layer.StatsCalc(nullptr));
            } else {
                ASSERT_TRUE(layer.StatisticCountRect(whole ? nullptr : &inclusive));
            }
            EXPECT_TRUE(layer.StatsReady());
            // SpansOfRect takes a half-open rectangle, hence the + 1 on the rectangle pass.
            const SpanList spans = SpansOfRect(whole ? RECT{0, 0, w, h} : RECT{17, 5, 251, 191}, w, h);
            const Reference ref = Compute(rows, spans, complex);
            ExpectStats(layer.Min(), layer.Max(), layer.Mean(), layer.StdDev(), layer.HistAdr(), ref, 0);
            if (complex) {
                // Complex layers keep phase statistics in their own tag; its fields are read by
                // offset and passed to ExpectStats in its min, max, mean, deviation order.
                const void* phase = layer.GetTag(TAG_PHASE_STATISTICS);
                ExpectStats(At(phase, 8), At(phase, 16), At(phase, 32), At(phase, 24),
                            reinterpret_cast<const DWORD*>(static_cast<const char*>(phase) + 40), ref, 1);
                ExpectStats(layer.reMin(), layer.reMax(), layer.reMean(), layer.reStdDev(), layer.reHistAdr(),
                            ref, 2);
                ExpectStats(layer.imMin(), layer.imMax(), layer.imMean(), layer.imStdDev(), layer.imHistAdr(),
                            ref, 3);
            } else {
                // On a real layer the real-part accessors report the value's own statistics.
                EXPECT_EQ(layer.reMax(), layer.Max()) << "a real layer's value is its real part";
            }
        }
    }
}

// One layer shape, thread count and vector choice for the many-band test.
struct ManyBandsCase {
    // Type code, layer width and height, and the number of row-driver threads for the scope of the
    // case.
    int code, w, h, threads;
    bool rectangle;  // a rectangle inside the layer as well
    // False runs the case with the AVX2 paths switched off for its scope.
    bool avx2;
};

// Parameterised fixture, so each ManyBandsCase gets its own test name and failure.
class LayerStatisticsBands : public ::testing::TestWithParam<ManyBandsCase> {};

TEST_P(LayerStatisticsBands, LayersOfManyBandsMatchAPlainComputation)
{
    const ManyBandsCase& c = GetParam();
    // Holds the thread count for this test's scope; the statistics split their bands across that
    // many threads.
    platform::ScopedRowDriverThreads threads(c.threads);
    // Holds the AVX2 choice for this test's scope; the layer's statistics below run under it.
    tarvenix::test::ScopedAvx2Paths paths(c.avx2);
    const bool complex = isComplexType(c.code);
    // A different seed base from the first test, so these layers hold other values.
    const auto rows = RandomRows(c.code, c.w, c.h, 7u + unsigned(c.code));
    CRDPLayer layer;
    ASSERT_NE(layer.CreateTempLayer(c.w, c.h, c.code), nullptr);
    for (int y = 0; y < c.h; ++y) ASSERT_TRUE(layer.SetLineFromDouble(y, rows[size_t(y)].data(), c.w));
    // Inclusive rectangle 5..w-9 by 3..h-4: for 2049 × 1537 that is columns 5..2041 and rows
    // 3..1534, ending inside a row and inside a band.
    const RECT inclusive{5, 3, c.w - 8, c.h - 3};
    for (const bool whole : {true, false}) {
        // Cases without `rectangle` check only the whole layer.
        if (!whole && !c.rectangle) continue;
        SCOPED_TRACE(whole ? "whole layer" : "rectangle");
        ASSERT_TRUE(layer.StatisticCountRect(whole ? nullptr : &inclusive));
        // The inclusive right and bottom become half-open by + 1, matching the rectangle
        // StatisticCountRect reads.
        const SpanList spans = SpansOfRect(
            whole ? RECT{0, 0, c.w, c.h} : RECT{5, 3, inclusive.right + 1, inclusive.bottom + 1}, c.w, c.h);
        const Reference ref = Compute(rows, spans, complex);
        ExpectStats(layer.Min(), layer.Max(), layer.Mean(), layer.StdDev(), layer.HistAdr(), ref, 0);
        if (complex) {
            const void* phase = layer.GetTag(TAG_PHASE_STATISTICS);
            ExpectStats(At(phase, 8), At(phase, 16), At(phase, 32), At(phase, 24),
                        reinterpret_cast<const DWORD*>(static_cast<const char*>(phase) + 40), ref, 1);
            ExpectStats(layer.reMin(), layer.reMax(), layer.reMean(), layer.reStdDev(), layer.reHistAdr(),
                        ref, 2);
            ExpectStats(layer.imMin(), layer.imMax(), layer.imMean(), layer.imStdDev(), layer.imHistAdr(),
                        ref, 3);
        }
    }
}

// Bands of about 2^17 samples: these layers and rectangles cut into many, the last ones ending
// anywhere in a row, a vector block and a chunk of complex samples.
INSTANTIATE_TEST_SUITE_P(
    Layers, LayerStatisticsBands,
    ::testing::Values(
        ManyBandsCase{1, 2049, 1537, 8, false, true}, ManyBandsCase{6, 1024, 1024, 1, true, false},
        ManyBandsCase{7, 2049, 1537, 8, false, true}, ManyBandsCase{8, 4100, 257, 1, true, false},
        ManyBandsCase{9, 1024, 1024, 8, false, true}, ManyBandsCase{9, 1024, 1024, 8, false, false},
        ManyBandsCase{14, 131, 8870, 8, false, true}, ManyBandsCase{12, 4100, 257, 8, false, false},
        ManyBandsCase{16, 131, 8870, 1, false, true}, ManyBandsCase{10, 4100, 257, 8, true, false},
        ManyBandsCase{4, 131, 8870, 8, true, true}, ManyBandsCase{7, 4100, 257, 1, true, false}),
    [](const ::testing::TestParamInfo<ManyBandsCase>& info) {
        // Builds the test name from type name, size, thread count and flags; the two code-9 1024 ×
        // 1024 cases differ only in `avx2`, so the "_scalar" suffix keeps their names distinct for
        // gtest.
        const ManyBandsCase& c = info.param;
        return std::string(typeInfo(c.code).name) + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) +
               "_threads" + std::to_string(c.threads) + (c.rectangle ? "_rectangle" : "") +
               (c.avx2 ? "" : "_scalar");
    });

// CalcHist and CalcHistRgn on every type: sample counts and per-component bins against RuleBin
// over the whole layer's extremes, for a rectangle and for a region built from overlapping spans.
TEST(LayerStatistics, HistogramsOfRectanglesAndRegionsCountEverySampleOnce)
{
    // 100 bins, a count the statistics' 256-bin histogram does not share.
    const int w = 64, h = 48, bins = 100;
    // A diamond of spans plus an overlapping run that must not count twice.
    SpanList diamond;
    // Row y is 2 · min(y, 47 - y) + 1 samples wide around column 32: row 0 covers 32..32, row 23
    // covers 9..55.
    for (int y = 0; y < h; ++y) {
        const int half = std::min(y, h - 1 - y);
        diamond.push_back({y, 32 - half, 32 + half + 1});
    }
    // Row 10 already covers 22..42; this run 20..39 overlaps it.
    diamond.push_back({10, 20, 40});
    // The expected count and reference bins below walk the clipped list, so the layer must agree
    // with it sample for sample.
    const SpanList region = ClipSpans(diamond, w, h);
    for (int code = 1; code <= 16; ++code) {
        SCOPED_TRACE(typeInfo(code).name);
        const bool complex = isComplexType(code);
        const auto rows = RandomRows(code, w, h, 99u + unsigned(code));
        CRDPLayer layer;
        ASSERT_NE(layer.CreateTempLayer(w, h, code), nullptr);
        for (int y = 0; y < h; ++y) ASSERT_TRUE(layer.SetLineFromDouble(y, rows[size_t(y)].data(), w));
        // The histograms below bin over the whole layer's extremes, so the statistics must be
        // computed first.
        ASSERT_TRUE(layer.StatisticCountRect(nullptr));
        // Only the whole layer's min and max are taken from this reference, as the bin range.
        const Reference whole = Compute(rows, SpansOfRect(RECT{0, 0, w, h}, w, h), complex);

        // Complex layers fill four blocks of `bins` counters, component c starting at c · bins.
        const int blocks = complex ? 4 : 1;
        std::vector<DWORD> counters(size_t(bins * blocks));
        const int bytes = int(counters.size() * 4);
        // A buffer 4 bytes short of bins · blocks counters is refused with -1.
        EXPECT_EQ(layer.CalcHist(nullptr, bins, counters.data(), bytes - 4), -1) << "buffer too small";
        for (const bool useRegion : {false, true}) {
            const SpanList spans = useRegion ? region : SpansOfRect(RECT{3, 4, 50, 40}, w, h);
            // The same RECT goes to CalcHist and to SpansOfRect, so CalcHist reads it half-open,
            // unlike the inclusive rectangle of StatisticCountRect.
            const RECT box{3, 4, 50, 40};
            const int n = useRegion ? layer.CalcHistRgn(region, bins, counters.data(), bytes)
                                    : layer.CalcHist(&box, bins, counters.data(), bytes);
            int expected = 0;
            for (const Span& s : spans) expected += s.x1 - s.x0;
            // The return value is the number of samples binned, here the sum of the span widths.
            EXPECT_EQ(n, expected);
            for (int c = 0; c < blocks; ++c) {
                std::vector<DWORD> ref(size_t(bins), 0);
                for (const Span& s : spans)
                    for (int x = s.x0; x < s.x1; ++x) {
                        const double v = Parts(rows[size_t(s.y)], x, complex)[size_t(c)];
                        ++ref[size_t(RuleBin(v, whole.min[c], whole.max[c], bins))];
                    }
                // ASSERT stops at the first differing bin, so one broken component does not flood
                // the output.
                for (int b = 0; b < bins; ++b)
                    ASSERT_EQ(counters[size_t(c * bins + b)], ref[size_t(b)])
                        << "component " << c << " bin " << b;
            }
        }
    }
}

// A GDI region built from a polygon and a rectangle that reaches past the layer: only its pixels
// inside the 10 × 8 layer are counted.
TEST(LayerStatistics, RegionHandlesCountTheirPixelsInsideTheLayer)
{
    CRDPLayer layer;
    ASSERT_NE(layer.CreateTempLayer(10, 8, 4), nullptr);
    // Columns 0..4 hold 1 and columns 5..9 hold 100, so with 2 bins over 1..100 each value falls
    // in its own bin.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) layer.SetValue(x, y, x < 5 ? 1.0 : 100.0);
    ASSERT_TRUE(layer.StatisticCountRect(nullptr));
    // Two rectangles, one reaching past the layer's right and bottom edges.
    const POINT corners[] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}};
    HRGN region = CreatePolygonRgn(corners, 4, ALTERNATE);
    // Of 8..13 × 6..11, only columns 8..9 and rows 6..7 lie inside the layer: 4 pixels of value
    // 100.
    HRGN outer = CreateRectRgn(8, 6, 14, 12);
    ASSERT_NE(CombineRgn(region, region, outer, RGN_OR), ERROR);
    DWORD counters[2] = {};
    // 6 + 4 samples; the 32 pixels of the rectangle outside the layer are not counted.
    EXPECT_EQ(layer.CalcHistRgn(region, 2, counters, sizeof counters), 6 + 4);
    EXPECT_EQ(counters[0], 6u) << "the value 1 of the left rectangle";
    EXPECT_EQ(counters[1], 4u) << "the value 100 inside the layer only";
    DeleteObject(region);
    DeleteObject(outer);
}

// Degenerate inputs: a constant layer, a NaN and an empty rectangle must leave finite extremes,
// deviation and mean.
TEST(LayerStatistics, ConstantNanAndEmptyInputsGiveFiniteResults)
{
    CRDPLayer layer;
    ASSERT_NE(layer.CreateTempLayer(4, 4, 7), nullptr);
    // Sets all 16 samples of the 4 × 4 layer to 3.
    ASSERT_TRUE(layer.SetValue(3.0, nullptr));
    ASSERT_TRUE(layer.StatisticCountRect(nullptr));
    EXPECT_EQ(layer.Min(), 3.0);
    EXPECT_EQ(layer.Max(), 3.0);
    EXPECT_EQ(layer.StdDev(), 0.0);
    // With min = max every value is at or below lo, so all 16 go to bin 0, as RuleBin also rules.
    EXPECT_EQ(layer.HistAdr()[0], 16u) << "a constant layer counts in the first bin";
    // One sample becomes NaN and another -1, leaving 14 samples of 3 and one of -1.
    layer.SetValue(1, 1, std::nan(""));
    layer.SetValue(2, 2, -1.0);
    ASSERT_TRUE(layer.StatisticCountRect(nullptr));
    EXPECT_EQ(layer.Min(), -1.0);
    EXPECT_EQ(layer.Max(), 3.0);
    DWORD total = 0;
    for (int b = 0; b < 256; ++b) total += layer.HistAdr()[b];
    // 16 samples less the NaN: 15 counted in the histogram.
    EXPECT_EQ(total, 15u) << "NaN samples are not counted";
    // Entirely outside the 4 × 4 layer, so the rectangle selects no sample.
    const RECT outside{10, 10, 12, 12};
    ASSERT_TRUE(layer.StatisticCountRect(&outside));
    EXPECT_EQ(layer.Mean(), 0.0);
}

// Complex samples (-1, +0), (-1, -0), (0, 0) and (2, 1e-30): their phases are +pi, -pi, 0 and
// about 5e-31, so the phase extremes depend on the sign of zero.
TEST(LayerStatistics, PhaseExtremesFollowSignedZerosExactly)
{
    CRDPLayer layer;
    ASSERT_NE(layer.CreateTempLayer(4, 1, 9), nullptr);
    const double row[8] = {-1.0, 0.0, -1.0, -0.0, 0.0, 0.0, 2.0, 1e-30};
    ASSERT_TRUE(layer.SetLineFromDouble(0, row, 4));
    ASSERT_TRUE(layer.StatisticCountRect(nullptr));
    const void* phase = layer.GetTag(TAG_PHASE_STATISTICS);
    // The sample with a negative zero imaginary part gives the minimum phase exactly -pi.
    EXPECT_EQ(At(phase, 8), -std::numbers::pi) << "(-1, -0)";
    EXPECT_EQ(At(phase, 16), std::numbers::pi) << "(-1, +0)";
    // Amplitudes are 1, 1, 0 and 2.
    EXPECT_EQ(layer.Min(), 0.0);
    EXPECT_EQ(layer.Max(), 2.0);
    std::vector<DWORD> counters(4 * 256);
    // Four complex samples, four blocks of 256 counters; the phase block starts at 256.
    ASSERT_EQ(layer.CalcHist(nullptr, 256, counters.data(), 4 * 256 * 4), 4);
    EXPECT_EQ(counters[256 + 0], 1u) << "-pi";
    // The maximum phase is the range's top, which RuleBin puts in the last bin.
    EXPECT_EQ(counters[256 + 255], 1u) << "+pi";
    // Over -pi..pi, 0 is halfway: floor(256 · pi / (2 pi)) = 128, and 5e-31 is far too small to
    // leave that bin.
    EXPECT_EQ(counters[256 + 128], 2u) << "0 and almost 0";
}

// Progress reporting on a 2000 × 300 layer, and a cancel raised through the meter that must leave
// the previous statistics in place.
TEST(LayerStatistics, ProgressStepsOncePerRowAndACancelKeepsTheOldStatistics)
{
    RecordingMeter meter;
    CRDPLayer layer(&meter);
    ASSERT_NE(layer.CreateTempLayer(2000, 300, 7), nullptr);
    ASSERT_TRUE(layer.SetValue(1.0, nullptr));
    ASSERT_TRUE(layer.StatisticCountRect(nullptr));
    // The meter's range and its step count are both 600 for the 300 rows.
    EXPECT_EQ(meter.High(), 600.0);
    EXPECT_EQ(meter.Steps(), 600);
    // Codes 3 and 9 take different numbers of passes yet report the same 600 steps.
    for (int code : {3, 9}) {  // counted in one pass; complex in two
        RecordingMeter other;
        CRDPLayer more(&other);
        ASSERT_NE(more.CreateTempLayer(2000, 300, code), nullptr);
        ASSERT_TRUE(more.StatisticCountRect(nullptr));
        EXPECT_EQ(other.Steps(), 600) << code;
    }

    // Changes the maximum to 50, so statistics stored by the cancelled pass would show.
    layer.SetValue(0, 0, 50.0);
    RecordingMeter stopping;
    // The meter stops the work at its hundredth report, well before the 600 of a full pass.
    stopping.StopAtReport(100);
    layer.SetMeterInfo(&stopping);
    try {
        layer.StatisticCountRect(nullptr);
        ADD_FAILURE() << "the cancel should pass through";
    } catch (CRDPExcept* e) {
        EXPECT_EQ(e->GetCode(), RDP_ERROR_CANCEL);
        e->Delete();
    }
    // The maximum is still 1 from the earlier pass and the statistics stay ready.
    EXPECT_EQ(layer.Max(), 1.0) << "nothing of the cancelled pass was stored";
    EXPECT_TRUE(layer.StatsReady());
}

// Values on and beside each of the 99 inner edges of 0..1000 in tenths, on F64 and F32 layers,
// binned into 100, 256, 7 and 1000 bins, compared with RuleBin.
TEST(LayerStatistics, HistogramBinsFollowTheRuleOnAndBesideEveryEdge)
{
    // A product with bins / range puts 29.999999999999996 of 0..1000 in bin 3; the rule's
    // quotient by the width 10 is 2.9999999999999996, bin 2.
    std::vector<double> values = {0.0, 1000.0, 29.999999999999996, 30.0, 7.0, 999.9999999999999};
    // Edges 10, 20 .. 990, each with the next double below and above it.
    for (int k = 1; k < 100; ++k) {  // every edge, and the doubles on either side of it
        const double edge = k * 10.0;
        values.insert(values.end(), {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 2000.0)});
    }
    // On code 7 the doubles are rounded to float when stored, so the reference reads each sample
    // back with GetValue instead of using `values`.
    for (const int code : {8, 7}) {
        SCOPED_TRACE(typeInfo(code).name);
        const int w = int(values.size());
        CRDPLayer layer;
        ASSERT_NE(layer.CreateTempLayer(w, 1, code), nullptr);
        ASSERT_TRUE(layer.SetLineFromDouble(0, values.data(), w));
        ASSERT_TRUE(layer.StatisticCountRect(nullptr));
        // 0 and 1000 are in the list, so the range is exactly 0..1000 on both types.
        ASSERT_EQ(layer.Min(), 0.0);
        ASSERT_EQ(layer.Max(), 1000.0);
        for (const int bins : {100, 256, 7, 1000}) {
            SCOPED_TRACE(bins);
            std::vector<DWORD> counters(static_cast<size_t>(bins));
            // Each bin count returns every one of the w samples.
            ASSERT_EQ(layer.CalcHist(nullptr, bins, counters.data(), bins * 4), w);
            std::vector<DWORD> want(static_cast<size_t>(bins));
            for (int x = 0; x < w; ++x) ++want[size_t(RuleBin(layer.GetValue(x, 0), 0.0, 1000.0, bins))];
            EXPECT_EQ(counters, want);
            // With 256 bins CalcHist must agree with the histogram StatisticCountRect stored.
            if (bins == 256) {
                EXPECT_TRUE(std::equal(want.begin(), want.end(), layer.HistAdr()))
                    << "the statistics' histogram";
            }
            if (bins == 100 && code == 8) {
                EXPECT_EQ(BinOf(29.999999999999996, 0.0, 1000.0, 100), 2);
            }
        }
    }
}

namespace {

/// Samples of one type held in memory, as the kernels read a layer's rows.
template <class T>
struct MemoryLayer {
    // Samples of all rows back to back, row y starting at y · width.
    std::vector<T> samples;
    // Row pointers handed to the kernels; they point into `samples`.
    std::vector<const void*> rows;
    // Rebuilds the row pointers on each call, so it must run after `samples` has stopped growing,
    // since a reallocation would leave older pointers dangling.
    SampleRows Rows(int code, int width, int height)
    {
        rows.clear();
        for (int y = 0; y < height; ++y) rows.push_back(samples.data() + size_t(y) * size_t(width));
        // The returned rows refer to this object's vectors, so the MemoryLayer must outlive them.
        return SampleRows{rows.data(), width, height, code};
    }
};

/// Counts of `values` in `bins` bins of lo..hi by the exact rule.
std::vector<DWORD> RuleCounts(const std::vector<double>& values, double lo, double hi, int bins)
{
    // One counter per bin, each value counted once by RuleBin.
    std::vector<DWORD> counts(size_t(bins), 0);
    for (double v : values) ++counts[size_t(RuleBin(v, lo, hi, bins))];
    return counts;
}

/// The first bin where two histograms differ, for a message.
std::string FirstDifference(const DWORD* got, const std::vector<DWORD>& want)
{
    // Returns an empty string when the histograms agree, so it can be streamed into a message
    // unconditionally.
    for (size_t b = 0; b < want.size(); ++b)
        if (got[b] != want[b])
            return "bin " + std::to_string(b) + ": " + std::to_string(got[b]) + " counted, " +
                   std::to_string(want[b]) + " by the rule";
    return "";
}

}  // namespace

// Integer layers over their full range, in many bin counts: every sample at or beside a bin edge
// must land where the exact rule puts it.
TEST(LayerStatistics, IntegerSamplesOnAndBesideEveryEdgeLandInTheRulesBin)
{
    // Full ranges: for each bin count every value (8-bit) or the integers at and beside each
    // edge lo + k (hi - lo) / bins, so that every edge that is a whole number holds a sample.
    struct Kind {
        int code;
        std::int64_t lo, hi;
        // The step is 1 for U8, 7 for U16, 11 for S16 and 3 for S32.
        int step;  // bin counts 2..100, then in this step: a 16-bit layer costs a table of all values
    };
    // Each kind's range is its type's full limits, so the edges lie where the layer's own extremes
    // would put them.
    const Kind kinds[] = {{int(DataType::U8), 0, 255, 1},
                          {int(DataType::U16), 0, 65535, 7},
                          {int(DataType::S16), -32768, 32767, 11},
                          {int(DataType::S32), -2147483648LL, 2147483647LL, 3}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(typeInfo(kind.code).name);
        // The lambda is instantiated for the sample type of the code; only integral types run its
        // body.
        visitSampleType(kind.code, [&]<class T>(Tag<T>) {
            if constexpr (std::is_integral_v<T>) {
                // The range is set by hand to the type's limits, not computed from the samples.
                MinMaxResult range;
                range.min[0] = double(kind.lo);
                range.max[0] = double(kind.hi);
                // Fixed counts around 256 and 1000 are tested even where the stepped loop skips
                // them.
                std::vector<int> counts = {2, 3, 100, 255, 256, 257, 999, 1000};
                // 8- and 32-bit types take every count 2..99 and then kind.step; 16-bit types use
                // their step from the start.
                for (int bins = 2; bins <= 1000; bins += bins < 100 && sizeof(T) != 2 ? 1 : kind.step)
                    counts.push_back(bins);
                for (const int bins : counts) {
                    MemoryLayer<T> layer;
                    std::vector<double> values = {double(kind.lo), double(kind.hi)};
                    // 8-bit types bin all 256 values; wider types take the values around each edge
                    // below.
                    for (std::int64_t v = kind.lo + 1; sizeof(T) == 1 && v < kind.hi; ++v)
                        values.push_back(double(v));
                    for (int k = 1; sizeof(T) > 1 && k < bins; ++k) {
                        // Integer division truncates: U16 with 7 bins gives edge 65535 / 7 = 9362
                        // for k = 1, while the true edge is 9362.14, so 9362 is the last of bin 0
                        // and 9363 the first of bin 1.
                        const std::int64_t edge = kind.lo + k * (kind.hi - kind.lo) / bins;
                        // The three integers around each edge, clamped to the type's range so no
                        // value wraps when converted to T.
                        for (std::int64_t v = std::max(edge - 1, kind.lo); v <= std::min(edge + 1, kind.hi);
                             ++v)
                            values.push_back(double(v));
                    }
                    // Every value lies within T's range, so the conversion is exact.
                    for (double v : values) layer.samples.push_back(T(v));
                    const int w = int(values.size());
                    std::vector<DWORD> counters(static_cast<size_t>(bins));
                    // One row of w samples; the kernel returns how many it binned, all w of them.
                    ASSERT_EQ(
                        ComputeHistogram(layer.Rows(kind.code, w, 1), SpansOfRect(RECT{0, 0, w, 1}, w, 1),
                                         range, bins, counters.data()),
                        std::uint64_t(w));
                    const std::vector<DWORD> want = RuleCounts(values, range.min[0], range.max[0], bins);
                    ASSERT_EQ(counters, want) << bins << " bins, " << FirstDifference(counters.data(), want);
                }
            }
        });
    }
    // The example of the report: 0..4095 once each in 100 bins. 2457 = 60 x 40.95 starts bin 60.
    MemoryLayer<std::uint16_t> ramp;
    std::vector<double> values;
    for (int v = 0; v < 4096; ++v) {
        ramp.samples.push_back(std::uint16_t(v));
        values.push_back(v);
    }
    const SampleRows src = ramp.Rows(int(DataType::U16), 64, 64);
    MinMaxResult range = ComputeMinMax(src, SpansOfRect(RECT{0, 0, 64, 64}, 64, 64));
    std::vector<DWORD> counters(100);
    // Bin width 40.95: bin 59 is [2416.05, 2457), holding 2417..2456, 40 values; bin 60 is [2457,
    // 2497.95), holding 2457..2497, 41 values.
    ComputeHistogram(src, SpansOfRect(RECT{0, 0, 64, 64}, 64, 64), range, 100, counters.data());
    EXPECT_EQ(counters[59], 40u);
    EXPECT_EQ(counters[60], 41u);
    EXPECT_EQ(counters, RuleCounts(values, 0, 4095, 100));
}

// Complex integer types: amplitudes, phases and parts of samples at and near their parts' limits
// must be binned as the exact rule puts them, by the statistics and by ComputeHistogram.
TEST(LayerStatistics, PhasesAndAmplitudesOfComplexIntegersAtTheirLimitsLandInTheRulesBins)
{
    for (const int code : {11, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE(typeInfo(code).name);
        visitSampleType(code, [&]<class T>(Tag<T>) {
            // Only complex types with integer parts run; other codes compile the body away.
            if constexpr (IsComplex<T> && !std::is_floating_point_v<PartType<T>>) {
                using P = PartType<T>;
                // Extremes of one part, widened to 64 bits so the candidates below can be formed
                // without overflow.
                constexpr std::int64_t lo = std::numeric_limits<P>::min(), hi = std::numeric_limits<P>::max();
                // 8-bit parts: every pair; wider ones: every pair of parts at and near their
                // limits, zero and the middle.
                std::vector<std::int64_t> parts;
                if constexpr (sizeof(P) == 1) {
                    // 8-bit parts: all 256 values, giving a 256 × 256 layer of every pair.
                    for (std::int64_t v = lo; v <= hi; ++v) parts.push_back(v);
                } else {
                    for (std::int64_t v :
                         {lo, lo + 1, lo + 2, std::int64_t(-2), std::int64_t(-1), std::int64_t(0),
                          std::int64_t(1), std::int64_t(2), hi / 2, hi / 2 + 1, hi - 2, hi - 1, hi})
                        if (v >= lo && v <= hi && std::find(parts.begin(), parts.end(), v) == parts.end())
                            parts.push_back(v);
                }
                // The layer is side × side: imaginary parts down the rows, real parts across.
                const int side = int(parts.size());
                MemoryLayer<T> layer;
                std::vector<double> comp[4];
                for (std::int64_t i : parts)
                    for (std::int64_t r : parts) {
                        layer.samples.push_back(T{P(r), P(i)});
                        // The reference amplitude comes from the same Amplitude as the kernels, so
                        // the comparison is of the binning, not of the amplitude formula.
                        comp[0].push_back(Amplitude(double(r), double(i)));
                        comp[1].push_back(std::atan2(double(i), double(r)));
                        comp[2].push_back(double(r));
                        comp[3].push_back(double(i));
                    }
                const SampleRows src = layer.Rows(code, side, side);
                const SpanList whole = SpansOfRect(RECT{0, 0, side, side}, side, side);
                MinMaxResult range;
                // One pass fills the four components' statistics and histograms and writes their
                // extremes into `range`.
                const auto stats = ComputeStatistics(src, whole, &range);
                for (int c = 0; c < 4; ++c) {
                    // The extremes must equal the components' exact minimum and maximum, with no
                    // tolerance.
                    ASSERT_EQ(range.min[c], *std::min_element(comp[c].begin(), comp[c].end()));
                    ASSERT_EQ(range.max[c], *std::max_element(comp[c].begin(), comp[c].end()));
                    const std::vector<DWORD> want = RuleCounts(comp[c], range.min[c], range.max[c], 256);
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), stats[c].hist.begin()))
                        << "the statistics' histogram of component " << c << ", "
                        << FirstDifference(stats[c].hist.data(), want);
                }
                // Bin counts 2..1000 for the few samples of wide parts; some for the 65536 of
                // 8-bit ones.
                std::vector<int> counts = {2, 3, 100, 256, 999, 1000};
                // For wider parts, every count from 4 to 99 and then every seventh up to 999.
                if (sizeof(P) > 1)
                    for (int bins = 4; bins < 1000; bins += bins < 100 ? 1 : 7) counts.push_back(bins);
                for (const int bins : counts) {
                    std::vector<DWORD> counters(4 * size_t(bins));
                    // Bins over the extremes just found; component c's counts start at c · bins.
                    ComputeHistogram(src, whole, range, bins, counters.data());
                    for (int c = 0; c < 4; ++c) {
                        const std::vector<DWORD> want = RuleCounts(comp[c], range.min[c], range.max[c], bins);
                        ASSERT_TRUE(std::equal(want.begin(), want.end(), counters.begin() + c * bins))
                            << bins << " bins, component " << c << ", "
                            << FirstDifference(counters.data() + c * bins, want);
                    }
                }
            }
        });
    }
}

// Moments of two alternating values near the ends of the double range, where a naive sum,
// difference or square overflows or underflows.
TEST(LayerStatistics, FiniteLayersNearTheEndsOfTheDoubleRangeHaveFiniteCorrectMoments)
{
    // Two values a and b alternating over layers of one band and of several: the mean is
    // (a + b) / 2 and the deviation |a - b| / 2, whatever the sums do on the way.
    struct Case {
        double a, b;
    };
    // 1.5e308 + 1.35e308 = 2.85e308 exceeds the largest double, about 1.797e308.
    const Case cases[] = {
        {1.5e308, 1.35e308},  // the sum overflows
        {1.5e308, -1.5e308},  // so does the difference
        {1e-310, -1e-310},    // the squares underflow
        {3e-160, 1e-160},     // the squares are subnormal
        {1e300, 1e300 * (1 + 0x1p-50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        const long double half = 0.5L;
        // Halving before adding keeps the expected mean finite: 0.75e308 + 0.675e308 = 1.425e308.
        const double mean = double(half * c.a + half * c.b);
        const double sd = double(std::abs(half * c.a - half * c.b));
        for (const int code : {int(DataType::F64), int(DataType::C128)}) {
            for (const auto& [w, h] : {std::pair{2, 1}, std::pair{700, 200}}) {
                // Complex layers are checked on the one-row layer only.
                if (code == int(DataType::C128) && h > 1) continue;  // the merge of bands is the same
                SCOPED_TRACE(std::string(typeInfo(code).name) + " " + std::to_string(w) + " x " +
                             std::to_string(h));
                const bool complex = isComplexType(code);
                std::vector<double> row;
                for (int x = 0; x < w; ++x) {
                    row.push_back(x % 2 ? c.b : c.a);
                    // Every imaginary part is 1, so the real parts carry the alternating values.
                    if (complex) row.push_back(1.0);  // not zero: a zero part takes the careful phase
                }
                CRDPLayer layer;
                ASSERT_NE(layer.CreateTempLayer(w, h, code), nullptr);
                for (int y = 0; y < h; ++y) ASSERT_TRUE(layer.SetLineFromDouble(y, row.data(), w));
                for (const bool split : {false, true}) {
                    SCOPED_TRACE(split ? "MaxMinCount and StatsCalc" : "StatisticCountRect");
                    // Each layer goes through both the one-pass and the two-call path.
                    ASSERT_TRUE(CountWholeLayer(layer, split));
                    // Real layers: the values; complex ones: their real parts.
                    const void* block =
                        complex ? layer.GetTag(TAG_PART_STATISTICS) : layer.GetTag(TAG_STATISTICS);
                    ASSERT_NE(block, nullptr);
                    // Within the rounding of sums over a band of 2^17 values.
                    EXPECT_NEAR(At(block, 32), mean, 1e-11 * std::max(std::abs(c.a), std::abs(c.b)))
                        << "mean";
                    // The deviation's tolerance is relative to the deviation itself, so near-equal
                    // a and b of the last case are still checked closely.
                    EXPECT_NEAR(At(block, 24), sd, 1e-11 * sd) << "deviation";
                }
            }
        }
    }
}

// A layer file written without statistics blocks: StatisticCountRect must create the real and
// imaginary block whether the file is opened read-only or writable.
TEST(LayerStatistics, RealAndImaginaryStatisticsAreKeyFourOnceComputed)
{
    // A file with no statistics blocks at all, as another writer may leave it.
    TempDir dir;
    const std::string path = dir.File("bare.rdp");
    // Four complex samples: real parts 1, 3, -5, 7 and imaginary parts -2, 4, 6, -8.
    const float parts[8] = {1, -2, 3, 4, -5, 6, 7, -8};
    Bytes samples(sizeof parts);
    std::memcpy(samples.data(), parts, sizeof parts);
    WriteFile(path, Fixture(2, 4, 1, 9, samples).bytes);
    // Read-only comes first, so that pass still sees a file without statistics blocks.
    for (const int mode : {kOpenReadOnly, kOpenWritable}) {
        SCOPED_TRACE(mode);
        CRDPLayer layer;
        ASSERT_NE(layer.OpenLayer(path.c_str(), mode), nullptr);
        ASSERT_TRUE(layer.StatisticCountRect(nullptr));
        const void* both = layer.GetTag(TAG_PART_STATISTICS);
        ASSERT_NE(both, nullptr);
        // Two blocks of 1064 bytes each: a 40-byte header and 256 four-byte counters, real first,
        // imaginary after.
        EXPECT_EQ(layer.GetSizeTag(TAG_PART_STATISTICS), 2 * 1064);
        EXPECT_EQ(At(both, 8), -5.0) << "real minimum";
        EXPECT_EQ(At(both, 16), 7.0) << "real maximum";
        // (1 + 3 - 5 + 7) / 4 = 1.5.
        EXPECT_EQ(At(both, 32), 1.5) << "real mean";
        EXPECT_EQ(At(both, 1064 + 8), -8.0) << "imaginary minimum";
        EXPECT_EQ(At(both, 1064 + 16), 6.0) << "imaginary maximum";
        // (-2 + 4 + 6 - 8) / 4 = 0.
        EXPECT_EQ(At(both, 1064 + 32), 0.0) << "imaginary mean";
        std::vector<BYTE> copy(2 * 1064);
        // The sized GetTag copies the whole two-block tag into the caller's buffer.
        EXPECT_NE(layer.GetTag(TAG_PART_STATISTICS, int(copy.size()), copy.data()), nullptr);
        EXPECT_EQ(At(copy.data(), 16), layer.reMax());
        EXPECT_EQ(At(copy.data(), 1064 + 16), layer.imMax());
        // Closing the writable layer is what stores its new blocks in the file.
        ASSERT_TRUE(layer.CloseLayer());
    }
    // Opened read-only without computing anything, so the blocks found must be those the writable
    // pass stored.
    CRDPLayer again;  // the writable pass stored them
    ASSERT_NE(again.OpenLayer(path.c_str(), kOpenReadOnly), nullptr);
    ASSERT_NE(again.GetTag(TAG_PART_STATISTICS), nullptr);
    EXPECT_EQ(again.reMax(), 7.0);
}

// Infinite samples on the one-pass path and on the two-call path: the same mean and an infinite
// deviation, on real layers and on complex layers' amplitude or real part.
TEST(LayerStatistics, InfiniteSamplesGiveTheSameMomentsOnEveryPath)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int code;
        std::vector<double> row;  // parts of one row
        int component;            // checked component (complex: 0 amplitude, 2 real)
        double mean;              // NaN: both infinities
    };
    // The row is repeated on 3 rows. "F64 both" mixes +inf and -inf, so its mean is NaN.
    const std::vector<Case> cases = {
        {"F64 +inf", 8, {1, 2, inf, 4, 5, 6}, 0, inf},
        {"F32 -inf first", 7, {-inf, 2, 3, 4, 5, 6}, 0, -inf},
        {"F64 both", 8, {1, -inf, 3, inf, 5, 6}, 0, std::nan("")},
        {"C128 real +inf", 10, {1, 1, inf, 0, 3, 1}, 2, inf},
        {"C64 amplitude", 9, {1, 1, 2, -inf, 3, 1}, 0, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool complex = isComplexType(c.code);
        // A complex row holds two parts per sample, so 6 parts make 3 samples.
        const int w = int(c.row.size()) / (complex ? 2 : 1);
        CRDPLayer layer;
        ASSERT_NE(layer.CreateTempLayer(w, 3, c.code), nullptr);
        for (int y = 0; y < 3; ++y) ASSERT_TRUE(layer.SetLineFromDouble(y, c.row.data(), w));
        // Component 0 is read from the value statistics and component 2 from the real block of the
        // part statistics, both at mean 32 and deviation 24.
        auto moments = [&] {
            const void* block =
                c.component == 0 ? layer.GetTag(TAG_STATISTICS) : layer.GetTag(TAG_PART_STATISTICS);
            return std::pair{At(block, 32), At(block, 24)};
        };
        ASSERT_TRUE(layer.StatisticCountRect(nullptr));
        const auto once = moments();
        // The two-call path overwrites the same tags, so the first pass's results are copied out
        // before it runs.
        ASSERT_TRUE(layer.MaxMinCount(nullptr));
        ASSERT_TRUE(layer.StatsCalc(nullptr));
        const auto twice = moments();
        for (const auto& [mean, sd] : {once, twice}) {
            if (std::isnan(c.mean))
                EXPECT_TRUE(std::isnan(mean)) << mean;
            else
                EXPECT_EQ(mean, c.mean);
            // Any infinite sample makes the deviation +inf on both paths.
            EXPECT_EQ(sd, inf);
        }
        if (complex) {  // the finite components keep finite moments
            // atan2 of finite and infinite parts is finite, so the phase mean stays finite.
            EXPECT_TRUE(std::isfinite(At(layer.GetTag(TAG_PHASE_STATISTICS), 32)));
        }
    }
}

// 32-bit integers within 6 of their type's top over several bands: the mean and deviation must be
// exact within the doubles near the top.
TEST(LayerStatistics, MeansOfThirtyTwoBitIntegersNearTheirLimitsAreExact)
{
    // Values a few units below the largest S32 (and U32) over several bands: the exact mean
    // and deviation from integer sums, against the layer's on both paths.
    const int w = 701, h = 500;
    // S32 tops at 2147483647 and U32 at 4294967295; the values are top - 0..6.
    for (const auto& [code, top] : {std::pair{6, 2147483647.0}, std::pair{5, 4294967295.0}}) {
        SCOPED_TRACE(typeInfo(code).name);
        CRDPLayer layer;
        ASSERT_NE(layer.CreateTempLayer(w, h, code), nullptr);
        std::mt19937 rng(5);
        // An integer sum of the 350500 values cannot round, unlike a double sum.
        __int128 sum = 0;
        std::vector<std::int64_t> values;
        std::vector<double> row(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                row[size_t(x)] = top - double(rng() % 7);
                values.push_back(std::int64_t(row[size_t(x)]));
                sum += values.back();
            }
            ASSERT_TRUE(layer.SetLineFromDouble(y, row.data(), w));
        }
        // Mean and deviation from the exact sum; the deviation of values spread over 7 integers is
        // about 2.
        const long double n = values.size();
        const long double exactMean = static_cast<long double>(sum) / n;
        long double m2 = 0;
        for (std::int64_t v : values) m2 += (v - exactMean) * (v - exactMean);
        const double exactSd = double(std::sqrt(m2 / n));
        // The doubles near 2^31 are 2^-22 apart (2^-21 near 2^32); the difference is negative,
        // hence abs below.
        const double ulp = std::nextafter(top, 0.0) - top;  // a unit in the last place near the top
        for (const bool split : {false, true}) {
            SCOPED_TRACE(split ? "MaxMinCount and StatsCalc" : "StatisticCountRect");
            ASSERT_TRUE(CountWholeLayer(layer, split));
            // The mean may be off by at most two of those units, about 4.8e-7 for S32.
            EXPECT_NEAR(layer.Mean(), double(exactMean), 2 * std::abs(ulp));
            EXPECT_NEAR(layer.StdDev(), exactSd, 1e-9 * exactSd);
        }
    }
}

// Amplitudes of complex doubles whose squares would overflow or underflow: the layer's values and
// the Amplitude function must equal std::hypot.
TEST(LayerStatistics, AmplitudesNeverOverflowOrUnderflow)
{
    const double big = 1.797e308, tiny = 3e-300;
    // Samples (big, 0), (0, -big), (tiny, tiny) and (3, 4): squares of big overflow, squares of
    // tiny underflow to zero.
    const double row[8] = {big, 0.0, 0.0, -big, tiny, tiny, 3.0, 4.0};
    CRDPLayer layer;
    ASSERT_NE(layer.CreateTempLayer(4, 1, 10), nullptr);
    ASSERT_TRUE(layer.SetLineFromDouble(0, row, 4));
    EXPECT_EQ(layer.GetValue(0, 0, kAmplitude), big);
    // hypot(tiny, tiny) is about 4.24e-300; squaring first would give 0.
    EXPECT_EQ(layer.GetValue(2, 0, kAmplitude), std::hypot(tiny, tiny));
    ASSERT_TRUE(layer.StatisticCountRect(nullptr));
    // The extremes are the largest and smallest amplitudes.
    EXPECT_EQ(layer.Max(), big);
    EXPECT_EQ(layer.Min(), std::hypot(tiny, tiny));
    // Amplitude against the library's hypot where the squares would overflow or underflow.
    for (const auto& [re, im] :
         std::vector<std::pair<double, double>>{{big, 0},
                                                {-big, big},
                                                {tiny, 0},
                                                {0x1p-1074, 0},
                                                {1e-160, 1e-160},
                                                {1e200, 1e-200},
                                                {0, -0.0},
                                                {3, 4},
                                                {std::numeric_limits<double>::infinity(), -2.0}}) {
        // Includes (inf, -2), whose amplitude is inf.
        EXPECT_EQ(Amplitude(re, im), std::hypot(re, im)) << re << " " << im;
    }
    // The C standard's hypot returns +inf when one argument is infinite even if the other is NaN;
    // Amplitude instead gives NaN here.
    EXPECT_TRUE(std::isnan(Amplitude(std::numeric_limits<double>::infinity(), std::nan(""))))
        << "a NaN part leaves no amplitude, as it leaves no phase";
}

// AmplitudesAndPhases in chunks: phases within the fine or coarse bound of atan2, exact where a
// part is zero or not finite, and amplitudes equal to Amplitude.
TEST(LayerStatistics, FastPhasesStayWithinTheirBoundOfAtan2)
{
    using namespace statistics_detail;
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, double>> parts;
    // All 100 pairs of these parts: zeros of both signs, infinities, a subnormal and very large
    // values.
    const double specials[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, 1e-310, -1e300, 0x1p1023, 3.5};
    for (double r : specials)
        for (double i : specials) parts.push_back({r, i});
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(-4.0, 4.0), scale(-300, 300);
    for (int k = 0; k < 20000; ++k) {
        // Random angles and magnitudes from 1e-30 to 1e30.
        const double a = angle(rng), m = std::pow(10.0, scale(rng) / 10);
        parts.push_back({m * std::cos(a), m * std::sin(a)});
    }
    // A last sample with a NaN real part.
    parts.push_back({std::nan(""), 1.0});
    for (const bool coarse : {false, true})
        for (size_t at = 0; at < parts.size(); at += kChunk) {
            SCOPED_TRACE(coarse ? "coarse" : "fine");
            ComplexChunk c;
            c.n = int(std::min<size_t>(kChunk, parts.size() - at));
            for (int k = 0; k < c.n; ++k) std::tie(c.re[k], c.im[k]) = parts[at + size_t(k)];
            AmplitudesAndPhases(c, coarse);
            for (int k = 0; k < c.n; ++k) {
                const auto [r, i] = parts[at + size_t(k)];
                SCOPED_TRACE(std::to_string(r) + " " + std::to_string(i));
                if (std::isnan(r)) {
                    // A NaN part makes the sample's phase, amplitude and imaginary part NaN.
                    EXPECT_TRUE(std::isnan(c.phase[k]) && std::isnan(c.amp[k]) && std::isnan(c.im[k]));
                    continue;
                }
                const double exact = std::atan2(i, r);
                // Zero or non-finite parts must give atan2's result exactly, sign of zero
                // included.
                if (r == 0 || i == 0 || !std::isfinite(r) || !std::isfinite(i)) {
                    EXPECT_EQ(std::signbit(c.phase[k]), std::signbit(exact));
                    EXPECT_EQ(c.phase[k], exact);
                } else {
                    EXPECT_LE(std::abs(c.phase[k] - exact), coarse ? kCoarsePhaseError : kPhaseError);
                }
                EXPECT_EQ(c.amp[k], Amplitude(r, i));
            }
        }
}

// The vector load of single-precision chunks: it applies only to whole chunks free of zero, NaN
// and infinite parts, and then matches the careful load bit for bit.
TEST(LayerStatistics, SinglePrecisionChunksLoadAsTheCarefulLoadDoes)
{
    using namespace statistics_detail;
    using C = std::complex<float>;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> part(-1e3f, 1e3f);
    std::vector<C> p(kChunk);
    for (C& v : p) v = {part(rng), part(rng)};
    // The smallest subnormal float and a part near the float maximum.
    p[5] = {1e-45f, -3e38f};  // the smallest and nearly the largest parts
    p[6] = {-2.5f, 1e-38f};
    struct Case {
        const char* name;
        int n;
        // Optional sample replacing sample 37.
        std::optional<C> special;  // at sample 37
        // True where LoadFloatChunk is expected to take the vector load on a machine with AVX2.
        bool vector;
    };
    const Case cases[] = {
        {"whole chunk", kChunk, {}, true},
        {"not a multiple of eight", 8 * 5 + 3, {}, false},
        {"a zero part", kChunk, C{0.0f, 1.0f}, false},
        {"a NaN part", kChunk, C{1.0f, std::nanf("")}, false},
        {"an infinite part", kChunk, C{-std::numeric_limits<float>::infinity(), 1.0f}, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<C> q = p;
        if (t.special) q[37] = *t.special;
        ComplexChunk fast, careful;
        // The load reports whether it applied; without AVX2 it never does.
        ASSERT_EQ(LoadFloatChunk(q.data(), t.n, fast), t.vector && platform::UseAvx2());
        // Nothing to compare where the vector load did not run.
        if (!t.vector || !platform::UseAvx2()) continue;
        LoadChunk(q.data(), t.n, careful);
        EXPECT_EQ(fast.n, careful.n);
        for (const auto member :
             {&ComplexChunk::re, &ComplexChunk::im, &ComplexChunk::amp, &ComplexChunk::phase}) {
            // The four component arrays must be the same bytes over the loaded samples.
            EXPECT_EQ(std::memcmp(fast.*member, careful.*member, sizeof(double) * size_t(t.n)), 0);
            // Such a chunk holds no NaN, and is summed without masks: to the same bits.
            double got[4] = {-1.0, 1.0, 0.5, 0.25}, want[4] = {-1.0, 1.0, 0.5, 0.25};
            // Both runs start from the same nonzero accumulators and count, so any difference
            // comes from the masked and unmasked summing.
            std::uint64_t gotN = 3, wantN = 3;
            FloatRun(fast.*member, t.n, 0.75, got[0], got[1], got[2], got[3], gotN, true);
            FloatRun(fast.*member, t.n, 0.75, want[0], want[1], want[2], want[3], wantN, false);
            EXPECT_EQ(std::memcmp(got, want, sizeof got), 0);
            EXPECT_EQ(gotN, wantN);
        }
    }
}

// ExactBinsOfChunk bins complex float chunks on all four components exactly as the rules do,
// including parts placed on bin edges and one float beside them.
TEST(LayerStatistics, SinglePrecisionPassBinsComplexChunksExactly)
{
    using namespace statistics_detail;
    using C = std::complex<float>;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The real parts' bins are 10 wide and the imaginary parts' 7.8125, so samples on their
    // edges and one float beside them must be binned from their exact values.
    const BinRule rules[4] = {
        {0.0, 1414.3, 256}, {-3.14159, 3.14159, 256}, {-1000.0, 1000.0, 200}, {-1000.0, 1000.0, 256}};
    FloatBinParams params[4];
    for (int j = 0; j < 4; ++j)
        ASSERT_TRUE(FloatBinsFor(rules[j], j == 1 ? kCoarsePhaseError : 0.0, 256, &params[j]));
    struct Case {
        const char* name;
        int n;
        // Kind 0 is random, kind 1 puts parts on or beside edges, kind 2 puts amplitudes and
        // phases on or beside edges.
        int kind;                  // 0 random, 1 parts on and beside edges, 2 amplitudes and phases on edges
        std::optional<C> special;  // at sample 37
        bool vector;               // the vector pass applies (where the machine has AVX2)
    };
    const Case cases[] = {
        {"random", kChunk, 0, {}, true},
        {"parts on and beside edges", kChunk, 1, {}, true},
        {"amplitudes and phases on and beside edges", kChunk, 2, {}, true},
        {"short", 8 * 5, 0, {}, true},
        {"not a multiple of eight", 8 * 5 + 3, 0, {}, false},
        {"a zero", kChunk, 0, C{0.0f, 0.0f}, false},
        {"a NaN", kChunk, 0, C{std::nanf(""), 1.0f}, false},
        {"an infinity", kChunk, 0, C{inf, 1.0f}, false},
        {"a tiny part", kChunk, 0, C{1e-20f, 1.0f}, false},
        {"a huge part", kChunk, 0, C{1e20f, 1.0f}, false},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> part(-1000.0f, 1000.0f);
    // 40 rounds, each drawing new random sides and values.
    for (int round = 0; round < 40; ++round)
        for (const Case& t : cases) {
            SCOPED_TRACE(t.name);
            std::vector<C> p(kChunk);
            for (int k = 0; k < kChunk; ++k) {
                // -1000 + 7.8125 · j is an exact float; k % 128 stops at j = 127, edge -7.8125, so
                // no part is zero.
                const float edge = -1000.0f + 7.8125f * float(k % 128);  // no zero part: that is special
                const int side = int(rng() % 3) - 1;                     // below, on or above the edge
                auto beside = [&](float v) {
                    return side == 0 ? v : std::nextafter(v, side < 0 ? -inf : inf);
                };
                if (t.kind == 1) {
                    // Real parts 10..1000, on or beside each edge of the real rule.
                    p[size_t(k)] = {beside(float(10 * (k % 100) + 10)), beside(edge)};
                } else if (t.kind == 2) {
                    // The float nearest an amplitude edge, at the angle of a phase edge (an odd
                    // one: the middle edge is the angle 0, where a part would be zero).
                    const double a = rules[0].Lo() + rules[0].Width() * double(1 + k % 255);
                    // 1 + 2 · (rng() % 127) gives odd edge indices 1..253 only.
                    const double g = rules[1].Lo() + rules[1].Width() * double(1 + 2 * (rng() % 127));
                    p[size_t(k)] = {beside(float(a * std::cos(g))), beside(float(a * std::sin(g)))};
                } else {
                    p[size_t(k)] = {part(rng), part(rng)};
                }
            }
            if (t.special) p[37] = *t.special;
            // The bins of the four components for each sample.
            int bins[4][kChunk];
            const bool vector = ExactBinsOfChunk(p.data(), t.n, params, rules, bins);
            // The vector pass applies only to the cases marked so, and only with AVX2.
            ASSERT_EQ(vector, t.vector && platform::UseAvx2());
            if (!vector) continue;
            for (int k = 0; k < t.n; ++k) {
                const double r = p[size_t(k)].real(), i = p[size_t(k)].imag();
                // The expected bins come from the parts' exact double values through the same
                // rules.
                const int want[4] = {rules[0](Amplitude(r, i)), rules[1](std::atan2(i, r)), rules[2](r),
                                     rules[3](i)};
                for (int j = 0; j < 4; ++j)
                    ASSERT_EQ(bins[j][k], want[j]) << "component " << j << " of sample " << r << " " << i;
            }
        }
    // Ranges single precision cannot bin within a margin are left to the careful pass.
    FloatBinParams unused;
    // A range of zero width cannot be binned by the float pass.
    EXPECT_FALSE(FloatBinsFor(BinRule(1.0, 1.0, 256), 0.0, 256, &unused));
    // A range 1e-12 wide relative to its magnitude, far below float precision.
    EXPECT_FALSE(FloatBinsFor(BinRule(1e30, 1e30 * (1 + 1e-12), 256), 0.0, 256, &unused));
    // A range of width 1e-40, below the normal float range.
    EXPECT_FALSE(FloatBinsFor(BinRule(0.0, 1e-40, 256), 0.0, 256, &unused));
}

// RealBinsOf over float samples in wide, narrow, far and zero-width ranges: every sample gets the
// rule's bin, NaN gets the bin count, with and without AVX2.
TEST(LayerStatistics, SinglePrecisionSamplesAreBinnedByTheRule)
{
    using namespace statistics_detail;
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Range {
        double lo, hi;
        int bins;
    };
    // Wide and narrow ranges, far from zero, and one too far for single precision's margin.
    const Range ranges[] = {{0.0, 1000.0, 256},    {-1000.0, 1000.0, 256}, {-3.5, 1e6, 100},
                            {-1e-30, 3e-30, 7},    {1000.0, 1001.0, 256},  {-1e30, 1e30, 1000},
                            {999.5, 1000.25, 256}, {5.0, 5.0, 256}};
    std::mt19937 rng(9);
    for (const Range& range : ranges) {
        SCOPED_TRACE(std::to_string(range.lo) + " .. " + std::to_string(range.hi));
        const BinRule rule(range.lo, range.hi, range.bins);
        std::vector<float> v;
        const double width = (range.hi - range.lo) / range.bins;
        // Every edge, bins + 1 of them including lo and hi, with the float below and above it.
        for (int b = 0; b <= range.bins; ++b) {  // every edge and the floats on either side
            const float edge = float(range.lo + width * b);
            v.insert(v.end(), {std::nextafter(edge, -inf), edge, std::nextafter(edge, inf)});
        }
        std::uniform_real_distribution<double> inside(range.lo, range.hi);
        for (int k = 0; k < 500; ++k) v.push_back(float(inside(rng)));
        // NaN, infinities, zeros of both signs, a subnormal float and values beyond both ends of
        // the range.
        v.insert(v.end(), {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-42f, float(range.hi) * 4 + 1,
                           float(range.lo) * 4 - 1});
        // Shuffling mixes edges, specials and inside values within the vector blocks.
        std::shuffle(v.begin(), v.end(), rng);
        for (const bool avx2 : {true, false}) {
            tarvenix::test::ScopedAvx2Paths paths(avx2);
            // Prefixes of the shuffled vector: all of it, 203, a single block of eight, and a tail
            // of 3.
            for (const int n : {int(v.size()), 203, 8, 3}) {  // blocks of eight and tails
                std::vector<int> got(static_cast<size_t>(n));
                RealBinsOf(v.data(), n, rule, range.bins, got.data());
                for (int k = 0; k < n; ++k) {
                    const float x = v[size_t(k)];
                    // x == x is false only for NaN, which must come back as range.bins, one past
                    // the last bin.
                    ASSERT_EQ(got[size_t(k)], x == x ? rule(double(x)) : range.bins)
                        << "sample " << x << (avx2 ? "" : " (scalar)");
                }
            }
        }
    }
}

namespace {

/// Parts of one row of `code`: random in -1000..1000, and with `specials` about one part in
/// fifty is a zero of either sign, a NaN, an infinity, a subnormal or a tiny or huge value.
std::vector<double> WideRow(int code, int w, std::mt19937& rng, bool specials)
{
    // The type description decides part width, whether samples are complex, and whether parts are
    // floored.
    const TypeInfo& t = typeInfo(code);
    constexpr double inf = std::numeric_limits<double>::infinity();
    const bool single = t.partBytes == 4;
    // Specials sized for the part width: 1e-42 is a subnormal float and 1e-310 a subnormal double,
    // -3e38 is near the float limit.
    const double odd[] = {0.0,
                          -0.0,
                          std::nan(""),
                          inf,
                          -inf,
                          single ? 1e-42 : 1e-310,
                          single ? 1e-30 : 1e-200,
                          single ? -3e38 : -1e300,
                          0x1p-61,
                          0x1p61};
    std::uniform_real_distribution<double> part(-1000.0, 1000.0);
    std::vector<double> row(size_t(w) * (t.complex ? 2 : 1));
    for (double& v : row) {
        v = part(rng);
        // The second rng() is drawn only when `specials` is set, so the random sequence differs
        // with the flag.
        if (specials && rng() % 50 == 0) v = odd[rng() % std::size(odd)];
        if (!t.floating) v = std::floor(v);
    }
    return row;
}

/// Every value the statistics compute over `spans`, as bytes: the one-pass statistics with
/// their extremes, the extremes and moments of the two-call path, and histograms of two
/// bin counts.
std::vector<unsigned char> StatisticsBytes(const SampleRows& src, const SpanList& spans)
{
    std::vector<unsigned char> out;
    auto add = [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    };
    MinMaxResult range;
    // The one-pass statistics and the extremes they found.
    const auto stats = ComputeStatistics(src, spans, &range);
    add(stats.data(), sizeof stats);
    add(&range, sizeof range);
    const MinMaxResult extremes = ComputeMinMax(src, spans);
    add(&extremes, sizeof extremes);
    // The moments of the two-call path, computed over the separately found extremes.
    const auto moments = ComputeMoments(src, spans, extremes);
    add(moments.data(), sizeof moments);
    for (const int bins : {256, 1000}) {
        // Four blocks of counters, enough for the four components of complex layers.
        std::vector<DWORD> counters(size_t(4 * bins));
        const std::uint64_t n = ComputeHistogram(src, spans, range, bins, counters.data());
        add(&n, sizeof n);
        add(counters.data(), counters.size() * sizeof(DWORD));
    }
    return out;
}

// One layer for the AVX-512 against AVX2 comparison: type code, size, thread count, and whether
// rows carry special values.
struct WidePathCase {
    int code, w, h, threads;
    bool specials;
};

class LayerStatisticsWidePaths : public ::testing::TestWithParam<WidePathCase> {};

}  // namespace

// The AVX-512 paths (sums, bins, amplitudes and phases) against the AVX2 paths: the same
// statistics to the bit, over the whole layer, a rectangle and a ragged region, on layers cut
// into many bands whose last ones end anywhere in a row, a vector and a chunk.
TEST_P(LayerStatisticsWidePaths, GiveTheAvx2PathsStatisticsToTheBit)
{
    const WidePathCase& c = GetParam();
    {
        tarvenix::test::ScopedAvx512Paths on(true);
        // The switch is set inside its own scope only to ask whether AVX-512 is there; the test
        // skips where UseAvx512 stays false.
        if (!platform::UseAvx512()) GTEST_SKIP() << "the processor has no AVX-512";
    }
    platform::ScopedRowDriverThreads threads(c.threads);
    CRDPLayer layer;
    ASSERT_NE(layer.CreateTempLayer(c.w, c.h, c.code), nullptr);
    std::mt19937 rng(unsigned(c.code * 31 + c.w));
    for (int y = 0; y < c.h; ++y)
        ASSERT_TRUE(layer.SetLineFromDouble(y, WideRow(c.code, c.w, rng, c.specials).data(), c.w));
    std::vector<const void*> rows(size_t(c.h));
    // The kernels read the layer's own rows through these pointers.
    for (int y = 0; y < c.h; ++y) rows[size_t(y)] = layer.GetRows()[y];
    const SampleRows src{rows.data(), c.w, c.h, c.code};
    SpanList ragged;
    for (int y = 0; y < c.h; ++y) {
        // Row y starts at column (37 · y) mod w and is 1 + (101 · y) mod w samples long, cut at w:
        // for w = 131 and y = 2 that is columns 74..130.
        const int x0 = (y * 37) % c.w;
        ragged.push_back({y, x0, std::min(c.w, x0 + 1 + (y * 101) % c.w)});
    }
    const SpanList regions[] = {SpansOfRect(RECT{0, 0, c.w, c.h}, c.w, c.h),
                                SpansOfRect(RECT{3, 1, c.w - 5, c.h - 2}, c.w, c.h), ragged};
    for (const SpanList& spans : regions) {
        // Traces the region's index 0, 1 or 2.
        SCOPED_TRACE(&spans - regions);
        std::vector<unsigned char> wide, avx2;
        {
            tarvenix::test::ScopedAvx512Paths on(true);
            // Each path computes under its own scoped setting.
            wide = StatisticsBytes(src, spans);
        }
        {
            tarvenix::test::ScopedAvx512Paths off(false);
            avx2 = StatisticsBytes(src, spans);
        }
        ASSERT_EQ(wide.size(), avx2.size());
        // The first differing byte's offset locates the field in StatisticsBytes' order.
        EXPECT_TRUE(wide == avx2) << "the first differing byte is "
                                  << std::mismatch(wide.begin(), wide.end(), avx2.begin()).first -
                                         wide.begin();
    }
}

// The cases mix thread counts, special values and shapes whose bands end mid-row.
INSTANTIATE_TEST_SUITE_P(
    Layers, LayerStatisticsWidePaths,
    ::testing::Values(WidePathCase{7, 2049, 1537, 8, false}, WidePathCase{7, 1024, 1024, 1, true},
                      WidePathCase{7, 131, 8870, 8, true}, WidePathCase{8, 4100, 257, 8, true},
                      WidePathCase{8, 1024, 1024, 1, false}, WidePathCase{9, 1024, 1024, 8, false},
                      WidePathCase{9, 2049, 1537, 1, true}, WidePathCase{9, 4100, 257, 8, true},
                      WidePathCase{10, 131, 8870, 8, true}, WidePathCase{16, 1024, 1024, 8, true}),
    [](const ::testing::TestParamInfo<WidePathCase>& info) {
        const WidePathCase& c = info.param;
        // Type name, size, thread count and a suffix for special values form each case's name.
        return std::string(typeInfo(c.code).name) + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) +
               "_threads" + std::to_string(c.threads) + (c.specials ? "_specials" : "");
    });

// The chunk kernels alone, on every length a run can leave (tails of the eight- and
// sixteen-sample vectors) and on parts that take every careful branch: the AVX-512 and the
// AVX2 results are the same bytes.
TEST(LayerStatistics, WideChunkKernelsGiveTheAvx2KernelsResultsToTheBit)
{
    using namespace statistics_detail;
    using C = std::complex<float>;
    {
        tarvenix::test::ScopedAvx512Paths on(true);
        if (!platform::UseAvx512()) GTEST_SKIP() << "the processor has no AVX-512";
    }
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> part(-1000.0f, 1000.0f);
    std::uniform_int_distribution<std::uint64_t> bits;
    const BinRule rules[4] = {
        {0.0, 1414.3, 256}, {-3.14159, 3.14159, 256}, {-999.7, 1000.0, 256}, {-1000.0, 998.0, 256}};
    FloatBinParams params[4];
    for (int j = 0; j < 4; ++j)
        ASSERT_TRUE(FloatBinsFor(rules[j], j == 1 ? kCoarsePhaseError : 0.0, 256, &params[j]));
    const float odd[] = {0.0f, -0.0f, std::nanf(""), inf, -inf, 1e-42f, 1e-30f, -3e38f, 0x1p-61f, 0x1p61f};
    for (int round = 0; round < 300; ++round) {
        // Rounds 0..39 give lengths 1..20, each twice; later rounds give kChunk, or kChunk less a
        // multiple of 8.
        const int n = round < 40 ? round % 20 + 1 : round % 3 == 0 ? kChunk : kChunk - 8 * (round % 5);
        // Kind 0 is plain, 1 has one special part, 2 has floats of random bits (NaN, infinities,
        // subnormals), 3 has doubles of random bits in the double chunk only.
        const int kind = round % 4;  // plain, a special part, any float bits, any double bits
        SCOPED_TRACE("length " + std::to_string(n) + ", kind " + std::to_string(kind));
        std::vector<C> p(static_cast<size_t>(n));
        std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            p[size_t(k)] = {part(rng), part(rng)};
            if (kind == 2) {
                const auto b = bits(rng);
                p[size_t(k)] = {std::bit_cast<float>(std::uint32_t(b)),
                                std::bit_cast<float>(std::uint32_t(b >> 32))};
            }
            re[size_t(k)] = p[size_t(k)].real();
            im[size_t(k)] = p[size_t(k)].imag();
            // Kind 3 replaces only the double copies; the float samples keep their plain values.
            if (kind == 3) {
                re[size_t(k)] = std::bit_cast<double>(bits(rng));
                im[size_t(k)] = std::bit_cast<double>(bits(rng));
            }
        }
        // The special part is placed after the double copies were taken, so only the float kernels
        // see it.
        if (kind == 1) p[size_t(rng() % unsigned(n))] = {odd[rng() % std::size(odd)], part(rng)};
        struct Results {
            bool loaded = false, binned = false;
            ComplexChunk floats, doubles;
            // Per component and sample; zero-filled, so the bytes compared are defined even where
            // the vector binning did not run.
            int bins[4][kChunk] = {};
            // The four accumulators FloatRun updates for each component.
            double sums[4][4] = {};  // extremes and sums of the four components
            std::uint64_t counts[4] = {};
            std::vector<int> realBins;  // of the parts as single precision samples
            double single[4] = {};      // their extremes and sums
            std::uint64_t singleCount = 0;
        };
        // Runs every kernel once under the current setting and returns all of their outputs.
        auto run = [&] {
            Results r;
            r.loaded = LoadFloatChunk(p.data(), n, r.floats);
            // Bins the floats, reporting whether the vector binning applied.
            r.binned = ExactBinsOfChunk(p.data(), n, params, rules, r.bins);
            r.doubles.n = n;
            std::copy(re.begin(), re.end(), r.doubles.re);
            std::copy(im.begin(), im.end(), r.doubles.im);
            AmplitudesAndPhases(r.doubles);
            // The components' sums with masks, and without them where the loaded chunk has no NaN.
            const bool unmasked = r.loaded;
            const ComplexChunk& summed = unmasked ? r.floats : r.doubles;
            const double* comp[4] = {summed.amp, summed.phase, summed.re, summed.im};
            const double shift[4] = {1.5, -0.25, 3.0, 0.0};
            for (int j = 0; j < 4; ++j) {
                // Accumulators start at 2 - j and -5, different for each component, so the sums
                // begin from a nonzero state.
                double* s = r.sums[j];
                s[0] = 2.0 - j;
                s[1] = -5.0;
                FloatRun(comp[j], n, shift[j], s[0], s[1], s[2], s[3], r.counts[j], unmasked);
            }
            // std::complex<float> is laid out as two floats, so these 2n floats are the real and
            // imaginary parts interleaved.
            std::vector<float> values(size_t(2 * n));
            std::memcpy(values.data(), p.data(), values.size() * sizeof(float));
            r.realBins.resize(values.size());
            RealBinsOf(values.data(), int(values.size()), rules[2], 256, r.realBins.data());
            // Starting accumulators for the single-precision run.
            r.single[0] = 7.0;
            r.single[1] = -7.0;
            r.single[2] = 0.5;
            // A run over 2n floats, including NaN and infinities for kinds 1 and 2.
            FloatRun(values.data(), int(values.size()), -3.0, r.single[0], r.single[1], r.single[2],
                     r.single[3], r.singleCount);
            return r;
        };
        Results wide, avx2;
        {
            tarvenix::test::ScopedAvx512Paths on(true);
            wide = run();
        }
        {
            tarvenix::test::ScopedAvx512Paths off(false);
            avx2 = run();
        }
        // Both settings must agree on whether the load applied before its arrays are compared.
        ASSERT_EQ(wide.loaded, avx2.loaded);
        for (const auto chunk : {&Results::floats, &Results::doubles}) {
            // The float chunk holds results only where the load applied.
            if (chunk == &Results::floats && !wide.loaded) continue;
            for (const auto member :
                 {&ComplexChunk::re, &ComplexChunk::im, &ComplexChunk::amp, &ComplexChunk::phase})
                ASSERT_EQ(
                    std::memcmp((wide.*chunk).*member, (avx2.*chunk).*member, sizeof(double) * size_t(n)), 0);
        }
        ASSERT_EQ(wide.binned, avx2.binned);
        // Bins are compared only where the vector binning ran.
        if (wide.binned) {
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(std::memcmp(wide.bins[j], avx2.bins[j], sizeof(int) * size_t(n)), 0)
                    << "component " << j;
        }
        // The sums are compared as bytes, so even the signs of zeros must agree.
        ASSERT_EQ(std::memcmp(wide.sums, avx2.sums, sizeof wide.sums), 0);
        ASSERT_EQ(std::memcmp(wide.counts, avx2.counts, sizeof wide.counts), 0);
        ASSERT_EQ(wide.realBins, avx2.realBins);
        ASSERT_EQ(std::memcmp(wide.single, avx2.single, sizeof wide.single), 0);
        ASSERT_EQ(wide.singleCount, avx2.singleCount);
    }
}

// Statistics that hand each band's rows on as soon as they have read them give the plain
// passes' statistics to the bit, on every type, on one thread or several, over the whole
// layer and a ragged region, whatever extremes were expected. Where the extremes expected are
// those found, and for the types counted in one pass, rows handed on are never read again:
// scribbled over at once, they change nothing.
TEST(LayerStatistics, StreamedStatisticsReadEachRowOnceAndGiveThePlainPassesResults)
{
    // 331 × 401 = 132731 samples, so the layer spans more than one band.
    constexpr int kW = 331, kH = 401;  // two bands of rows, the second one of five
    // What the stream is told the extremes are: nothing, the true extremes, or extremes that
    // differ.
    enum Expected { kNothing, kTheExtremesFound, kOtherExtremes };
    struct Run {
        Expected expected;
        int threads;
        bool ragged;
    };
    // Three expectations, one and eight threads, and one ragged region.
    const Run runs[] = {{kNothing, 8, false},
                        {kTheExtremesFound, 1, false},
                        {kTheExtremesFound, 8, false},
                        {kTheExtremesFound, 8, true},
                        {kOtherExtremes, 8, false}};
    for (int code = 1; code <= 16; ++code)
        for (const bool specials : {false, true}) {
            // Special values are drawn only for floating types.
            if (specials && !typeInfo(code).floating) continue;
            SCOPED_TRACE(std::string(typeInfo(code).name) +
                         (specials ? " with NaN, infinities and zeros" : ""));
            // Codes 1..4, 11 and 12 are the types counted in one pass.
            const bool onePass = code <= 4 || code == 11 || code == 12;  // 8- and 16-bit parts: counted
            std::mt19937 rng(unsigned(code * 7 + 1));
            std::vector<std::vector<double>> values;
            for (int y = 0; y < kH; ++y) values.push_back(WideRow(code, kW, rng, specials));
            CRDPLayer layer;
            ASSERT_NE(layer.CreateTempLayer(kW, kH, code), nullptr);
            // Refills every row from `values`, undoing an earlier run's scribbling.
            auto fill = [&] {
                for (int y = 0; y < kH; ++y)
                    ASSERT_TRUE(layer.SetLineFromDouble(y, values[size_t(y)].data(), kW));
            };
            // Bytes in one row, for scribbling over handed-on rows.
            const std::int64_t rowBytes = std::int64_t(kW) * typeInfo(code).elementBytes;
            std::vector<const void*> rows(static_cast<size_t>(kH));
            for (int y = 0; y < kH; ++y) rows[size_t(y)] = layer.GetRows()[y];
            const SampleRows src{rows.data(), kW, kH, code};
            SpanList regions[2] = {SpansOfRect(RECT{0, 0, kW, kH}, kW, kH), {}};
            for (int y = 0; y < kH; ++y) {
                // The same ragged pattern as the AVX-512 test: each row gets one span from column
                // (37 · y) mod kW.
                const int x0 = (y * 37) % kW;
                regions[1].push_back({y, x0, std::min(kW, x0 + 1 + (y * 101) % kW)});
            }
            // The plain reference needs the real samples, so the layer is filled first.
            fill();
            MinMaxResult plainRange[2];
            // Plain statistics and extremes of the whole layer and of the ragged region, without
            // streaming.
            const std::array<ComponentStats, kComponents> plain[2] = {
                ComputeStatistics(src, regions[0], &plainRange[0]),
                ComputeStatistics(src, regions[1], &plainRange[1])};
            for (const Run& r : runs) {
                // Layers with special values take the paths that differ in one region and thread count.
                if (specials && (r.threads == 1 || r.ragged)) continue;
                SCOPED_TRACE(std::string(r.expected == kNothing            ? "nothing expected"
                                         : r.expected == kTheExtremesFound ? "the extremes expected"
                                                                           : "other extremes expected") +
                             ", threads " + std::to_string(r.threads) + (r.ragged ? ", ragged region" : ""));
                platform::ScopedRowDriverThreads threads(r.threads);
                // Each run starts from the original values, since the previous one may have
                // scribbled over them.
                fill();
                const int k = r.ragged ? 1 : 0;
                MinMaxResult other = plainRange[k];
                // Changes only the first component's maximum, to 54321 if it already is 12345 and
                // to 12345 otherwise, so the extremes always differ from those found.
                other.max[0] = other.max[0] == 12345.0 ? 54321.0 : 12345.0;
                // Rows are scribbled only where they are never read again: one-pass types, or
                // multi-pass types told the true extremes.
                const bool scribble = onePass || r.expected == kTheExtremesFound;
                // Atomic, since several threads may report rows at once.
                std::vector<std::atomic<int>> handed(static_cast<size_t>(kH));
                StatisticsStream stream;
                stream.expected = r.expected == kNothing            ? nullptr
                                  : r.expected == kTheExtremesFound ? &plainRange[k]
                                                                    : &other;
                stream.rowsRead = [&](int first, int end) {
                    for (int y = first; y < end; ++y) handed[size_t(y)].fetch_add(1);
                    // Overwrites rows first..end-1 as one block of rowBytes · (end - first) bytes
                    // starting at row `first`.
                    if (scribble) std::memset(layer.GetRows()[first], 0xA5, size_t(rowBytes * (end - first)));
                };
                MinMaxResult range;
                // Streamed statistics with the stream's expectation and row callback.
                const auto streamed = ComputeStatistics(src, regions[k], &range, {}, &stream);
                // Whatever extremes were expected, the found extremes must equal the plain pass's.
                EXPECT_EQ(std::memcmp(&range, &plainRange[k], sizeof range), 0) << "other extremes";
                for (int j = 0; j < kComponents; ++j)
                    EXPECT_EQ(std::memcmp(&streamed[size_t(j)], &plain[k][size_t(j)], sizeof plain[k][0]), 0)
                        << "other statistics of component " << j;
                // Every row has a span in both regions, so each must be handed on exactly once.
                for (int y = 0; y < kH; ++y) ASSERT_EQ(handed[size_t(y)].load(), 1) << "row " << y;
            }
        }
}

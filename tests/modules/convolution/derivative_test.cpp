/*
 * Tests the derivative kernel and the file job against finite-difference formulas and known
 * results. The reference takes a central difference inside each row or column and a second-order
 * one-sided difference at both ends. Each step is rounded to float unless the output is double,
 * and the kernel must match it bit for bit. The kernel is run over every real sample type, over
 * large layers with and without AVX-512 paths and several thread counts, and over hand-made edge
 * cases. Separate tests cover the output type per input and kind, meter progress, and the job's
 * reading of coordinate-law steps, tag copying, error messages and cleanup of the output on
 * failure.
 */
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "modules/convolution/derivative_job.h"
#include "outside/basecore/coord_law_data.h"
#include "tests/modules/convolution/conv_test_support.h"
#include "tests/support/modal_responder.h"
#include "tests/support/sample_types.h"
#include "tests/support/test_environment.h"
#include "tests/support/vector_paths.h"

namespace {

using namespace filtertest;
using namespace convtest;
using tarvenix::test::CodeOf;
using tarvenix::test::RealSampleTypes;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

// Used only for the directional angles of the edge cases.
constexpr double kPi = 3.141592653589793;

// ---- reference from the difference formulas -------------------------------------------------

using Grid = std::vector<double>;  // w x h, row after row

/// First derivative at index k of n samples g(0..n-1) with spacing h.
template <class G>
double Diff(G g, int n, int k, double h)
{
    // Needs n >= 3 because it reads g(2). For g(k) = k*k and h = 1 this gives (4 - 0 - 4) / 2 = 0,
    // the exact slope 2*0.
    if (k == 0) return (4 * g(1) - 3 * g(0) - g(2)) / (h + h);
    // Mirror of the left formula. For g(k) = k*k and n = 9: (36 - 196 + 192) / 2 = 16 = 2*8, so
    // squares are exact at both borders.
    if (k == n - 1) return (g(n - 3) - 4 * g(n - 2) + 3 * g(n - 1)) / (h + h);
    return (g(k + 1) - g(k - 1)) / (h + h);
}

// Differentiates along each row; sample (x, y) sits at index y*w + x.
Grid Dx(const Grid& f, int w, int h, double hx)
{
    Grid d(f.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[std::size_t(y) * w + x] = Diff([&](int k) { return f[std::size_t(y) * w + k]; }, w, x, hx);
    return d;
}

// Differentiates down each column by stepping w samples at a time, with h as the count and hy as
// the spacing.
Grid Dy(const Grid& f, int w, int h, double hy)
{
    Grid d(f.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[std::size_t(y) * w + x] = Diff([&](int k) { return f[std::size_t(k) * w + x]; }, h, y, hy);
    return d;
}

/// Rounds every value to the output precision.
Grid Stored(Grid g, bool wide)
{
    // Narrowing to float and widening back gives the value a float output would hold. Double
    // outputs are left as they are.
    if (!wide)
        for (double& v : g) v = float(v);
    return g;
}

/// The result of `kind` as parts (gradient: x then y per sample), at the output precision.
Grid Reference(const Grid& f, int w, int h, int kind, double angle, double hx, double hy, bool wide)
{
    // An unknown kind falls through to the empty result at the end.
    switch (kind) {
        case kDerivGradient: {
            // The x and y parts are interleaved per sample, the layout of a two-part output row.
            const Grid gx = Stored(Dx(f, w, h, hx), wide), gy = Stored(Dy(f, w, h, hy), wide);
            Grid out;
            for (std::size_t i = 0; i < gx.size(); ++i) out.insert(out.end(), {gx[i], gy[i]});
            return out;
        }
        case kDerivX:
            return Stored(Dx(f, w, h, hx), wide);
        case kDerivY:
            return Stored(Dy(f, w, h, hy), wide);
        case kDerivDirectional: {
            // Unlike the gradient, the two partials stay unrounded here and only their combination
            // is rounded. At angle 0 the result is the x derivative.
            const Grid gx = Dx(f, w, h, hx), gy = Dy(f, w, h, hy);
            Grid out(gx.size());
            for (std::size_t i = 0; i < gx.size(); ++i)
                out[i] = gy[i] * std::sin(angle) + gx[i] * std::cos(angle);
            return Stored(out, wide);
        }
        case kDerivXX:
            // The second pass reads the first pass after rounding, so the kernel must round its
            // intermediate rows the same way to match exactly.
            return Stored(Dx(Stored(Dx(f, w, h, hx), wide), w, h, hx), wide);
        case kDerivYY:
            return Stored(Dy(Stored(Dy(f, w, h, hy), wide), w, h, hy), wide);
        case kDerivXY:
            // The mixed derivative takes x first, then y on that result.
            return Stored(Dy(Stored(Dx(f, w, h, hx), wide), w, h, hy), wide);
    }
    return {};
}

// ---- the kernel on samples held in memory -------------------------------------------------------

/// Runs CalcDerivative over samples of T; the result as parts widened to double.
template <class T>
Grid RunKernel(const std::vector<T>& img, int w, int h, const SGradientParams& params,
               CMeterInfoBase* meter = nullptr, int threads = 0)
{
    // The output type, and with it the part count and width, depends on both the input type and
    // the kind.
    const int outType = DerivativeOutputType(CodeOf<T>(), params.kind);
    const int parts = isComplexType(outType) ? 2 : 1;
    const bool wide = typeInfo(outType).partBytes == 8;
    // Both buffers start at -99 so that parts the kernel never writes stay visible, as the
    // unknown-kind test checks. Only the buffer matching the output width is handed to the kernel.
    std::vector<double> dbl(std::size_t(w) * h * parts, -99);
    std::vector<float> flt(std::size_t(w) * h * parts, -99);
    std::vector<const void*> in;
    std::vector<void*> out;
    // One pointer per row. Output rows are w*parts values long, so each row start steps by that
    // much.
    for (int y = 0; y < h; ++y) {
        in.push_back(img.data() + std::size_t(y) * w);
        out.push_back(wide ? static_cast<void*>(dbl.data() + std::size_t(y) * w * parts)
                           : static_cast<void*>(flt.data() + std::size_t(y) * w * parts));
    }
    // A thread count of 0 is passed through unchanged when the caller gives none.
    CalcDerivative(params, meter, CodeOf<T>(), in.data(), out.data(), w, h, threads);
    // Float results are widened into the double buffer, so every caller compares doubles.
    if (!wide) dbl.assign(flt.begin(), flt.end());
    return dbl;
}

// Steps default to 1 and the angle to 0. The other fields keep their default values.
SGradientParams Params(int kind, double hx = 1, double hy = 1, double angle = 0)
{
    SGradientParams p;
    p.kind = kind;
    p.pixelStepX = hx;
    p.pixelStepY = hy;
    p.angle = angle;
    return p;
}

template <class T>
class DerivativeKernel : public ::testing::Test {
};
TYPED_TEST_SUITE(DerivativeKernel, RealSampleTypes);

TYPED_TEST(DerivativeKernel, EveryKindEqualsTheDifferenceFormulas)
{
    using T = TypeParam;
    // Odd sizes keep rows from fitting any vector width evenly.
    const int w = 29, h = 23;
    std::mt19937 rng(5);
    std::vector<TypeParam> img(std::size_t(w) * h);
    // Index i%17 == 3 is tested first, so an index matching both patterns gets the maximum.
    for (std::size_t i = 0; i < img.size(); ++i) {
        // The type's extremes (-1 of the signed ones, 4294967295 of U32 ...) among smooth values.
        if (i % 17 == 3)
            img[i] = std::is_floating_point_v<T> ? T(1e6) : std::numeric_limits<T>::max();
        else if (i % 19 == 4)
            img[i] = std::is_signed_v<T> ? T(-1) : std::numeric_limits<T>::min();
        else
            img[i] = T(double(i % w) * 1.5 + double(rng() % 50));
    }
    Grid f(img.begin(), img.end());
    // This matches the kernel only because double input maps to double output and every other real
    // type to float.
    const bool wide = std::is_same_v<T, double>;
    const struct {
        double hx, hy, angle;
        int threads;
    } steps[] = {{1, 1, 0.7, 1}, {2, 0.5, 2.5, 3}, {0.3, 1.7, -1.1, 8}};
    for (const auto& s : steps)
        for (int kind = kDerivGradient; kind <= kDerivXY; ++kind) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " hx " << s.hx);
            const Grid want = Reference(f, w, h, kind, s.angle, s.hx, s.hy, wide);
            const Grid got = RunKernel(img, w, h, Params(kind, s.hx, s.hy, s.angle), nullptr, s.threads);
            ASSERT_EQ(got.size(), want.size());
            // Exact equality, not a tolerance: both sides must round identically.
            for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "part " << i;
        }
}

// ---- layers that cross every band ---------------------------------------------------------------

struct DerivativeBandCase {
    // type is a sample-type code handed to visitSampleType; kinds lists the derivatives run on
    // this layer.
    int type, w, h;
    std::vector<int> kinds;
    int threads;
    double hx = 1.5;  // a power of two divides by a product with its inverse
};

class DerivativeBands : public ::testing::TestWithParam<DerivativeBandCase> {};

TEST_P(DerivativeBands, LayersCrossingEveryBandEqualTheDifferenceFormulas)
{
    const DerivativeBandCase& c = GetParam();
    // Complex types compile to an empty body, so only real sample types run.
    visitSampleType(c.type, [&]<class T>(Tag<T>) {
        if constexpr (!IsComplex<T>) {
            // The seed depends on the size, giving each layer different noise.
            std::mt19937 rng(unsigned(c.w + c.h));
            std::vector<T> img(std::size_t(c.w) * c.h);
            for (std::size_t i = 0; i < img.size(); ++i)
                img[i] = T(double(i % std::size_t(c.w)) * 0.75 + double(rng() % 100));
            const Grid f(img.begin(), img.end());
            for (const int kind : c.kinds)
                for (const bool avx512 : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << "kind " << kind << ", AVX-512 " << avx512);
                    tarvenix::test::ScopedAvx512Paths widest(avx512);
                    // The y step and the angle are fixed here; only the x step varies per case.
                    const Grid want = Reference(f, c.w, c.h, kind, 0.4, c.hx, 0.7, std::is_same_v<T, double>);
                    const Grid got =
                        RunKernel(img, c.w, c.h, Params(kind, c.hx, 0.7, 0.4), nullptr, c.threads);
                    ASSERT_EQ(got.size(), want.size());
                    // i / parts is the sample number, which splits into column (mod w) and row
                    // (div w) for the failure message.
                    const int parts = kind == kDerivGradient ? 2 : 1;
                    for (std::size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i], want[i]) << "column " << (i / parts) % std::size_t(c.w) << " row "
                                                   << i / parts / std::size_t(c.w);
                }
        }
    });
}

// Second derivatives keep first-pass rows from around each band's start; tall and wide layers
// cross many bands, their last ones ending anywhere.
INSTANTIATE_TEST_SUITE_P(Layers, DerivativeBands,
                         ::testing::Values(DerivativeBandCase{1, 4, 771, {0, 1, 2, 3, 4, 5, 6}, 8},
                                           DerivativeBandCase{4, 131, 8870, {kDerivYY, kDerivXY}, 1},
                                           DerivativeBandCase{7, 1024, 1024, {kDerivXY}, 8},
                                           DerivativeBandCase{7, 1024, 1024, {kDerivYY}, 1},
                                           DerivativeBandCase{8, 2049, 1537, {kDerivYY}, 8},
                                           DerivativeBandCase{8, 2049, 1537, {kDerivDirectional}, 1},
                                           DerivativeBandCase{5, 4100, 257, {kDerivXX, kDerivGradient}, 8},
                                           DerivativeBandCase{2, 3, 1031, {kDerivXY, kDerivYY, kDerivY}, 8},
                                           // Float and double rows along which the second
                                           // derivative runs in one pass, with steps that divide
                                           // by a product and one that does not; rows of every
                                           // alignment, short rows.
                                           DerivativeBandCase{7, 1024, 1024, {kDerivXX, kDerivX}, 1, 1.0},
                                           DerivativeBandCase{7, 2049, 1537, {kDerivXX}, 8, 0.25},
                                           DerivativeBandCase{8, 2049, 1537, {kDerivXX}, 8},
                                           DerivativeBandCase{8, 1031, 517, {kDerivXX}, 1, 1.0},
                                           DerivativeBandCase{7, 4100, 67, {kDerivXX}, 1, 3.0},
                                           DerivativeBandCase{8, 37, 3001, {kDerivXX}, 8, 0.5},
                                           DerivativeBandCase{7, 19, 40, {kDerivXX}, 1, 1.0}),
                         [](const ::testing::TestParamInfo<DerivativeBandCase>& info) {
                             const DerivativeBandCase& c = info.param;
                             std::string name = std::string(typeInfo(c.type).name) + "_" +
                                                std::to_string(c.w) + "x" + std::to_string(c.h) + "_threads" +
                                                std::to_string(c.threads);
                             // Suffix only for steps other than the default, as hx*100 truncated:
                             // 0.25 gives _step25 and 1.0 gives _step100.
                             if (c.hx != 1.5) name += "_step" + std::to_string(int(c.hx * 100));
                             for (int kind : c.kinds) name += "_kind" + std::to_string(kind);
                             return name;
                         });

// ---- edge cases ---------------------------------------------------------------------------------

struct EdgeCase {
    // Becomes the test name, so each must be unique and a valid identifier.
    const char* name;
    int w, h;
    // The input value at (x, y).
    double (*f)(int x, int y);
    SGradientParams params;
    double (*expected)(int x, int y);  // at (x, y); for the gradient, the x part
    // 0 means an exact match is required.
    double tolerance;
};

class DerivativeEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(DerivativeEdges, GiveTheKnownDerivative)
{
    // Samples are doubles, so the output is double and no float rounding enters.
    const EdgeCase& c = GetParam();
    std::vector<double> img;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) img.push_back(c.f(x, y));
    const Grid got = RunKernel(img, c.w, c.h, c.params);
    // Only the first part of each sample is checked, which for the gradient is the x part.
    const int parts = c.params.kind == kDerivGradient ? 2 : 1;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            ASSERT_NEAR(got[(std::size_t(y) * c.w + x) * parts], c.expected(x, y), c.tolerance)
                << x << "," << y;
}

// Worked examples: a ramp 3x with x step 2 gives 3/2 = 1.5. With x*x the border formulas give 0
// and 16 at x = 0 and 8, equal to 2x. A step of -2 or infinity behaves as 1, so the ramp keeps
// slope 3. The directional cases use tolerance 1e-5 because sin and cos of kPi/2 and kPi are not
// exactly 0 and -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DerivativeEdges,
    ::testing::Values(
        EdgeCase{"ConstantGradientIsZero", 5, 4, [](int, int) { return 7.0; }, Params(kDerivGradient),
                 [](int, int) { return 0.0; }, 0},
        EdgeCase{"ConstantMixedIsZero", 3, 3, [](int, int) { return -3.5; }, Params(kDerivXY),
                 [](int, int) { return 0.0; }, 0},
        EdgeCase{"RampWithStep2HalvesItsSlope", 6, 5, [](int x, int) { return 3.0 * x; }, Params(kDerivX, 2),
                 [](int, int) { return 1.5; }, 0},
        EdgeCase{"RampHasNoYDerivative", 6, 5, [](int x, int) { return 3.0 * x; }, Params(kDerivY, 2),
                 [](int, int) { return 0.0; }, 0},
        EdgeCase{"RampHasNoSecondDerivative", 6, 5, [](int x, int) { return 3.0 * x; }, Params(kDerivXX, 2),
                 [](int, int) { return 0.0; }, 0},
        EdgeCase{"SquareIsExactAtTheBorders", 9, 3, [](int x, int) { return double(x * x); }, Params(kDerivX),
                 [](int x, int) { return 2.0 * x; }, 0},
        EdgeCase{"SquareDownTheRows", 3, 9, [](int, int y) { return double(y * y); }, Params(kDerivYY),
                 [](int, int) { return 2.0; }, 0},
        EdgeCase{"DirectionalAt0IsDx", 7, 6, [](int x, int y) { return double(x * x + 5 * y); },
                 Params(kDerivDirectional, 1, 1, 0), [](int x, int) { return 2.0 * x; }, 0},
        EdgeCase{"DirectionalAtHalfPiIsDy", 7, 6, [](int x, int y) { return double(x * x + 5 * y); },
                 Params(kDerivDirectional, 1, 1, kPi / 2), [](int, int) { return 5.0; }, 1e-5},
        EdgeCase{"DirectionalAtPiIsMinusDx", 7, 6, [](int x, int y) { return double(x * x + 5 * y); },
                 Params(kDerivDirectional, 1, 1, kPi), [](int x, int) { return -2.0 * x; }, 1e-5},
        EdgeCase{"StepThatIsNotPositiveCountsAs1", 6, 5, [](int x, int) { return 3.0 * x; },
                 Params(kDerivX, -2), [](int, int) { return 3.0; }, 0},
        EdgeCase{"StepThatIsNotFiniteCountsAs1", 6, 5, [](int x, int) { return 3.0 * x; },
                 Params(kDerivX, std::numeric_limits<double>::infinity()), [](int, int) { return 3.0; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Codes 1 to 16 are checked. Codes from 9 up get output type 0, meaning none, and are never
// derivable. Real codes map to 9 for the gradient and 7 for the second derivatives, except code 8,
// which maps to 10 and 8.
TEST(DerivativeKernel, OutputTypesAndAcceptedInputs)
{
    for (int code = 1; code <= 16; ++code) {
        SCOPED_TRACE(code);
        const bool complex = code >= 9;
        EXPECT_EQ(DerivativeOutputType(code, kDerivGradient), complex ? 0 : code == 8 ? 10 : 9);
        EXPECT_EQ(DerivativeOutputType(code, kDerivXX), complex ? 0 : code == 8 ? 8 : 7);
        // A 3 x 3 layer is the smallest size the border formulas can use.
        EXPECT_EQ(IsDerivableInput(code, 3, 3), !complex);
    }
    EXPECT_FALSE(IsDerivableInput(1, 2, 9));
    EXPECT_FALSE(IsDerivableInput(1, 9, 2));
    // Code 0 is rejected even at a valid size.
    EXPECT_FALSE(IsDerivableInput(0, 9, 9));
}

// A constant layer of 8 x 50 float samples.
TEST(DerivativeKernel, SecondDerivativesSpanTwiceTheRows)
{
    const std::vector<float> img(std::size_t(8) * 50, 1.0f);
    for (int kind = kDerivGradient; kind <= kDerivXY; ++kind) {
        RecordingMeter meter;
        RunKernel(img, 8, 50, Params(kind), &meter);
        // Second derivatives make two passes over the layer, so the meter's range and final
        // position are 2 * 50 = 100 rows instead of 50.
        const double rows = kind >= kDerivXX ? 100 : 50;
        EXPECT_EQ(meter.High(), rows) << kind;
        ASSERT_FALSE(meter.Positions().empty()) << kind;
        EXPECT_EQ(meter.Positions().back(), rows) << kind;
    }
}

// Kind 7 is outside the known kinds, so every part keeps its -99 fill.
TEST(DerivativeKernel, UnknownKindLeavesTheOutputUntouched)
{
    const std::vector<double> img(std::size_t(4) * 4, 2.0);
    EXPECT_EQ(RunKernel(img, 4, 4, Params(7)), Grid(16, -99));
}

// ---- the job ------------------------------------------------------------------------------------

SGradientParams* JobRecord(const std::string& in, const std::string& out, int kind)
{
    // input and output point into the callers' strings, which must outlive the job call. The
    // record is not deleted in this file.
    auto* r = new SGradientParams;
    r->input = in.c_str();
    r->output = out.c_str();
    r->kind = kind;
    return r;
}

// The input is a 7 x 5 ramp 3x + 10y stored as U8.
TEST(DerivativeJob, WritesTheGradientWithTheLawsStepsAndCopiesTheTags)
{
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    const int w = 7, h = 5;
    std::vector<double> img;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.push_back(3 * x + 10 * y);
    ASSERT_TRUE(WriteLayer(in, w, h, int(DataType::U8), img));
    CCoordLawData law;
    ASSERT_TRUE(law.SaveDataKt(in.c_str(), 2.0, 100.0, -0.5, 40.0));  // steps 2 and 0.5
    ASSERT_TRUE(SetTag(in.c_str(), TAG_DESCRIPTION, 5, "dem1"));

    RecordingMeter meter;
    // A return of 1 means success, and no message box may be raised.
    EXPECT_EQ(CalcDerivativeJob(JobRecord(in, out, kDerivGradient), &meter), 1);
    EXPECT_TRUE(Responder().Asked().empty());
    EXPECT_FALSE(meter.FailureMarked());
    // Three task states are recorded, all complete.
    EXPECT_EQ(meter.States(), (std::vector<int>(3, TASK_COMPLETE)));
    EXPECT_EQ(meter.GetTask(1), CString("Gradient calculation."));
    int type = 0;
    // Output sizes are not requested; only the parts and the type code are read back.
    const auto got = ReadParts(out, nullptr, nullptr, &type);
    EXPECT_EQ(type, int(DataType::C64));
    ASSERT_EQ(got.size(), std::size_t(2 * w * h));
    for (std::size_t i = 0; i < got.size(); i += 2) {
        EXPECT_EQ(got[i], 1.5) << i;       // 3 per column over a step of 2
        EXPECT_EQ(got[i + 1], 20.0) << i;  // 10 per row over a step of 0.5
    }
    // Room for the four tag characters plus the terminator.
    char text[5] = {};
    EXPECT_TRUE(GetTag(out.c_str(), TAG_DESCRIPTION, 5, text));
    EXPECT_STREQ(text, "dem1");
    // The coordinate law is copied along with the description tag.
    EXPECT_TRUE(GetSizeTag(out.c_str(), TAG_COORD_LAW) > 0);
}

struct JobPath {
    const char* name;
    int type;  // 0: no input file
    int w, h;
    int kind;
    bool outputInMissingFolder;
    // The meter position at which the job is told to stop. It is -1 in cases that are not meant to
    // stop.
    double stopAt;
    const char* message;  // null: none
    int pathOf;           // the text is followed by: 0 nothing, 1 the input path, 2 the output path
};

class DerivativeJobPaths : public ::testing::TestWithParam<JobPath> {};

TEST_P(DerivativeJobPaths, ShowTheRightMessageAndLeaveNoOutput)
{
    const JobPath& p = GetParam();
    TempDir dir;
    const std::string in = dir.File("in.rdp");
    // A folder that does not exist makes the output file impossible to create.
    const std::string out = p.outputInMissingFolder ? dir.File("missing/out.rdp") : dir.File("out.rdp");
    if (p.type) {
        // The ramp has two parts per sample for complex types.
        ASSERT_TRUE(WriteLayer(in, p.w, p.h, p.type, Ramp(p.w, p.h, isComplexType(p.type) ? 2 : 1)));
        ASSERT_TRUE(SetTag(in.c_str(), TAG_DESCRIPTION, 5, "dem1"));
    }
    // The answer is queued before the job runs so the expected error box returns IDOK.
    if (p.message) Responder().AnswerMessageBox(IDOK);

    RecordingMeter meter;
    meter.StopAt(p.stopAt);
    // Every path here must return 0.
    EXPECT_EQ(CalcDerivativeJob(JobRecord(in, out, p.kind), &meter), 0);

    if (p.message) {
        ASSERT_EQ(Responder().Asked().size(), 1u);
        const auto& box = Responder().Asked()[0];
        // An input that is not there is told so after its path.
        const std::string want = std::string(p.message) + (p.pathOf == 1   ? in + "\nFile not found"
                                                           : p.pathOf == 2 ? out
                                                                           : "");
        EXPECT_EQ(std::string(box.text), want);
        EXPECT_EQ(std::string(box.caption), "Differentiation");
        EXPECT_EQ(box.Icon(), UINT(MB_ICONERROR));
    } else {
        EXPECT_TRUE(Responder().Asked().empty());
    }
    // The failure is marked even when the job stopped without a message.
    EXPECT_TRUE(meter.FailureMarked());
    // Counts files left anywhere under the folder: only the input may remain, and nothing when
    // there was no input.
    int left = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
        left += e.is_regular_file();
    EXPECT_EQ(left, p.type ? 1 : 0);
}

// The stop positions rely on the doubled range: a mixed derivative of 200 rows spans 400, so 20
// stops it in the first pass, and 300 stops the yy derivative in its second. The output error text
// ends in two spaces and "!", with the output path appended after it.
INSTANTIATE_TEST_SUITE_P(
    Paths, DerivativeJobPaths,
    ::testing::Values(
        JobPath{"InputMissing", 0, 0, 0, kDerivX, false, -1, "Can't open input file !", 1},
        JobPath{"ComplexInput", int(DataType::C64), 9, 9, kDerivX, false, -1,
                "Derivatives need a real input layer of at least 3 x 3 pixels.", 0},
        JobPath{"TwoColumns", int(DataType::F32), 2, 9, kDerivX, false, -1,
                "Derivatives need a real input layer of at least 3 x 3 pixels.", 0},
        JobPath{"TwoRows", int(DataType::S16), 9, 2, kDerivGradient, false, -1,
                "Derivatives need a real input layer of at least 3 x 3 pixels.", 0},
        JobPath{"UnknownKind", int(DataType::F32), 9, 9, 7, false, -1, "Unknown kind of derivative.", 0},
        JobPath{"OutputNotCreatable", int(DataType::F64), 9, 9, kDerivY, true, -1,
                "Error creating output file  !", 2},
        JobPath{"StoppedInTheFirstHalf", int(DataType::U16), 9, 200, kDerivXY, false, 20, nullptr, 0},
        JobPath{"StoppedInTheSecondHalf", int(DataType::U16), 9, 200, kDerivYY, false, 300, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks CFFTClass's two-dimensional forward and inverse transforms by round trips, a
 * single-frequency peak, constant images of every source type, and FFTW's own double-precision
 * transform of the same zero-padded source. Every image is one contiguous block plus a row-pointer
 * table, which is what FFT_2D and IFFT_2D take along with a type code for each side, and
 * destinations are sized to the next power of two per side through Padded. The centred spectrum is
 * compared byte for byte with the plain one after SwappedPlainly moves its quadrants, on one and
 * on eight row-driver threads and in place. Argument refusals, progress with cancellation, and the
 * one-dimensional fft/ifft pair are covered as well.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <cstring>
#include <type_traits>
#include <vector>

#include <fftw3.h>
#include <gtest/gtest.h>

#include "outside/basecore/fft_class.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/row_driver.h"
#include "tests/support/recording_meter.h"

namespace {

using tarvenix::test::RecordingMeter;

// A w x h image of T in one block with its row table, as a layer hands them out.
template <class T>
struct Image {
    // data holds the samples row after row and rows[y] points at the start of row y, so the table
    // stays valid only while data is not reallocated.
    Image(int w, int h) : width(w), height(h), data(static_cast<size_t>(w) * h), rows(static_cast<size_t>(h))
    {
        for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = &data[static_cast<size_t>(y) * w];
    }
    // Row-major with stride width: in a 4 x 3 image, at(1, 2) is data[2 * 4 + 1] = data[9].
    T& at(int x, int y) { return data[static_cast<size_t>(y) * width + x]; }
    // The transforms take untyped row pointers; the element type is fixed only by the type code
    // passed alongside, so it must match T.
    void** Rows() { return reinterpret_cast<void**>(rows.data()); }
    int width, height;
    std::vector<T> data;
    std::vector<T*> rows;
};

int Padded(int n)
{
    // Least power of two not below n, by CeilPowerOfTwo's exponent: 37 gives 2^6 = 64, 257 gives
    // 512, and 1 gives 2^0 = 1.
    return 1 << CFFTClass::CeilPowerOfTwo(n);
}

// Only the w x h corner of back is read, with back's padded width as its stride, while original
// uses stride w. Comparing with the input directly means IFFT_2D is expected to undo the
// transform's scaling itself, unlike the one-dimensional ifft below.
template <class R>
double RelativeRoundTripError(const Image<std::complex<R>>& back, int w, int h,
                              const std::vector<std::complex<double>>& original)
{
    double worst = 0.0, largest = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto o = original[static_cast<size_t>(y) * w + x];
            const auto b = back.data[static_cast<size_t>(y) * back.width + x];
            worst = std::max(worst, std::abs(std::complex<double>(b.real(), b.imag()) - o));
            largest = std::max(largest, std::abs(o));
        }
    return worst / largest;
}

struct Size {
    int w, h;
};
// Sides of one, exact powers of two and odd sizes, so padding is both needed and not; 300 x 257
// pads to 512 x 512.
const Size kSizes[] = {{1, 1}, {1, 17}, {8, 8}, {64, 32}, {37, 29}, {100, 60}, {300, 257}};

/// The spectrum with its quadrants swapped the plain way: sample (x, y) to
/// ((x + wp/2) mod wp, (y + hp/2) mod hp); with a side of one nothing moves.
template <class C>
Image<C> SwappedPlainly(const Image<C>& s)
{
    Image<C> out(s.width, s.height);
    // With both sides above one, an 8 x 8 spectrum moves sample (1, 2) to (5, 6); a single row or
    // column stays where it is.
    const bool swap = s.width > 1 && s.height > 1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            out.at(swap ? (x + s.width / 2) % s.width : x, swap ? (y + s.height / 2) % s.height : y) =
                s.data[static_cast<size_t>(y) * s.width + x];
    return out;
}

/// The largest difference from FFTW's own two-dimensional transform of the zero-padded
/// source in double precision, relative to the largest magnitude of that reference.
template <class C, class T>
double ErrorAgainstFftw(const Image<T>& src, const Image<C>& spectrum)
{
    // The spectrum's sides are the padded ones; ref starts as zeros, so copying the source into
    // its top-left corner is the zero padding.
    const int wp = spectrum.width, hp = spectrum.height;
    std::vector<std::complex<double>> ref(static_cast<size_t>(wp) * hp);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            // The complex<double> constructor takes real samples and complex<float> ones alike.
            const std::complex<double> v(src.data[static_cast<size_t>(y) * src.width + x]);
            ref[static_cast<size_t>(y) * wp + x] = v;
        }
    // std::complex<double> has the same two-double layout as fftw_complex, so the vector is
    // transformed in place; FFTW_UNALIGNED because vector storage need not meet FFTW's alignment,
    // and FFTW_ESTIMATE plans without trial runs that would overwrite the data.
    auto* data = reinterpret_cast<fftw_complex*>(ref.data());
    // FFTW takes sizes slowest-varying first, so height comes before width for this row-major
    // block.
    fftw_plan plan = fftw_plan_dft_2d(hp, wp, data, data, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    double worst = 0.0, largest = 0.0;
    // The whole padded spectrum is compared in flat order, so the plain spectrum must keep FFTW's
    // unshifted layout with zero frequency at index 0.
    for (size_t i = 0; i < ref.size(); ++i) {
        const std::complex<double> got(spectrum.data[i].real(), spectrum.data[i].imag());
        worst = std::max(worst, std::abs(got - ref[i]));
        largest = std::max(largest, std::abs(ref[i]));
    }
    // An all-zero reference falls back to the absolute error.
    return largest > 0 ? worst / largest : worst;
}

}  // namespace

TEST(CFFTClass, CeilPowerOfTwoIsTheLeastSufficientExponent)
{
    // Zero and one both give exponent 0, an exact power keeps its own (128 gives 7), one past it
    // moves up (129 gives 8), and 2^31 + 1 needs the 64-bit argument to give 32.
    const std::pair<long long, int> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {100, 7}, {128, 7}, {129, 8}, {8192, 13}, {(1LL << 31) + 1, 32}};
    for (auto [n, e] : cases) EXPECT_EQ(CFFTClass::CeilPowerOfTwo(n), e) << n;
}

TEST(CFFTClass, RealFloatImageComesBackThroughComplexFloat)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Image<float> src(w, h);
        std::vector<std::complex<double>> original;
        for (auto& v : src.data) {
            v = value(rng);
            original.emplace_back(v, 0.0);
        }
        Image<std::complex<float>> spectrum(Padded(w), Padded(h)), back(Padded(w), Padded(h));
        // Source code 7 is paired with float samples and destination code 9 with complex<float>;
        // the source is w x h but the spectrum is its padded size.
        ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), spectrum.Rows(), w, h, 7, nullptr, 9), 0);
        ASSERT_NE(
            CFFTClass::IFFT_2D(spectrum.Rows(), back.Rows(), spectrum.width, spectrum.height, 9, nullptr, 9),
            0);
        // Float precision sets the 1e-5 bound; the padding check then reads rows inside the source
        // only from column w on and every column of the rows below.
        EXPECT_LT(RelativeRoundTripError(back, w, h, original), 1e-5);
        // The padding comes back as zeros.
        for (int y = 0; y < back.height; ++y)
            for (int x = (y < h ? w : 0); x < back.width; ++x)
                ASSERT_LT(std::abs(back.at(x, y)), 1e-3) << x << "," << y;
    }
}

TEST(CFFTClass, ComplexImagesComeBackInBothPrecisions)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Image<std::complex<double>> src(w, h);
        std::vector<std::complex<double>> original;
        for (auto& v : src.data) {
            v = {value(rng), value(rng)};
            original.push_back(v);
        }
        Image<std::complex<double>> spectrum(Padded(w), Padded(h)), back(Padded(w), Padded(h));
        ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), spectrum.Rows(), w, h, 10, nullptr, 10), 0);
        ASSERT_NE(CFFTClass::IFFT_2D(spectrum.Rows(), back.Rows(), spectrum.width, spectrum.height, 10,
                                     nullptr, 10),
                  0);
        // Complex doubles in (code 10) and out (code 10) must round-trip within 1e-12.
        EXPECT_LT(RelativeRoundTripError(back, w, h, original), 1e-12);

        // The same double source into a complex<float> spectrum (code 9) loses precision, so the
        // bound drops to 1e-5.
        Image<std::complex<float>> spectrumF(Padded(w), Padded(h)), backF(Padded(w), Padded(h));
        ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), spectrumF.Rows(), w, h, 10, nullptr, 9), 0);
        ASSERT_NE(CFFTClass::IFFT_2D(spectrumF.Rows(), backF.Rows(), spectrumF.width, spectrumF.height, 9,
                                     nullptr, 9),
                  0);
        EXPECT_LT(RelativeRoundTripError(backF, w, h, original), 1e-5);
    }
}

TEST(CFFTClass, SingleFrequencyGivesOnePeak)
{
    const int w = 64, h = 32, kx = 5, ky = 3;
    Image<std::complex<float>> src(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A complex exponential with 5 cycles across and 3 down; the forward transform, with
            // the negative exponent the one-dimensional test confirms, puts all of it, w * h =
            // 2048, at (5, 3).
            const double phase = 2.0 * std::numbers::pi * (double(kx) * x / w + double(ky) * y / h);
            src.at(x, y) = {float(std::cos(phase)), float(std::sin(phase))};
        }
    // 64 x 32 is already a power of two on both sides, so the spectrum needs no padding.
    Image<std::complex<float>> spectrum(w, h);
    ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), spectrum.Rows(), w, h, 9, nullptr, 9), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double expected = (x == kx && y == ky) ? double(w) * h : 0.0;
            ASSERT_NEAR(std::abs(spectrum.at(x, y)), expected, 1e-2) << x << "," << y;
        }
    // In place over the source's own rows, the same spectrum.
    ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), src.Rows(), w, h, 9, nullptr, 9), 0);
    // Exact vector equality: the in-place call must do the same arithmetic in the same order as
    // the out-of-place one, not just come close.
    EXPECT_EQ(src.data, spectrum.data);
}

TEST(CFFTClass, EverySourceTypeIsReadWithItsOwnLayout)
{
    // A constant image puts its sum into the zero frequency, and nothing elsewhere.
    const int w = 6, h = 5;
    // A constant image's zero-frequency bin is the value times w * h = 30, so each code must be
    // read with its own sample size and signedness: int8 -3 gives -90, and uint32 4000000000 gives
    // 1.2e11 only if read unsigned. The 6 x 5 source pads to the 8 x 8 spectrum.
    auto check = [&]<class T>(int type, T value, std::complex<double> expected) {
        SCOPED_TRACE(type);
        Image<T> src(w, h);
        for (auto& v : src.data) v = value;
        Image<std::complex<double>> spectrum(8, 8);
        ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), spectrum.Rows(), w, h, type, nullptr, 10), 0);
        EXPECT_NEAR(spectrum.at(0, 0).real(), expected.real() * w * h, 1e-9);
        EXPECT_NEAR(spectrum.at(0, 0).imag(), expected.imag() * w * h, 1e-9);
    };
    // Two-part integer samples laid out real then imaginary, for the codes 11 and 14 they are
    // checked with below.
    struct CS16 {
        std::int16_t re, im;
    };
    struct CU8 {
        std::uint8_t re, im;
    };
    check(1, std::uint8_t{200}, {200, 0});
    check(2, std::int8_t{-3}, {-3, 0});
    check(4, std::int16_t{-1234}, {-1234, 0});
    check(5, std::uint32_t{4000000000u}, {4000000000.0, 0});
    check(8, 2.5, {2.5, 0});
    check(9, std::complex<float>(1.5f, -2.0f), {1.5, -2.0});
    check(11, CU8{250, 3}, {250, 3});
    check(14, CS16{-7, 300}, {-7, 300});
}

TEST(CFFTClass, RefusesWhatItCannotWrite)
{
    Image<float> src(4, 4);
    Image<std::complex<float>> dst(4, 4);
    EXPECT_EQ(CFFTClass::FFT_2D(src.Rows(), dst.Rows(), 4, 4, 7, nullptr, 7),
              0);  // not a complex destination
    EXPECT_EQ(CFFTClass::FFT_2D(src.Rows(), dst.Rows(), 4, 4, 17, nullptr, 9), 0);  // no such type
    // A zero width and null row tables are refused by a zero return as well, with no exception.
    EXPECT_EQ(CFFTClass::FFT_2D(src.Rows(), dst.Rows(), 0, 4, 7, nullptr, 9), 0);
    EXPECT_EQ(CFFTClass::FFT_2D(nullptr, dst.Rows(), 4, 4, 7, nullptr, 9), 0);
    EXPECT_EQ(CFFTClass::IFFT_2D(src.Rows(), nullptr, 4, 4, 7, nullptr, 9), 0);
}

TEST(CFFTClass, ReportsProgressAndLetsTheCancelThrough)
{
    const int n = 512;
    Image<float> src(n, n);
    Image<std::complex<float>> dst(n, n);
    RecordingMeter meter;
    // At 512 x 512 the meter is expected to see at least two positions and a positive high mark.
    ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), dst.Rows(), n, n, 7, &meter, 9), 0);
    EXPECT_GE(meter.Positions().size(), 2u);
    EXPECT_GT(meter.High(), 0);

    RecordingMeter stopping;
    // The meter asks to cancel at its second report; the cancel comes out as a thrown CRDPExcept
    // pointer with RDP_ERROR_CANCEL, released through Delete.
    stopping.StopAtReport(2);
    try {
        CFFTClass::FFT_2D(src.Rows(), dst.Rows(), n, n, 7, &stopping, 9);
        FAIL() << "the cancel did not come through";
    } catch (CRDPExcept* e) {
        EXPECT_EQ(e->GetCode(), RDP_ERROR_CANCEL);
        e->Delete();
    }
}

TEST(CFFTClass, OneDimensionalPairMatchesTheDefinitionAndScalesByN)
{
    const int e = 4, n = 1 << e;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> re(n), im(n);
    for (int i = 0; i < n; ++i) re[i] = value(rng), im[i] = value(rng);
    const auto re0 = re, im0 = im;

    // In place over separate real and imaginary arrays of 2^4 = 16 samples, checked against the
    // direct sum with exponent -2 pi j k / n.
    CFFTClass::fft(re.data(), im.data(), e);
    for (int k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (int j = 0; j < n; ++j)
            sum +=
                std::complex<double>(re0[j], im0[j]) * std::polar(1.0, -2.0 * std::numbers::pi * j * k / n);
        EXPECT_NEAR(re[k], sum.real(), 1e-4);
        EXPECT_NEAR(im[k], sum.imag(), 1e-4);
    }
    // ifft does not divide by n, so the round trip returns each input multiplied by 16.
    CFFTClass::ifft(re.data(), im.data(), e);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(re[i], re0[i] * n, 1e-4);
        EXPECT_NEAR(im[i], im0[i] * n, 1e-4);
    }
}

// The column pass moves blocks of columns through buffers and back (centred: to the swapped
// places), in tiles of vector registers: sizes that end blocks and tiles partway, tall and
// wide images, on one thread and on eight.
TEST(CFFTClass, TheCentredSpectrumIsTheSpectrumWithItsQuadrantsSwapped)
{
    // Sides just past a power of two and lopsided shapes stress the block and tile ends: 2049 x
    // 1537 pads to 4096 x 2048, 4100 x 257 to 8192 x 512, and 131 x 8870 to 256 x 16384.
    const Size sizes[] = {{1, 1},   {1, 17},    {17, 1},      {2, 2},       {3, 5},      {8, 8},
                          {37, 29}, {300, 257}, {1024, 1024}, {2049, 1537}, {4100, 257}, {131, 8870}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    // The centred spectrum of `src` (of type code srcType) into complex C (code dstType) is
    // the plain one swapped; the plain one is itself right (on one thread: the thread count
    // changes nothing in it).
    auto check = [&]<class S, class C>(const Image<S>& src, int srcType, int dstType, int threads,
                                       double bound, std::type_identity<C>) {
        const int w = src.width, h = src.height;
        Image<S> source = src;
        Image<C> plain(Padded(w), Padded(h)), centred(Padded(w), Padded(h));
        ASSERT_NE(CFFTClass::FFT_2D(source.Rows(), plain.Rows(), w, h, srcType, nullptr, dstType), 0);
        // The trailing true asks for the centred spectrum of the same source.
        ASSERT_NE(CFFTClass::FFT_2D(source.Rows(), centred.Rows(), w, h, srcType, nullptr, dstType, true), 0);
        // The FFTW reference runs only on one thread, since the thread count is not expected to
        // change the plain spectrum.
        if (threads == 1) {
            EXPECT_LT(ErrorAgainstFftw(source, plain), bound);
        }
        const auto swapped = SwappedPlainly(plain);
        // memcmp demands bit-for-bit equality, so centring may only move samples to new places,
        // never compute them differently.
        EXPECT_EQ(std::memcmp(centred.data.data(), swapped.data.data(), centred.data.size() * sizeof(C)), 0);
    };
    for (int threads : {1, 8})
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << threads << " threads");
            // The thread count holds for the transforms of this iteration only.
            const ScopedRowDriverThreads scoped(threads);
            Image<float> real(w, h);
            for (auto& v : real.data) v = value(rng);
            check(real, 7, 9, threads, 1e-5, std::type_identity<std::complex<float>>{});
            // Complex doubles through the same moves, with samples twice as wide.
            if (std::size_t(Padded(w)) * Padded(h) > (1u << 20)) continue;
            Image<std::complex<double>> complex(w, h);
            for (auto& v : complex.data) v = {value(rng), value(rng)};
            check(complex, 10, 10, threads, 1e-12, std::type_identity<std::complex<double>>{});
        }
}

// A spectrum made over its own source's rows, centred, is the same spectrum.
TEST(CFFTClass, ACentredSpectrumInPlaceIsTheSameSpectrum)
{
    // Only powers of two, so the source rows are already the spectrum's size and can take the
    // result in place.
    for (auto [w, h] : {Size{64, 32}, Size{512, 256}, Size{1024, 1024}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Image<std::complex<float>> src(w, h);
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (auto& v : src.data) v = {value(rng), value(rng)};
        Image<std::complex<float>> spectrum(w, h);
        ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), spectrum.Rows(), w, h, 9, nullptr, 9, true), 0);
        ASSERT_NE(CFFTClass::FFT_2D(src.Rows(), src.Rows(), w, h, 9, nullptr, 9, true), 0);
        EXPECT_EQ(src.data, spectrum.data);
    }
}

#pragma once

// The per-sample maths of the layer statistics and what one band of rows computes: bins,
// amplitudes and phases, extremes, sums. Pure functions over runs of samples; no threads,
// no meter. Internal to basecore.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "outside/basecore/data_type.h"
#include "outside/basecore/math_helpers.h"

namespace statistics_detail {

/// The bins of lo..hi: a value v lies in bin floor(bins · (v - lo) / (hi - lo)), the quotient
/// taken exactly, so that a value on the edge lo + k · (hi - lo) / bins belongs to bin k
/// however the width rounds. NaN and values at or below lo count in bin 0, hi and above in
/// the last bin; an empty range, or one with an end that is not finite, puts everything in
/// bin 0.
class BinRule {
public:
    BinRule(double lo, double hi, int bins);
    int operator()(double v) const
    {
        if (!(v > m_above)) return 0;
        if (v >= m_hi) return m_lastBin;
        // t is within m_near of the exact quotient (see the constructor): its whole part is
        // the bin unless t lies that close to a whole number.
        const double t = (v * m_pre - m_loPre) * m_scale;
        const int b = static_cast<int>(t < m_last ? t : m_last);
        const double f = t - double(b);
        if (f >= m_near && f <= m_far) [[likely]]
            return b;
        return Exact(v, b);
    }
    double Lo() const { return m_lo; }
    /// bins / (hi - lo), rounded once; with Plain(), (v - lo) · Scale() in double precision is
    /// within Margin(0) of the exact quotient wherever that quotient lies in 0..bins + 1, and
    /// its difference from a whole number below it is exact.
    double Scale() const { return m_scale; }
    /// (hi - lo) / bins, rounded: where the edges lie, for callers that place values on them.
    double Width() const { return (m_hi - m_lo) / double(m_lastBin + 1); }
    double Last() const { return m_last; }
    /// True when the range is finite, not empty, and neither so narrow nor so wide that the
    /// estimate above needs its range scaled: the vector passes take only such rules.
    bool Plain() const { return m_plain; }
    /// How close to a whole number (v - lo) · Scale() may lie and still not decide the bin,
    /// for values known within `error` of the true ones: a provable bound where Plain().
    double Margin(double error) const { return error * m_scale * (1.0 + 0x1p-40) + m_near; }

private:
    /// The bin of lo < v < hi from the exact quotient; `b` is the estimate's bin.
    int Exact(double v, int b) const;

    double m_lo;
    double m_hi;
    double m_above = std::numeric_limits<double>::infinity();  ///< lo, or +inf for no range
    int m_lastBin = 0;
    double m_last = 0.0;
    double m_pre = 1.0;  ///< a power of two that brings a very narrow or wide range to scale
    double m_loPre = 0.0;
    double m_scale = 0.0;
    double m_near = 1.0;
    double m_far = 0.0;
    bool m_plain = false;
    // lo and hi as m · 2^e with m odd (or 0), for the exact quotient.
    std::int64_t m_loM = 0;
    std::int64_t m_hiM = 0;
    int m_loE = 0;
    int m_hiE = 0;
};

/// An upper bound of |FastPhases - atan2| (the vector arc tangent is good to a few ulp).
inline constexpr double kPhaseError = 1e-14;

/// An upper bound of |coarse phase - atan2|: single precision arc tangent (3.5 ulp of pi)
/// of parts rounded to single precision, with room to spare.
inline constexpr double kCoarsePhaseError = 4e-6;
/// Parts whose coarse phase is taken: well inside the normal single precision numbers.
inline constexpr double kCoarsePartLo = 0x1p-100;
inline constexpr double kCoarsePartHi = 0x1p100;

/// Samples a complex kernel handles at a time: parts as doubles, amplitudes, phases.
inline constexpr int kChunk = 256;
struct ComplexChunk {
    alignas(64) double re[kChunk];
    alignas(64) double im[kChunk];
    alignas(64) double amp[kChunk];
    alignas(64) double phase[kChunk];
    int n = 0;
};

/// Fills amp (Amplitude, exactly) and phase (within kPhaseError of atan2; exactly atan2
/// where a part is zero or not finite) for the first n parts of the chunk, vectorised. A
/// sample with a NaN part becomes NaN in all four arrays. A coarse phase is only within
/// kCoarsePhaseError of atan2 (still exact where a part is zero or not finite).
void AmplitudesAndPhases(ComplexChunk& c, bool coarse = false);

/// Leaves the upper halves of the vector registers clean, so that the 128-bit code of this
/// thread and the library calls it makes do not pay for a switch between vector widths
/// (threads inherit a dirty state from the thread that created them).
void ClearUpperVectorState();

template <class T>
void LoadChunk(const T* p, int n, ComplexChunk& c, bool coarse = false)
{
    for (int k = 0; k < n; ++k) {
        c.re[k] = double(re(p[k]));
        c.im[k] = double(im(p[k]));
    }
    c.n = n;
    AmplitudesAndPhases(c, coarse);
}

/// LoadChunk(p, n, c) of single precision samples in one vector pass where the machine has
/// AVX2, the same to the bit; false (c not to be relied on) where n is not a multiple of eight
/// or a part is zero, infinite or NaN (the careful formulas).
bool LoadFloatChunk(const std::complex<float>* p, int n, ComplexChunk& c);

/// Sums of one component over one band, taken from `shift` so that they stay small.
/// Infinite values are counted apart: they decide the mean and deviation alone.
struct MomentAcc {
    double shift = 0.0;
    bool shifted = false;
    double sum = 0.0;
    double sum2 = 0.0;
    std::uint64_t n = 0;  ///< finite values summed
    std::uint64_t posInf = 0;
    std::uint64_t negInf = 0;
    int scale = 0;              ///< the sums are of (v - shift) · 2^scale
    double up[2] = {1.0, 1.0};  ///< 2^scale as two factors that are doubles

    void Add(double v)
    {
        if (v == std::numeric_limits<double>::infinity()) {
            ++posInf;
        } else if (v == -std::numeric_limits<double>::infinity()) {
            ++negInf;
        } else {
            if (!shifted) {
                shift = v;
                shifted = true;
            }
            // Exact scalings: by 1 unless the recount below asked for another power of two.
            const double d = v * up[0] * up[1] - shift * up[0] * up[1];
            sum += d;
            sum2 += d * d;
            ++n;
        }
    }
    bool Finite() const { return std::isfinite(sum) && std::isfinite(sum2); }
    /// True when the sums of a band whose summed values lie in lo..hi are to be taken again:
    /// they met an infinity or overflowed, or the values are so large (above 2^400) that
    /// merging their sums may overflow, or so small (below 2^-400, and not all one value) that
    /// squares of their differences may underflow.
    bool NeedsRecount(double lo, double hi) const
    {
        if (!Finite()) return true;
        if (!(hi >= lo)) return false;  // nothing summed
        const double a = std::max(std::abs(lo), std::abs(hi));
        return a > 0x1p400 || (a < 0x1p-400 && hi > lo);
    }
    /// Clears the sums before a careful recount (Add) of values in lo..hi. Finite values are
    /// then taken times the power of two that brings the largest magnitude to 1..2, from the
    /// band's first value, so that their squares neither overflow nor underflow; otherwise
    /// (an infinity decides the result) as they are, keeping a shift given from outside.
    void StartRecount(double lo, double hi)
    {
        sum = sum2 = 0.0;
        n = posInf = negInf = 0;
        scale = 0;
        up[0] = up[1] = 1.0;
        const double a = std::max(std::abs(lo), std::abs(hi));
        if (std::isfinite(a) && a > 0.0) {
            scale = -std::ilogb(a);
            up[0] = std::ldexp(1.0, scale / 2);
            up[1] = std::ldexp(1.0, scale - scale / 2);
            shifted = false;
        } else if (!std::isfinite(shift)) {
            shifted = false;
        }
    }
};

/// Mean and population deviation of values whose sums are given per band, merged in band
/// order (Chan's pairwise update), so that they do not depend on the thread count. Any
/// infinite value makes the deviation infinite and the mean that infinity (NaN when both
/// signs occur), whichever way the statistics were computed. A finite layer gives a finite
/// mean and deviation, also where its values or their spread lie near the ends of the double
/// range.
inline void MergeMoments(const MomentAcc* bands, size_t count, double* mean, double* sd)
{
    // The merge runs in units of 2^-g: g = 0 where every band is of ordinary size (the sums
    // as they were taken, the same steps as always), else the power of two that brings the
    // largest band mean or deviation near 1, so that nothing below overflows and no square
    // that matters underflows.
    std::uint64_t pos = 0, neg = 0;
    bool scaled = false;
    int top = std::numeric_limits<int>::min();
    for (size_t k = 0; k < count; ++k) {
        const MomentAcc& b = bands[k];
        pos += b.posInf;
        neg += b.negInf;
        if (!b.n) continue;
        const double bn = double(b.n);
        scaled = scaled || b.scale != 0;
        const double bMean = b.shift + std::ldexp(b.sum / bn, -b.scale);
        if (bMean != 0.0) top = std::max(top, std::ilogb(bMean));
        const double bM2 = b.sum2 - b.sum * b.sum / bn;
        if (bM2 > 0.0) top = std::max(top, (std::ilogb(bM2) - std::ilogb(bn)) / 2 - b.scale + 1);
    }
    if (pos || neg) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        *mean = pos && neg ? std::numeric_limits<double>::quiet_NaN() : (pos ? inf : -inf);
        *sd = inf;
        return;
    }
    const bool ordinary = !scaled && top >= -400 && top <= 400;
    const int g = ordinary || top == std::numeric_limits<int>::min() ? 0 : -top;
    double m = 0, m2 = 0;
    std::uint64_t n = 0;
    for (size_t k = 0; k < count; ++k) {
        const MomentAcc& b = bands[k];
        if (!b.n) continue;
        const double bn = double(b.n);
        const double bMean = std::ldexp(b.shift, g) + std::ldexp(b.sum / bn, g - b.scale);
        const double bM2 = std::ldexp(std::max(0.0, b.sum2 - b.sum * b.sum / bn), 2 * (g - b.scale));
        const double total = double(n) + bn;
        const double delta = bMean - m;
        m += delta * bn / total;
        m2 += bM2 + delta * delta * double(n) * bn / total;
        n += b.n;
    }
    if (n) {
        *mean = std::ldexp(m, -g);
        *sd = std::ldexp(std::sqrt(m2 / double(n)), -g);
    } else {
        *mean = 0.0;
        *sd = 0.0;
    }
}

/// Exact sums of 32-bit integer values over one band, taken from the band's first value.
struct IntMomentAcc {
    std::int64_t shift = 0;
    bool shifted = false;
    __int128 sum = 0;
    unsigned __int128 sum2 = 0;
    std::uint64_t n = 0;
};

template <class T>
void IntSumsRun(const T* p, int count, IntMomentAcc& acc)
{
    static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
    if (count <= 0) return;
    if (!acc.shifted) {
        acc.shift = std::int64_t(p[0]);
        acc.shifted = true;
    }
    // A row's sum of differences (below 2^32 each) fits 64 bits; squares go to 128 bits.
    std::int64_t s = 0;
    unsigned __int128 q = 0;
    for (int x = 0; x < count; ++x) {
        const std::int64_t d = std::int64_t(p[x]) - acc.shift;
        s += d;
        const std::uint64_t a = static_cast<std::uint64_t>(d < 0 ? -d : d);
        q += static_cast<unsigned __int128>(a) * a;
    }
    acc.sum += s;
    acc.sum2 += q;
    acc.n += std::uint64_t(count);
}

/// Mean and deviation from exact integer band sums; the sums are moved to one common shift
/// exactly, so the result is the same for every cut into bands.
inline void MergeIntMoments(const IntMomentAcc* bands, size_t count, double* mean, double* sd)
{
    std::int64_t shift = 0;
    bool shifted = false;
    __int128 sum = 0, sum2 = 0;
    std::uint64_t n = 0;
    for (size_t k = 0; k < count; ++k) {
        const IntMomentAcc& b = bands[k];
        if (!b.n) continue;
        if (!shifted) {
            shift = b.shift;
            shifted = true;
        }
        // sum over the band of (v - S) = sum(d) + n·δ; of (v - S)² = sum(d²) + 2δ·sum(d) + n·δ².
        const __int128 delta = b.shift - shift;
        sum += b.sum + __int128(b.n) * delta;
        sum2 += __int128(b.sum2) + 2 * delta * b.sum + __int128(b.n) * delta * delta;
        n += b.n;
    }
    if (!n) {
        *mean = *sd = 0.0;
        return;
    }
    const long double ln = static_cast<long double>(n);
    const long double ls = static_cast<long double>(sum);
    *mean = static_cast<double>(static_cast<long double>(shift) + ls / ln);
    const long double m2 = static_cast<long double>(sum2) - ls * ls / ln;
    *sd = static_cast<double>(std::sqrt(std::max(0.0L, m2) / ln));
}

/// Extremes and sums of a run of floating samples from `shift`; NaN samples are left out
/// (they fail every comparison). Vectorised, in the widest vectors the machine has; `noNaN`
/// promises a run without NaN, which is then summed without masks (the same sums).
void FloatRun(const double* p, int count, double shift, double& lo, double& hi, double& sum, double& sum2,
              std::uint64_t& n, bool noNaN = false);
void FloatRun(const float* p, int count, double shift, double& lo, double& hi, double& sum, double& sum2,
              std::uint64_t& n);

/// The bins (BinRule) of n samples, `bins` for NaN: by the product with bins / range where
/// the machine has AVX2, by the rule itself where that product lies near an edge.
void RealBinsOf(const float* p, int n, const BinRule& rule, int bins, int* out);
void RealBinsOf(const double* p, int n, const BinRule& rule, int bins, int* out);
void RealBinsOf(const std::int32_t* p, int n, const BinRule& rule, int bins, int* out);
void RealBinsOf(const std::uint32_t* p, int n, const BinRule& rule, int bins, int* out);

/// Counts a run of real samples into four interleaved histograms of `lane` cells each (so
/// that runs of equal samples do not wait on one counter); a NaN sample counts in the extra
/// cell `bins` of its lane. The bins of a block are found first, vectorised.
template <class T, class H>
void RealHistRun(const T* p, int count, const BinRule& rule, int bins, size_t lane, H* h)
{
    // Blocks of many chunks: what finding the bins costs per call stays small.
    constexpr int kBlock = 8 * kChunk;
    alignas(32) int idx[kBlock];
    for (int x0 = 0; x0 < count; x0 += kBlock) {
        const int m = std::min(kBlock, count - x0);
        RealBinsOf(p + x0, m, rule, bins, idx);
        int k = 0;
        for (; k + 4 <= m; k += 4) {
            ++h[idx[k]];
            ++h[lane + size_t(idx[k + 1])];
            ++h[2 * lane + size_t(idx[k + 2])];
            ++h[3 * lane + size_t(idx[k + 3])];
        }
        for (; k < m; ++k) ++h[idx[k]];
    }
}

/// The careful recount of a run's sums (after MomentAcc::StartRecount): infinite values
/// counted apart.
template <class T>
void CarefulSums(const T* p, int count, MomentAcc& acc)
{
    for (int x = 0; x < count; ++x) {
        const double v = double(p[x]);
        if (v == v) acc.Add(v);
    }
}

/// The first number of a run (the shift of a band's sums), or false.
template <class T>
bool FirstNumber(const T* p, int count, double* v)
{
    for (int x = 0; x < count; ++x) {
        const double d = double(p[x]);
        if (std::isfinite(d)) {
            *v = d;
            return true;
        }
    }
    return false;
}

/// Extremes, sums and counts of the four components (amplitude, phase, real, imaginary) of
/// complex samples over one band. Without kExtremes the phase's extremes are those of the
/// fast phases (they only tell whether its sums need care).
struct ComplexAcc {
    double lo[4];
    double hi[4];
    MomentAcc sums[4];
    std::uint64_t count = 0;  ///< samples without a NaN part
    ComplexAcc()
    {
        std::fill(lo, lo + 4, std::numeric_limits<double>::infinity());
        std::fill(hi, hi + 4, -std::numeric_limits<double>::infinity());
    }
};

/// The bins of n values by the product with `scale` (BinRule::Scale); -1 where the product
/// lies within `near` of a whole number, where it may not decide the bin.
void NearBinsOf(const double* v, int n, double lo, double scale, double last, double near, int* out);

/// Where NearBinsOf puts the values of one component: lo, bins / range, last bin, margin; a
/// rule that is not Plain() marks every value.
struct NearBinParams {
    double lo = 0.0;
    double scale = 0.0;
    double last = 0.0;
    double near = 0.0;
    bool all = true;
};

/// Parts whose components a single precision vector pass bins: their squares and sums of
/// squares stay normal single precision numbers.
inline constexpr float kFloatBinPartLo = 0x1p-60f;
inline constexpr float kFloatBinPartHi = 0x1p60f;

/// Where ExactBinsOfChunk puts the values of one component, in single precision: lo,
/// 1 / width, last bin, and the margin from a bin edge inside which the bin is found exactly.
struct FloatBinParams {
    float lo = 0.0f;
    float scale = 0.0f;
    float last = 0.0f;
    float near = 0.0f;
};

/// The single precision parameters of a rule whose values are known within `error`; false
/// where single precision cannot bin it within a useful margin (an empty, huge or tiny range).
bool FloatBinsFor(const BinRule& rule, double error, int bins, FloatBinParams* out);

/// The bins of the amplitude, phase, real and imaginary parts of n single precision complex
/// samples in out[0..3], exactly those of `rules` applied to Amplitude, atan2 and the parts:
/// found in single precision vectors where the machine has AVX2, and from the exact values
/// for every component that lies near a bin edge. False (out not to be relied on) where that
/// pass does not apply: no AVX2, n not a multiple of eight, or a part that is zero, outside
/// kFloatBinPartLo..kFloatBinPartHi, infinite or NaN.
bool ExactBinsOfChunk(const std::complex<float>* p, int n, const FloatBinParams* params, const BinRule* rules,
                      int (*out)[kChunk]);

/// What ComplexRun computes: extremes, sums, histograms (any of them).
enum ComplexWork : unsigned { kExtremes = 1, kSums = 2, kHist = 4 };

/// One run of complex samples: extremes (the phase's exact, from atan2 wherever the fast
/// phase may be a new extreme), sums, and counts into `hist` (four blocks of `bins`: amplitude,
/// phase, real, imaginary; the phase's bin exact wherever the fast phase lies near an edge).
/// Extremes and sums go component by component over a chunk, vectorised.
template <unsigned kWork, class T, class H>
void ComplexRun(const T* p, int count, ComplexAcc& acc, const BinRule* rules, int bins, H* hist)
{
    // The chunk's arrays (2 KiB apart) lie two lines behind the samples read with them, modulo
    // 2 KiB: a load whose low 12 address bits match those of a store still in flight waits for
    // it, and so the 4 KiB twin of every store is a sample loaded before. Placed by the mere
    // depth of the stack, the chunk made some passes a sixth slower.
    alignas(4096) unsigned char room[sizeof(ComplexChunk) + 2048];
    const std::uintptr_t at =
        ((reinterpret_cast<std::uintptr_t>(p) + 2048 - 128) % 2048) & ~std::uintptr_t(63);
    ComplexChunk& c = *::new (room + at) ComplexChunk;
    alignas(32) int idx[4][kChunk];
    // The histograms alone need the phase only to find its bin: a coarse one will do.
    constexpr bool kCoarse = (kWork & (kExtremes | kSums)) == 0;
    // A bin is found by the product with bins / range; a product this close to a bin edge is
    // marked -1 and binned by the rule below (for the phase: from the exact angle).
    NearBinParams params[4];
    if constexpr ((kWork & kHist) != 0) {
        for (int j = 0; j < 4; ++j) {
            const double error = j == 1 ? (kCoarse ? kCoarsePhaseError : kPhaseError) : 0.0;
            params[j] = {rules[j].Lo(), rules[j].Scale(), rules[j].Last(), rules[j].Margin(error),
                         !rules[j].Plain()};
        }
    }
    // Single precision complex samples are binned in one single precision vector pass.
    constexpr bool kFloatPass = kCoarse && std::is_same_v<T, std::complex<float>>;
    FloatBinParams floatParams[4];
    bool floatPass = false;
    if constexpr (kFloatPass) {
        floatPass = true;
        for (int j = 0; j < 4; ++j)
            floatPass =
                floatPass && FloatBinsFor(rules[j], j == 1 ? kCoarsePhaseError : 0.0, bins, &floatParams[j]);
    }
    for (int x0 = 0; x0 < count; x0 += kChunk) {
        const int m = std::min(kChunk, count - x0);
        if constexpr (kFloatPass) {
            if (floatPass && ExactBinsOfChunk(p + x0, m, floatParams, rules, idx)) {
                for (int k = 0; k < m; ++k) {
                    ++hist[size_t(idx[0][k])];
                    ++hist[size_t(bins) + size_t(idx[1][k])];
                    ++hist[2 * size_t(bins) + size_t(idx[2][k])];
                    ++hist[3 * size_t(bins) + size_t(idx[3][k])];
                }
                acc.count += std::uint64_t(m);
                continue;
            }
        }
        bool loaded = false;
        if constexpr (!kCoarse && std::is_same_v<T, std::complex<float>>)
            loaded = LoadFloatChunk(p + x0, m, c);
        if (!loaded) LoadChunk(p + x0, m, c, kCoarse);
        if constexpr ((kWork & (kExtremes | kSums)) != 0) {
            const double* comp[4] = {c.amp, c.phase, c.re, c.im};
            for (int j = 0; j < 4; ++j) {
                MomentAcc& s = acc.sums[j];
                if (!s.shifted && FirstNumber(comp[j], m, &s.shift)) s.shifted = true;
                // Sums are taken always (cheap) and kept only when asked for.
                double lo = j == 1 ? std::numeric_limits<double>::infinity() : acc.lo[j];
                double hi = j == 1 ? -std::numeric_limits<double>::infinity() : acc.hi[j];
                std::uint64_t n = 0;
                FloatRun(comp[j], m, s.shift, lo, hi, s.sum, s.sum2, n, loaded);
                s.n += n;
                if (j == 2) acc.count += n;
                if constexpr ((kWork & kExtremes) == 0) {
                    acc.lo[j] = std::min(acc.lo[j], lo);
                    acc.hi[j] = std::max(acc.hi[j], hi);
                } else {
                    if (j != 1) {
                        acc.lo[j] = lo;
                        acc.hi[j] = hi;
                    } else if (lo < acc.lo[1] + kPhaseError || hi > acc.hi[1] - kPhaseError) {
                        // The exact phase only of the samples that may be new extremes.
                        for (int k = 0; k < m; ++k) {
                            const double g = c.phase[k];
                            if (g > acc.lo[1] + kPhaseError && g < acc.hi[1] - kPhaseError) continue;
                            if (!(g == g)) continue;
                            const double exact = std::atan2(c.im[k], c.re[k]);
                            acc.lo[1] = std::min(acc.lo[1], exact);
                            acc.hi[1] = std::max(acc.hi[1], exact);
                        }
                    }
                }
            }
        }
        if constexpr ((kWork & kHist) != 0) {
            const double* comp[4] = {c.amp, c.phase, c.re, c.im};
            for (int j = 0; j < 4; ++j) {
                if (params[j].all)
                    std::fill(idx[j], idx[j] + m, -1);
                else
                    NearBinsOf(comp[j], m, params[j].lo, params[j].scale, params[j].last, params[j].near,
                               idx[j]);
            }
            std::uint64_t n = 0;
            for (int k = 0; k < m; ++k) {
                if (!(c.re[k] == c.re[k])) continue;  // a sample with a NaN part (all four marked)
                int b[4] = {idx[0][k], idx[1][k], idx[2][k], idx[3][k]};
                if ((b[0] | b[1] | b[2] | b[3]) < 0) [[unlikely]] {
                    if (b[0] < 0) b[0] = rules[0](c.amp[k]);
                    if (b[1] < 0) b[1] = rules[1](std::atan2(c.im[k], c.re[k]));
                    if (b[2] < 0) b[2] = rules[2](c.re[k]);
                    if (b[3] < 0) b[3] = rules[3](c.im[k]);
                }
                ++hist[size_t(b[0])];
                ++hist[size_t(bins) + size_t(b[1])];
                ++hist[2 * size_t(bins) + size_t(b[2])];
                ++hist[3 * size_t(bins) + size_t(b[3])];
                ++n;
            }
            if constexpr ((kWork & (kExtremes | kSums)) == 0) acc.count += n;
        }
    }
}

/// The careful recount of a complex run's sums for the components whose bit is set in
/// `components` (after MomentAcc::StartRecount): infinite values counted apart.
template <class T>
void CarefulComplexSums(const T* p, int count, ComplexAcc& acc, unsigned components)
{
    for (int x = 0; x < count; ++x) {
        const double r = double(re(p[x])), i = double(im(p[x]));
        if (!(r == r && i == i)) continue;
        if (components & 1) acc.sums[0].Add(Amplitude(r, i));
        if (components & 2) acc.sums[1].Add(std::atan2(i, r));
        if (components & 4) acc.sums[2].Add(r);
        if (components & 8) acc.sums[3].Add(i);
    }
}

}  // namespace statistics_detail

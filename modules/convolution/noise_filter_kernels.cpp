#include "modules/convolution/noise_filter_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "modules/common/block_run_sums.h"
#include "modules/convolution/noise_filter_detail.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/lane_transpose.h"
#include "platform/kernel/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#include <sleef.h>
// Declared by sleef.h only where the whole file is built for AVX2.
extern "C" __m256d Sleef_expd4_u10avx2(__m256d);
#endif

// The 256-bit helpers below are only ever called from their own target's code.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using noise_detail::Doubles4;
using noise_detail::RowRing;
using noise_detail::ValueOf;

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ExpAvx2(const double* in, double* out, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = std::exp(in[i]);
}
#endif

/// out[i] = exp(in[i]), four at a time where the processor can.
void ExpAll(const double* in, double* out, std::size_t n)
{
#if defined(__x86_64__)
    if (platform::UseAvx2()) {
        ExpAvx2(in, out, n);
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(in[i]);
}

constexpr int kMaxWindow = 17;

// Windows whose sum of squares passes this hold a value whose square nears the double range
// (or a NaN, an infinity): their moments are taken directly, as two passes over the window.
constexpr double kLargeSquare = 1e300;

/// Integer samples whose values and squares add exactly in 64 and 128 bits: real integers,
/// and complex integers with 8- or 16-bit parts (their powers stay below 2^32). The mean and
/// the variance are then the exact ones rounded once.
template <class T>
inline constexpr bool kExactSums = std::is_integral_v<T> ||
                                   (IsComplex<T> && std::is_integral_v<PartType<T>> &&
                                    sizeof(PartType<T>) <= 2);

template <class T>
using SquareSum = std::conditional_t<(sizeof(T) >= 4), __int128, std::int64_t>;

// ---- what each filter makes of a window's moments ----------------------------------------

inline float LeeValue(double x, double m, double s2, float sigma)
{
    if (m == 0.0) return 0.0f;
    const float mf = float(m);
    const float m2 = float(double(mf) * mf);
    const float sig2 = float(double(sigma) * sigma);
    const float q = float((double(m2) + s2) / (1.0 + sig2) - m2);
    const double j = std::fabs(double(q));
    const double den = j + double(sig2) * m2;
    // A flat window with no noise is 0 / 0: its limit is the mean.
    if (den == 0.0) return mf;
    return float(mf + (x - mf) * j / den);
}

inline float KuanValue(double x, double m, double s2, float sigma)
{
    if (m == 0.0) return 0.0f;
    // A flat window has Ci = 0: the mean, also when sigma is 0 (where W would be 0 / 0).
    if (s2 == 0.0) return float(m);
    const double ci = std::sqrt(s2) / m;
    if (ci < sigma) return float(m);
    const double sg2 = double(sigma) * sigma;
    const double w = (1.0 - sg2 * m * m / s2) / (1.0 + sg2);
    return float(w * x + (1.0 - w) * m);
}

/// The window centred on column c of the current row, as rows of doubles.
struct WindowRows {
    const double* const* rows;  // g row pointers, top to bottom
    int g;
};

/// Mean and sample variance of a window by two passes (windows the sliding sums avoid).
inline void DirectMoments(const WindowRows& win, int c, double& m, double& s2)
{
    const int k = win.g / 2, n = win.g * win.g;
    double sum = 0.0;
    for (int i = 0; i < win.g; ++i)
        for (int j = -k; j <= k; ++j) sum += win.rows[i][c + j];
    m = sum / n;
    double dev = 0.0;
    for (int i = 0; i < win.g; ++i)
        for (int j = -k; j <= k; ++j) {
            const double d = m - win.rows[i][c + j];
            dev += d * d;
        }
    s2 = dev / (n - 1);
}

constexpr int kFrostLanes = 16;

/// Frost's weighted sums of kFrostLanes neighbouring pixels, one lane each; each lane adds
/// its window in row order, as a single pixel would.
[[gnu::always_inline]] inline void FrostLanes(const double* const* rows, int g, int column, const int* cls,
                                              const double* weight, double* sw, double* swv)
{
    for (int i = 0; i < g; ++i) {
        const double* row = rows[i] + column;
        for (int j = 0; j < g; ++j) {
            const double* wt = weight + std::size_t(*cls++) * kFrostLanes;
            const double* v = row + j;
            for (int p = 0; p < kFrostLanes; ++p) {
                swv[p] += wt[p] * v[p];
                sw[p] += wt[p];
            }
        }
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void FrostLanesAvx2(const double* const* rows, int g, int column,
                                                    const int* cls, const double* weight, double* sw,
                                                    double* swv)
{
    // Sixteen lanes in four registers each for the two sums; a multiply and an add per
    // term, never fused, so every lane rounds as the scalar sum does.
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, v0 = s0, v1 = s0, v2 = s0, v3 = s0;
    for (int i = 0; i < g; ++i) {
        const double* row = rows[i] + column;
        for (int j = 0; j < g; ++j) {
            const double* wt = weight + std::size_t(*cls++) * kFrostLanes;
            const double* v = row + j;
            const __m256d w0 = _mm256_loadu_pd(wt), w1 = _mm256_loadu_pd(wt + 4),
                          w2 = _mm256_loadu_pd(wt + 8), w3 = _mm256_loadu_pd(wt + 12);
            v0 = _mm256_add_pd(v0, _mm256_mul_pd(w0, _mm256_loadu_pd(v)));
            v1 = _mm256_add_pd(v1, _mm256_mul_pd(w1, _mm256_loadu_pd(v + 4)));
            v2 = _mm256_add_pd(v2, _mm256_mul_pd(w2, _mm256_loadu_pd(v + 8)));
            v3 = _mm256_add_pd(v3, _mm256_mul_pd(w3, _mm256_loadu_pd(v + 12)));
            s0 = _mm256_add_pd(s0, w0);
            s1 = _mm256_add_pd(s1, w1);
            s2 = _mm256_add_pd(s2, w2);
            s3 = _mm256_add_pd(s3, w3);
        }
    }
    _mm256_storeu_pd(swv, v0);
    _mm256_storeu_pd(swv + 4, v1);
    _mm256_storeu_pd(swv + 8, v2);
    _mm256_storeu_pd(swv + 12, v3);
    _mm256_storeu_pd(sw, s0);
    _mm256_storeu_pd(sw + 4, s1);
    _mm256_storeu_pd(sw + 8, s2);
    _mm256_storeu_pd(sw + 12, s3);
}
#endif

void AccumulateFrost(const double* const* rows, int g, int column, const int* cls, const double* weight,
                     double* sw, double* swv)
{
#if defined(__x86_64__)
    if (platform::UseAvx2()) {
        FrostLanesAvx2(rows, g, column, cls, weight, sw, swv);
        return;
    }
#endif
    FrostLanes(rows, g, column, cls, weight, sw, swv);
}

/// Frost's weights by distance class: one exp per distinct distance from the centre.
class FrostWeights {
public:
    explicit FrostWeights(int g) : m_g(g)
    {
        const int k = g / 2;
        std::vector<int> squares;
        for (int i = 0; i <= k; ++i)
            for (int j = i; j <= k; ++j) squares.push_back(i * i + j * j);
        std::sort(squares.begin(), squares.end());
        squares.erase(std::unique(squares.begin(), squares.end()), squares.end());
        for (int sq : squares) m_distance.push_back(std::sqrt(double(sq)));
        m_class.resize(std::size_t(g) * g);
        for (int i = -k; i <= k; ++i)
            for (int j = -k; j <= k; ++j) {
                const int sq = i * i + j * j;
                m_class[std::size_t(i + k) * g + (j + k)] =
                    int(std::lower_bound(squares.begin(), squares.end(), sq) - squares.begin());
            }
        m_weight.resize(m_distance.size() * kLanes);
        m_exponent.resize(m_distance.size() * kLanes);
    }

    /// Filters `count` (1 to kLanes) pixels from column c on, one lane each; every lane
    /// sums its window in row order, as a single pixel would.
    void Values(const WindowRows& win, int c, int count, const double* mean, const double* var, float k0,
                float* dst)
    {
        const int k = m_g / 2;
        const std::size_t classes = m_distance.size();
        for (int p = 0; p < kLanes; ++p) {
            const double m = p < count ? mean[p] : 1.0, s2 = p < count ? var[p] : 0.0;
            // A flat window has B = 0 (not K0 x 0, which is NaN when sigma is 0).
            const float b = s2 == 0.0 ? 0.0f : float(double(k0) * s2 / (m * m));
            for (std::size_t d = 1; d < classes; ++d)
                m_exponent[d * kLanes + std::size_t(p)] = -double(b) * m_distance[d];
        }
        ExpAll(m_exponent.data() + kLanes, m_weight.data() + kLanes, (classes - 1) * kLanes);
        // The centre weight is exp(0) = 1 whatever B is (also infinite).
        for (int p = 0; p < kLanes; ++p) m_weight[std::size_t(p)] = 1.0;
        double sw[kLanes] = {}, swv[kLanes] = {};
        if (count == kLanes) {
            AccumulateFrost(win.rows, m_g, c - k, m_class.data(), m_weight.data(), sw, swv);
        } else {
            const int* cls = m_class.data();
            for (int i = 0; i < m_g; ++i) {
                const double* row = win.rows[i] + c - k;
                for (int j = 0; j < m_g; ++j) {
                    const double* wt = m_weight.data() + std::size_t(*cls++) * kLanes;
                    for (int p = 0; p < count; ++p) {
                        swv[p] += wt[p] * row[j + p];
                        sw[p] += wt[p];
                    }
                }
            }
        }
        for (int p = 0; p < count; ++p) dst[p] = mean[p] == 0.0 ? 0.0f : float(swv[p] / sw[p]);
    }

    static constexpr int kLanes = kFrostLanes;

private:
    int m_g;
    std::vector<double> m_distance;
    std::vector<int> m_class;
    std::vector<double> m_weight;
    std::vector<double> m_exponent;
};

template <class T>
[[gnu::always_inline]] inline void ConvertRow(const RowSource& in, std::int64_t y, double* out)
{
    const T* src = static_cast<const T*>(in.rows[y]);
    for (int x = 0; x < in.width; ++x) out[x] = ValueOf(src[x]);
}

// ---- Mean, Lee, Frost, Kuan: window moments -----------------------------------------

inline void MomentsFromSums(double s1, double s2, int n, double& m, double& v)
{
    m = s1 / n;
    v = std::max(0.0, (s2 - s1 * m) / (n - 1));
}

/// Moments of exact integer sums: each column sum over the g ring rows is kept up to date by
/// adding the entering row and taking out the leaving one, which loses nothing.
template <class T>
class ExactMoments {
public:
    ExactMoments(int g, int width)
        : m_g(g), m_width(width), m_sum(std::size_t(width)), m_sq(std::size_t(width))
    {
    }

    /// Fills the ring with the window rows of y, the band's first output row.
    template <class Convert>
    void Start(RowRing<double>& ring, std::int64_t y, Convert&& convert)
    {
        const int k = m_g / 2;
        for (std::int64_t r = y - k; r <= y + k; ++r) {
            convert(r);
            Add(ring.Slot(r), +1);
        }
    }
    /// Row y + k is about to replace row y - k - 1 in the ring slot `slot`.
    void Leave(const double* slot) { Add(slot, -1); }
    /// Row y + k has entered the ring.
    void Enter(RowRing<double>& ring, std::int64_t y) { Add(ring.Slot(y + m_g / 2), +1); }

    void Compute(const WindowRows&, std::int64_t, double* mean, double* var)
    {
        const int g = m_g, k = g / 2, n = g * g;
        std::int64_t s1 = 0;
        Sq s2 = 0;
        for (int x = 0; x < g; ++x) {
            s1 += m_sum[std::size_t(x)];
            s2 += m_sq[std::size_t(x)];
        }
        const double denom = double(n) * double(n - 1);
        for (int c = k; c < m_width - k; ++c) {
            mean[c] = double(s1) / n;
            const Sq num = Sq(n) * s2 - Sq(s1) * Sq(s1);
            var[c] = double(num) / denom;
            if (c + 1 < m_width - k) {
                s1 += m_sum[std::size_t(c + k + 1)] - m_sum[std::size_t(c - k)];
                s2 += m_sq[std::size_t(c + k + 1)] - m_sq[std::size_t(c - k)];
            }
        }
    }

private:
    using Sq = SquareSum<T>;

    void Add(const double* row, int sign)
    {
        for (int x = 0; x < m_width; ++x) {
            const auto v = std::int64_t(row[x]);
            m_sum[std::size_t(x)] += sign * v;
            m_sq[std::size_t(x)] += sign * (Sq(v) * Sq(v));
        }
    }

    int m_g;
    int m_width;
    std::vector<std::int64_t> m_sum;
    std::vector<Sq> m_sq;
};

/// Moments of floating-point values from sums that never subtract, so that a bright sample
/// that has left the window leaves nothing of itself in later windows. Down a column, rows
/// form blocks of g starting at row 0: a window starting at row s is the suffix of its block
/// from s plus the prefix of the next block down to s + g - 1. Along a row the same is done
/// on the column sums. Every window adds in one order, wherever its band starts. K = 2 keeps
/// sums of values and of squares, K = 1 of values only.
template <int K>
class BlockMoments {
public:
    BlockMoments(int g, int width)
        : m_g(g),
          m_width(width),
          m_suffix(K * std::size_t(g) * std::size_t(width)),
          m_prefix(K * std::size_t(width)),
          m_runs(width, g)
    {
    }

    /// Fills the ring for the band's first output row y. Only the block's suffix sums from the
    /// window's top row down are ever read, so the block's rows above the window are neither
    /// converted nor summed. The window's rows below that block are converted after its sums
    /// are taken: they share ring slots with the block's rows above the window.
    template <class Convert>
    [[gnu::always_inline]] void Start(RowRing<double>& ring, std::int64_t y, Convert&& convert)
    {
        const int k = m_g / 2;
        const std::int64_t blockTop = (y - k) - (y - k) % m_g;
        for (std::int64_t r = y - k; r < blockTop + m_g; ++r) convert(r);
        SumBlock(ring, blockTop, int(y - k - blockTop));
        for (std::int64_t r = blockTop + m_g; r <= y + k; ++r) {
            convert(r);
            AddToPrefix(ring.Slot(r));
        }
    }
    void Leave(const double*) {}
    /// Row y + k has entered the ring: it either completes the block the window now starts
    /// with, or it extends the prefix of the next block.
    [[gnu::always_inline]] void Enter(RowRing<double>& ring, std::int64_t y)
    {
        const int k = m_g / 2;
        if ((y - k) % m_g == 0)
            SumBlock(ring, y - k);
        else
            AddToPrefix(ring.Slot(y + k));
    }

    /// The column sums of the windows of output row y: column[i][x] sums quantity i over
    /// rows y - k .. y + k of column x (a whole block of rows, or the end of one and the
    /// start of the next).
    [[gnu::always_inline]] void ColumnSums(std::int64_t y, double* const* column) const
    {
        const std::size_t w = std::size_t(m_width), plane = std::size_t(m_g) * w;
        const int j = int((y - m_g / 2) % m_g);
        for (int i = 0; i < K; ++i) {
            const double* suffix = m_suffix.data() + std::size_t(i) * plane + std::size_t(j) * w;
            const double* prefix = m_prefix.data() + std::size_t(i) * w;
            double* out = column[i];
            if (j == 0)
                std::copy(suffix, suffix + w, out);
            else
                for (std::size_t x = 0; x < w; ++x) out[x] = suffix[x] + prefix[x];
        }
    }

    /// Means and variances of the windows of output row y, for columns k .. width - k - 1.
    void Compute(const WindowRows& win, std::int64_t y, double* mean, double* var)
    {
        static_assert(K == 2);
        const int g = m_g, k = g / 2, n = g * g;
        m_columns.resize(2 * std::size_t(m_width));
        double* const column[2] = {m_columns.data(), m_columns.data() + m_width};
        ColumnSums(y, column);
        auto emit = [&](int s, const std::array<double, 2>& sums) {
            const int c = s + k;
            if (sums[1] <= kLargeSquare)
                MomentsFromSums(sums[0], sums[1], n, mean[c], var[c]);
            else
                DirectMoments(win, c, mean[c], var[c]);
        };
        m_runs.Sum(
            [&](int x, std::array<double, 2>& v) {
                v[0] = column[0][x];
                v[1] = column[1][x];
            },
            emit);
    }

private:
    /// The ring holds rows top + from .. top + g - 1 of the block starting at `top`: the suffix
    /// sums from those rows on.
    [[gnu::always_inline]] void SumBlock(RowRing<double>& ring, std::int64_t top, int from = 0)
    {
        const std::size_t w = std::size_t(m_width), plane = std::size_t(m_g) * w;
        for (int j = m_g - 1; j >= from; --j) {
            const double* row = ring.Slot(top + j);
            double* s1 = m_suffix.data() + std::size_t(j) * w;
            if (j == m_g - 1)
                for (std::size_t x = 0; x < w; ++x) s1[x] = row[x];
            else
                for (std::size_t x = 0; x < w; ++x) s1[x] = s1[x + w] + row[x];
            if constexpr (K == 2) {
                double* s2 = s1 + plane;
                if (j == m_g - 1)
                    for (std::size_t x = 0; x < w; ++x) s2[x] = row[x] * row[x];
                else
                    for (std::size_t x = 0; x < w; ++x) s2[x] = s2[x + w] + row[x] * row[x];
            }
        }
        std::fill(m_prefix.begin(), m_prefix.end(), 0.0);
    }
    [[gnu::always_inline]] void AddToPrefix(const double* row)
    {
        const std::size_t w = std::size_t(m_width);
        for (std::size_t x = 0; x < w; ++x) m_prefix[x] += row[x];
        if constexpr (K == 2) {
            double* p2 = m_prefix.data() + w;
            for (std::size_t x = 0; x < w; ++x) p2[x] += row[x] * row[x];
        }
    }

    int m_g;
    int m_width;
    noise_detail::LineVector<double> m_suffix;  // g rows of value sums, then g rows of square sums
    noise_detail::LineVector<double> m_prefix;  // value sums, then square sums
    std::vector<double> m_columns;
    BlockRunSums<2, double> m_runs;
};

// ---- Mean of float values: four or eight output rows at a time ----------------------------

/// Columns of a strip of the mean, about.
constexpr int kMeanStrip = 512;

/// The integer and float vectors beside a vector of R doubles.
template <class V>
struct MeanLanes;
template <>
struct MeanLanes<noise_detail::Doubles4> {
    using Mask = noise_detail::Masks4;
    using Floats = noise_detail::Floats4;
    using Unsure = std::uint64_t __attribute__((vector_size(32)));
};
template <>
struct MeanLanes<noise_detail::Doubles8> {
    using Mask = noise_detail::Masks8;
    using Floats = noise_detail::Floats8;
    using Unsure = std::uint64_t __attribute__((vector_size(64)));
};

/// The R x R transpose of rows v[0] .. v[R - 1] (R = 4 or 8).
template <class V>
[[gnu::always_inline]] inline void Transpose(V* v)
{
    using I = typename MeanLanes<V>::Mask;
    if constexpr (noise_detail::kLanes<V> == 4)
        TransposeLanes4<V, I>(v);
    else
        TransposeLanes8<V, I>(v);
}

// Means are sums times the rounded inverse of the count, where that gives the float that the
// sum divided by the count rounds to. The product lies within 3 units of the last place of
// the quotient, so the two can round to different floats only beside a midpoint between two
// floats (the threshold past the largest float is one too), or where floats are subnormal:
// such lanes are "unsure". A float's last place is 2^29 last places of a double; its
// midpoints lie 2^28 above a float.
constexpr std::int64_t kHalfFloatPlace = std::int64_t(1) << 28, kUnsureMargin = 16;
// Floats are normal from 2^-126; a zero is exact either way.
constexpr std::int64_t kSmallestSure = std::int64_t(1023 - 126) << 52;

/// The bits of vector v as a vector of another kind of the same size. (A cast of the
/// compiler's own, which its sanitizers follow where they lose track of std::bit_cast's.)
template <class To, class From>
[[gnu::always_inline]] inline To VectorBits(const From& v)
{
    static_assert(sizeof(To) == sizeof(From));
    return (To)v;
}

/// Sets the top bit of the lanes of `unsure` where a lane of q[0] .. q[R - 1] is unsure. Signs
/// of differences stand in for comparisons, which the compiler takes apart for eight lanes.
template <class V>
[[gnu::always_inline]] inline void MarkUnsure(const V* q, typename MeanLanes<V>::Unsure& unsure)
{
    using U = typename MeanLanes<V>::Unsure;
    using S = typename MeanLanes<V>::Mask;
    constexpr int R = noise_detail::kLanes<V>;
    constexpr std::int64_t kFloatPlace = 2 * kHalfFloatPlace;
    for (int r = 0; r < R; ++r) {
        const S bits = VectorBits<S>(q[r]);
        const S magnitude = bits & std::numeric_limits<std::int64_t>::max();
        // Negative where 0 < magnitude < the smallest normal float ...
        const S small = (magnitude - kSmallestSure) & -magnitude;
        // ... and where the low places are within the margin of a midpoint.
        const S near = ((bits + (kHalfFloatPlace + kUnsureMargin)) & (kFloatPlace - 1)) - 2 * kUnsureMargin;
        unsure |= VectorBits<U>(small | near);
    }
}

template <class U>
[[gnu::always_inline]] inline bool AnyUnsure(const U& unsure)
{
    std::uint64_t any = 0;
    for (int r = 0; r < int(sizeof(U) / 8); ++r) any |= unsure[r];
    return (any >> 63) != 0;
}

/// Means of R output rows at once (R the lanes of V), one row per lane: lanes[x * R + r] is
/// the column sum of row r at column x. A run starting at s is the suffix of its block of g
/// columns from s plus the prefix of the next block, each added from +0 in the order of
/// BlockRunSums. The means of the runs s < runs go to out[r][s + k] for rows r < rows; `sums`
/// holds R x width doubles, `flags` width words.
template <int G, class V>
[[gnu::always_inline]] inline void MeanRuns(int width, int runs, int rows, const double* laneData,
                                            double* sumData, std::uint64_t* flagData, float* const* out)
{
    constexpr int g = G, R = noise_detail::kLanes<V>;
    using noise_detail::Load;
    using noise_detail::Store;
    const int k = g / 2;
    auto lane = [&](int x) __attribute__((always_inline))
    {
        return Load<V>(laneData + R * std::size_t(x));
    };
    auto sum = [&](int x) __attribute__((always_inline))
    {
        return Load<V>(sumData + R * std::size_t(x));
    };
    auto setSum = [&](int x, const V& v) __attribute__((always_inline))
    {
        Store(sumData + R * std::size_t(x), v);
    };
    V suffix[G], prefix[G];
    for (int block = 0; block + g <= width; block += g) {
        V run{};
        for (int t = g - 1; t >= 0; --t) suffix[t] = run = run + lane(block + t);
        setSum(block, suffix[0]);
        const int next = block + g, last = std::min(g, width - g - block + 1);
        run = V{};
        for (int t = 0; t + 1 < last; ++t) prefix[t] = run = run + lane(next + t);
        for (int t = 1; t < last; ++t) setSum(block + t, suffix[t] + prefix[t - 1]);
    }
    // The mean is the sum divided by n, rounded to double and then to float. A product with
    // 1 / n gives the same float but in lanes MarkUnsure marks, which are divided again.
    const double n = double(g) * double(g), inverse = 1.0 / n;
    using Unsure = typename MeanLanes<V>::Unsure;
    auto store = [&](int s, V* q) __attribute__((always_inline))
    {
        Transpose(q);
        for (int r = 0; r < R; ++r)
            Store(out[r] + s + k, __builtin_convertvector(q[r], typename MeanLanes<V>::Floats));
    };
    Unsure unsure{};
    int s = 0;
    if (rows == R)
        for (; s + R <= runs; s += R) {
            V q[R];
            for (int r = 0; r < R; ++r) q[r] = sum(s + r) * inverse;
            Unsure mark{};
            MarkUnsure(q, mark);
            Store(flagData + s, mark);
            unsure |= mark;
            store(s, q);
        }
    // Groups with an unsure lane (a few in ten thousand: mostly exact ties) are divided again.
    if (AnyUnsure(unsure))
        for (int t = 0; t < s; t += R)
            if (AnyUnsure(Load<Unsure>(flagData + t))) {
                V q[R];
                for (int r = 0; r < R; ++r) q[r] = sum(t + r) / n;
                store(t, q);
            }
    for (; s < runs; ++s) {
        const V mean = sum(s) / n;
        for (int r = 0; r < rows; ++r) out[r][s + k] = float(mean[r]);
    }
}

/// Doubles of column sums a part of the mean's columns keeps, about: with the rows read
/// beside them, they stay in a core's own cache.
constexpr std::size_t kMeanPart = 96 * 1024;

/// The column sums of the mean's windows, R output rows at a time (R the lanes of V), added as
/// BlockMoments adds them: down a column, rows form blocks of g from row 0, and a window is the
/// suffix of its block from its top row plus the prefix of the next block down to its bottom
/// row. Samples are converted where they lie, as ConvertRow converts them, and never kept: when
/// a block's last row enters, the block's rows are read again for its suffix sums. One chunk of
/// R columns goes down all the rows of a group in registers, so only the suffix sums and the
/// prefix sums of a part's width are kept between groups.
template <class T, class V>
class MeanColumns {
public:
    using Mask = typename MeanLanes<V>::Mask;
    static constexpr int R = noise_detail::kLanes<V>;

    /// Sums for parts of up to `width` columns (a multiple of R).
    MeanColumns(const RowSource& in, int g, std::size_t width)
        : m_in(in), m_g(g), m_width(width), m_suffix(std::size_t(g) * width), m_prefix(width)
    {
    }

    /// The part of the columns from c0 whose sums are taken: `columns` of them.
    void SetPart(int c0, int columns)
    {
        m_c0 = c0;
        m_columns = std::size_t(columns);
    }

    /// The sums for the band's first output row y, in chunks of R columns from 0 to `end`. Only
    /// the suffix sums of its block from the window's top row down are ever read, so the block's
    /// rows above the window are not read.
    [[gnu::always_inline]] void Start(std::int64_t y, std::size_t end, Mask& beyond)
    {
        using noise_detail::Store;
        const int g = m_g, k = g / 2;
        const std::int64_t blockTop = (y - k) - (y - k) % g;
        const int from = int(y - k - blockTop);
        for (std::size_t x = 0; x < end; x += R) {
            V run = Checked(blockTop + g - 1, x, beyond);
            Store(Plane(g - 1) + x, run);
            for (int j = g - 2; j >= from; --j) {
                run = run + Checked(blockTop + j, x, beyond);
                Store(Plane(j) + x, run);
            }
            V prefix{};
            for (std::int64_t r = blockTop + g; r <= y + k; ++r) prefix = prefix + Checked(r, x, beyond);
            Store(m_prefix.data() + x, prefix);
        }
    }

    /// Rows y .. y + rows - 1 (rows <= R) take their turns, the first only when `enterFirst`
    /// (else Start has taken it), over chunks of R columns from `begin` to `end`; each part of
    /// the width must have its turn before the next rows come. sums(x, column) then gets the
    /// column sums of the R rows at columns x .. x + R - 1 (rows past `rows` repeat the last).
    /// The entering rows' values are checked into `beyond` (its lanes turn negative where a
    /// value is not plain).
    template <class Sums>
    [[gnu::always_inline]] void EnterRows(std::int64_t y, int rows, bool enterFirst, std::size_t begin,
                                          std::size_t end, Mask& beyond, Sums&& sums)
    {
        using noise_detail::Load;
        using noise_detail::Store;
        const int g = m_g, k = g / 2;
        // What each row does, fixed for the whole pass: its column sums are a whole block of
        // rows (taken by Start, or completed by the entering row), or the end of one block and
        // the start of the next.
        enum Turn { kTakenWhole, kTakenPart, kCompletes, kExtends };
        Turn turn[R];
        const double* suffixRow[R];
        for (int r = 0; r < rows; ++r) {
            const int j = int((y + r - k) % g);
            suffixRow[r] = Plane(j);
            if (r == 0 && !enterFirst)
                turn[r] = j == 0 ? kTakenWhole : kTakenPart;
            else
                turn[r] = j == 0 ? kCompletes : kExtends;
        }
        // The rows the window of row y reaches down to that of row y + R - 1.
        const T* row[kMaxWindow + R - 1];
        for (int i = 0; i < g + rows - 1; ++i) row[i] = Row(y - k + i);
        // A block completes every g rows: it costs a branch that goes the same way in every
        // chunk, while the rows' sums stay in registers.
        std::size_t x = begin;
        if (rows == R && enterFirst) {
            unsigned completes = 0;
            for (int r = 0; r < R; ++r) completes |= unsigned(turn[r] == kCompletes) << r;
            const std::size_t whole = std::min(end, m_columns / R * R);
            for (; x < whole; x += R) {
                V prefix = Load<V>(m_prefix.data() + x);
                V column[R];
#pragma GCC unroll 8
                for (int r = 0; r < R; ++r) {
                    if (completes >> r & 1) {
                        column[r] = Complete<true>(row + r, x, beyond);
                        prefix = V{};
                    } else {
                        prefix = prefix + Checked<true>(row[r + g - 1], x, beyond);
                        column[r] = Load<V>(suffixRow[r] + x) + prefix;
                    }
                }
                Store(m_prefix.data() + x, prefix);
                sums(x, column);
            }
        }
        for (; x < end; x += R) {
            V prefix = Load<V>(m_prefix.data() + x);
            V column[R];
            for (int r = 0; r < rows; ++r) {
                switch (turn[r]) {
                    case kTakenWhole:
                        column[r] = Load<V>(suffixRow[r] + x);
                        break;
                    case kTakenPart:
                        column[r] = Load<V>(suffixRow[r] + x) + prefix;
                        break;
                    case kCompletes:
                        column[r] = Complete<false>(row + r, x, beyond);
                        prefix = V{};
                        break;
                    case kExtends:
                        prefix = prefix + Checked<false>(row[r + g - 1], x, beyond);
                        column[r] = Load<V>(suffixRow[r] + x) + prefix;
                        break;
                }
            }
            for (int r = rows; r < R; ++r) column[r] = column[rows - 1];
            Store(m_prefix.data() + x, prefix);
            sums(x, column);
        }
    }

private:
    double* Plane(int j)
    {
        return m_suffix.data() + std::size_t(j) * m_width;
    }
    const T* Row(std::int64_t r) const
    {
        return static_cast<const T*>(m_in.rows[r]) + m_c0;
    }

    /// The values of columns x .. x + R - 1 of a row of the part; 0 past its end. `Whole`: the
    /// chunk lies inside the part.
    template <bool Whole>
    [[gnu::always_inline]] V Values(const T* row, std::size_t x) const
    {
        V v;
        if (Whole || x + R <= m_columns)
            for (int i = 0; i < R; ++i) v[i] = ValueOf(row[x + std::size_t(i)]);
        else
            for (int i = 0; i < R; ++i)
                v[i] = x + std::size_t(i) < m_columns ? ValueOf(row[x + std::size_t(i)]) : 0.0;
        return v;
    }
    /// The block of rows block[0] .. block[g - 1] is complete: its suffix sums at x from the
    /// bottom row up, as SumBlock adds them; returns the whole block's.
    template <bool Whole>
    [[gnu::always_inline]] V Complete(const T* const* block, std::size_t x, Mask& beyond)
    {
        using noise_detail::Store;
        V run = Checked<Whole>(block[m_g - 1], x, beyond);
        double* plane = Plane(m_g - 1) + x;
        Store(plane, run);
        for (int t = m_g - 2; t >= 0; --t) {
            plane -= m_width;
            run = run + Values<Whole>(block[t], x);
            Store(plane, run);
        }
        return run;
    }
    /// Values, with the test whether they are plain: no value NaN, infinite or beyond 1e145 in
    /// magnitude. No window over such values reaches the sum of squares past which the moments
    /// are taken in two passes, so their mean is the block sums' alone. As integers, magnitudes
    /// order as the doubles do, with NaN above infinity.
    template <bool Whole>
    [[gnu::always_inline]] V Checked(const T* row, std::size_t x, Mask& beyond) const
    {
        const V v = Values<Whole>(row, x);
        const Mask magnitude = VectorBits<Mask>(v) & std::numeric_limits<std::int64_t>::max();
        beyond |= std::bit_cast<std::int64_t>(1e145) - magnitude;
        return v;
    }
    [[gnu::always_inline]] V Checked(std::int64_t r, std::size_t x, Mask& beyond) const
    {
        return Checked<false>(Row(r), x, beyond);
    }

    const RowSource& m_in;
    int m_g;
    std::size_t m_width;
    int m_c0 = 0;
    std::size_t m_columns = 0;
    noise_detail::LineVector<double> m_suffix;  // g rows of value sums
    noise_detail::LineVector<double> m_prefix;
};

/// The mean of floating-point values without sums of squares: the same value sums as
/// BlockMoments, for R output rows at a time (R the lanes of V), which also run along the rows
/// together, one per lane. The band is done in parts of whole strips of columns: the column
/// sums of a part are kept for the whole band and its rows are read across, while the runs
/// along the rows go strip by strip (each strip with the g - 1 columns its last runs reach)
/// so that their sums stay in the cache. Returns false as soon as a value is not plain
/// (MeanColumns::Checked); the band must then be filtered with the full moments.
template <class T, class V>
[[gnu::always_inline]] inline bool MeanBand(const RowSource& in, const NoiseFilterSpec& spec,
                                            std::int64_t first, std::int64_t last, float* const* out,
                                            const std::atomic<bool>* stop)
{
    constexpr int R = noise_detail::kLanes<V>;
    using noise_detail::Store;
    const int g = spec.window, w = in.width;
    // Strips of whole groups of R runs; parts of whole strips, as wide as the cache allows.
    const int strip = g * R * std::max(1, kMeanStrip / (g * R));
    const int part = strip * std::max(1, int(kMeanPart / (std::size_t(g + R) * std::size_t(strip))));
    // The column sums run over whole chunks of R columns; those past a part's end are not used.
    // An odd number of cache lines from one row of sums to the next spreads the g rows that
    // one column reads over the cache's sets.
    const std::size_t most = std::size_t(std::min(w, part + g - 1) + R - 1) / R * R;
    const std::size_t padded = most % 16 == 0 ? most + 8 : most;
    noise_detail::LineVector<double> lanes(R * padded), sums(R * std::size_t(strip + g - 1));
    std::vector<std::uint64_t> flags(std::size_t(strip + g - 1));
    std::vector<float*> shifted(R);
    MeanColumns<T, V> columnSums(in, g, padded);
    typename MeanLanes<V>::Mask beyond{};
    auto plain = [&] {
        std::int64_t any = 0;
        for (int r = 0; r < R; ++r) any |= beyond[r];
        return any >= 0;
    };
    for (int c0 = 0; c0 + g <= w; c0 += part) {
        const int columns = std::min(w - c0, part + g - 1);
        const std::size_t chunked = std::size_t(columns + R - 1) / R * R;
        columnSums.SetPart(c0, columns);
        auto transposed = [&](std::size_t x, V * column) __attribute__((always_inline))
        {
            Transpose(column);
            for (int r = 0; r < R; ++r) Store(lanes.data() + (x + r) * R, column[r]);
        };
        for (std::int64_t y = first; y < last; y += R) {
            if (stop && stop->load(std::memory_order_relaxed)) return true;
            const int rows = int(std::min<std::int64_t>(R, last - y));
            if (y == first) columnSums.Start(y, chunked, beyond);
            // Rows past the band's end repeat its last row; their means are not written.
            for (int r = 0; r < R; ++r) shifted[std::size_t(r)] = nullptr;
            std::size_t summed = 0;
            for (int x0 = 0; x0 + g <= columns; x0 += strip) {
                const int width = std::min(columns - x0, strip + g - 1),
                          runs = std::min(strip, width - g + 1);
                const std::size_t reach = std::min(chunked, std::size_t(x0 + width + R - 1) / R * R);
                columnSums.EnterRows(y, rows, y != first, summed, reach, beyond, transposed);
                summed = reach;
                if (!plain()) return false;
                for (int r = 0; r < rows; ++r) shifted[std::size_t(r)] = out[y + r] + c0 + x0;
                // The window's side as a constant, so that a block's sums stay in registers.
                [&]<int... G>(std::integer_sequence<int, G...>) __attribute__((always_inline))
                {
                    ((g == 2 * G + 3
                          ? MeanRuns<2 * G + 3, V>(width, runs, rows, lanes.data() + std::size_t(x0) * R,
                                                   sums.data(), flags.data(), shifted.data())
                          : void()),
                     ...);
                }
                (std::make_integer_sequence<int, 8>());
            }
        }
    }
    return true;
}

/// Layers of this many samples or more have their 3 x 3 means written past the cache.
constexpr std::int64_t kStreamedLayer = std::int64_t(1) << 19;

/// Samples the 3 x 3 mean reads its entering row ahead.
constexpr int kMeanPrefetch = 512;

/// The window sum of the 3 x 3 mean starting at column s of rows a, b, c (the top one at row
/// `top`), added as MeanBand adds it: blocks of three rows or columns start at multiples of
/// 3, so a window starting one past such a multiple adds its first two first, any other
/// window its last two. MeanBand's runs start from +0, so that no sum is -0.
template <class T>
inline double Mean3Sum(const T* a, const T* b, const T* c, std::int64_t top, int s)
{
    double col[3];
    for (int i = 0; i < 3; ++i) {
        const double va = ValueOf(a[s + i]), vb = ValueOf(b[s + i]), vc = ValueOf(c[s + i]);
        col[i] = top % 3 == 1 ? (va + vb) + vc : va + (vb + vc);
    }
    return (s % 3 == 1 ? (col[0] + col[1]) + col[2] : col[0] + (col[1] + col[2])) + 0.0;
}

/// Lanes 1 .. R of the pair (lo, hi) of vectors (Shift 1), or lanes 2 .. R + 1 (Shift 2).
template <int Shift, class V>
[[gnu::always_inline]] inline V Following(const V& lo, const V& hi)
{
    using I = typename MeanLanes<V>::Mask;
    if constexpr (noise_detail::kLanes<V> == 4)
        return __builtin_shuffle(lo, hi, I{Shift, Shift + 1, Shift + 2, Shift + 3});
    else
        return __builtin_shuffle(
            lo, hi, I{Shift, Shift + 1, Shift + 2, Shift + 3, Shift + 4, Shift + 5, Shift + 6, Shift + 7});
}

/// The 3 x 3 mean of float or double samples, one output row at a time, in one pass straight
/// from the input rows into the output row: each chunk of R column sums is made once, and
/// the windows of a chunk take the next chunk's first two. The sums are Mean3Sum's, divided
/// by 9 with fused products (kFused) or by a division. With `stream`, chunks of 32 bytes go
/// past the cache. Returns false as soon as a value is not plain (MeanColumns::Checked).
template <class T, class V, bool kFused>
[[gnu::always_inline]] inline bool Mean3Band(const RowSource& in, std::int64_t first, std::int64_t last,
                                             float* const* out, const std::atomic<bool>* stop, bool stream)
{
    using Floats = typename MeanLanes<V>::Floats;
    if constexpr (sizeof(Floats) != 32) stream = false;
    constexpr int R = noise_detail::kLanes<V>;
    using Mask = typename MeanLanes<V>::Mask;
    using noise_detail::Store;
    const int w = in.width, runs = w - 2;
    // Lanes whose window adds its first two columns first, for chunks starting at s with
    // s % 3 = 0, 1, 2.
    Mask firstTwo[3];
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < R; ++i) firstTwo[m][i] = (m + i) % 3 == 1 ? -1 : 0;
    const std::int64_t plainBits = std::bit_cast<std::int64_t>(1e145);
    constexpr std::int64_t kMagnitude = std::numeric_limits<std::int64_t>::max();
    const V nine = V{} + 9.0, inverse = V{} + 1.0 / 9.0;
    for (std::int64_t y = first; y < last; ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) return true;
        const T* a = static_cast<const T*>(in.rows[y - 1]);
        const T* b = static_cast<const T*>(in.rows[y]);
        const T* c = static_cast<const T*>(in.rows[y + 1]);
        const bool topTwo = (y - 1) % 3 == 1;
        // Rows a and b were checked with the band's earlier rows.
        const bool checkAll = y == first;
        Mask beyond{};
        auto columns = [&](int x) __attribute__((always_inline))
        {
            const V va = kernel_vectors::LoadDoubles<V>(a + x), vb = kernel_vectors::LoadDoubles<V>(b + x),
                    vc = kernel_vectors::LoadDoubles<V>(c + x);
            if (checkAll) {
                beyond |= plainBits - (VectorBits<Mask>(va) & kMagnitude);
                beyond |= plainBits - (VectorBits<Mask>(vb) & kMagnitude);
            }
            beyond |= plainBits - (VectorBits<Mask>(vc) & kMagnitude);
            return topTwo ? (va + vb) + vc : va + (vb + vc);
        };
        float* dst = out[y] + 1;
        V p{};
        // The means of the R windows from s on; `pick` holds the lanes that add their first
        // two columns first.
        auto chunk = [&](int s, const Mask& pick) __attribute__((always_inline))
        {
            // A row's pages are far apart for the processor's own prefetch.
            __builtin_prefetch(c + s + kMeanPrefetch);
            const V next = columns(s + R);
            const V q = Following<1>(p, next), r = Following<2>(p, next);
            const V sum = (pick ? (p + q) + r : p + (q + r)) + V{};
            V mean;
            if constexpr (kFused)
                mean = kernel_vectors::RoundedQuotients(sum, nine, inverse);
            else
                mean = sum / nine;
            const Floats f = __builtin_convertvector(mean, Floats);
            p = next;
            if constexpr (sizeof(Floats) == 32)
                if (stream) return kernel_vectors::StreamStore32(dst + s, f);
            Store(dst + s, f);
        };
        // Streamed chunks start where the row is aligned for them; the windows before are
        // done one at a time.
        const int s0 = stream ? kernel_vectors::UntilStreamAligned(dst, sizeof(float)) : 0;
        int s = s0;
        if (s0 + 2 * R <= w) {
            p = columns(s0);
            // Three chunks at a time, so that the lanes' choice stays in registers.
            const Mask pick0 = firstTwo[s0 % 3], pick1 = firstTwo[(s0 + R) % 3],
                       pick2 = firstTwo[(s0 + 2 * R) % 3];
            for (; s + 4 * R <= w; s += 3 * R) {
                chunk(s, pick0);
                chunk(s + R, pick1);
                chunk(s + 2 * R, pick2);
            }
            for (; s + 2 * R <= w; s += R) chunk(s, firstTwo[s % 3]);
        }
        std::int64_t tail = 0;
        auto check = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (const T* row : {a, b, c})
                    tail |= plainBits - (std::bit_cast<std::int64_t>(double(row[x])) & kMagnitude);
        };
        check(0, std::min(s0, w));
        check(s, w);
        for (int r = 0; r < R; ++r) tail |= beyond[r];
        if (tail < 0) return false;
        for (int t = 0; t < std::min(s0, runs); ++t) dst[t] = float(Mean3Sum(a, b, c, y - 1, t) / 9.0);
        for (int t = s; t < runs; ++t) dst[t] = float(Mean3Sum(a, b, c, y - 1, t) / 9.0);
    }
    return true;
}

// The same code for all three: eight lanes with AVX-512, four with AVX2, SSE2 halves of four
// without. Each lane is one output row, so the lanes change nothing in the sums.
#if defined(__x86_64__)
template <class T>
__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))) bool MeanBandAvx512(
    const RowSource& in, const NoiseFilterSpec& spec, std::int64_t first, std::int64_t last,
    float* const* out, const std::atomic<bool>* stop)
{
    return MeanBand<T, noise_detail::Doubles8>(in, spec, first, last, out, stop);
}

template <class T>
__attribute__((target("avx2"))) bool MeanBandAvx2(const RowSource& in, const NoiseFilterSpec& spec,
                                                  std::int64_t first, std::int64_t last, float* const* out,
                                                  const std::atomic<bool>* stop)
{
    return MeanBand<T, Doubles4>(in, spec, first, last, out, stop);
}
#endif

template <class T>
bool MeanBandPlain(const RowSource& in, const NoiseFilterSpec& spec, std::int64_t first, std::int64_t last,
                   float* const* out, const std::atomic<bool>* stop)
{
    return MeanBand<T, Doubles4>(in, spec, first, last, out, stop);
}

/// The mean band on the widest vectors the processor and the process allow.
template <class T>
bool MeanBandBest(const RowSource& in, const NoiseFilterSpec& spec, std::int64_t first, std::int64_t last,
                  float* const* out, const std::atomic<bool>* stop)
{
#if defined(__x86_64__)
    if (platform::UseAvx512()) return MeanBandAvx512<T>(in, spec, first, last, out, stop);
    if (platform::UseAvx2()) return MeanBandAvx2<T>(in, spec, first, last, out, stop);
#endif
    return MeanBandPlain<T>(in, spec, first, last, out, stop);
}

#if defined(__x86_64__)
template <class T>
__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))) bool Mean3BandAvx512(
    const RowSource& in, std::int64_t first, std::int64_t last, float* const* out,
    const std::atomic<bool>* stop, bool stream)
{
    const bool done = Mean3Band<T, noise_detail::Doubles8, true>(in, first, last, out, stop, stream);
    if (stream) kernel_vectors::StreamFence();
    return done;
}

template <class T>
__attribute__((target("avx2"))) bool Mean3BandAvx2(const RowSource& in, std::int64_t first, std::int64_t last,
                                                   float* const* out, const std::atomic<bool>* stop)
{
    return Mean3Band<T, Doubles4, true>(in, first, last, out, stop, false);
}
#endif

template <class T>
bool Mean3BandPlain(const RowSource& in, std::int64_t first, std::int64_t last, float* const* out,
                    const std::atomic<bool>* stop)
{
    return Mean3Band<T, Doubles4, false>(in, first, last, out, stop, false);
}

/// The 3 x 3 mean band on the widest vectors the processor and the process allow; with
/// `stream`, past the cache where the processor can.
template <class T>
bool Mean3BandBest(const RowSource& in, std::int64_t first, std::int64_t last, float* const* out,
                   const std::atomic<bool>* stop, bool stream)
{
#if defined(__x86_64__)
    if (platform::UseAvx512()) return Mean3BandAvx512<T>(in, first, last, out, stop, stream);
    if (platform::UseAvx2()) return Mean3BandAvx2<T>(in, first, last, out, stop);
#endif
    return Mean3BandPlain<T>(in, first, last, out, stop);
}

template <class T>
void MomentBand(const RowSource& in, const NoiseFilterSpec& spec, std::int64_t first, std::int64_t last,
                float* const* out, const std::atomic<bool>* stop)
{
    const int g = spec.window, k = g / 2, w = in.width;
    const int c0 = k, c1 = w - k;  // output columns [c0, c1)
    RowRing<double> ring(g, w);
    FrostWeights frost(spec.filter == kFilterFrost ? g : 1);
    const float k0 = FrostK0(g, spec.sigma);
    std::vector<double> mean(static_cast<std::size_t>(w)), var(static_cast<std::size_t>(w));
    using Moments = std::conditional_t<kExactSums<T>, ExactMoments<T>, BlockMoments<2>>;
    Moments moments(g, w);
    auto convert = [&](std::int64_t r) { ConvertRow<T>(in, r, ring.Slot(r)); };

    for (std::int64_t y = first; y < last; ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        if (y == first) {
            moments.Start(ring, y, convert);
        } else {
            // The leaving row y - k - 1 shares its slot with the entering row y + k.
            moments.Leave(ring.Slot(y + k));
            convert(y + k);
            moments.Enter(ring, y);
        }
        const double* const* rows = ring.Window(y);
        const WindowRows win{rows, g};
        float* dst = out[y];
        moments.Compute(win, y, mean.data(), var.data());

        const double* centre = rows[k];
        switch (spec.filter) {
            case kFilterMean:
                for (int c = c0; c < c1; ++c) dst[c] = float(mean[std::size_t(c)]);
                break;
            case kFilterLee:
                for (int c = c0; c < c1; ++c)
                    dst[c] = LeeValue(centre[c], mean[std::size_t(c)], var[std::size_t(c)], spec.sigma);
                break;
            case kFilterKuan:
                for (int c = c0; c < c1; ++c)
                    dst[c] = KuanValue(centre[c], mean[std::size_t(c)], var[std::size_t(c)], spec.sigma);
                break;
            case kFilterFrost:
                for (int c = c0; c < c1; c += FrostWeights::kLanes)
                    frost.Values(win, c, std::min(FrostWeights::kLanes, c1 - c), &mean[std::size_t(c)],
                                 &var[std::size_t(c)], k0, dst + c);
                break;
            default:
                break;
        }
    }
}

}  // namespace

bool IsValidNoiseFilterSpec(const NoiseFilterSpec& spec)
{
    return spec.filter >= kFilterMean && spec.filter <= kFilterSigma && spec.window >= 3 &&
           spec.window <= kMaxWindow && spec.window % 2 == 1;
}

float FrostK0(int window, float sigma)
{
    return 4.0f / (float(window) * sigma);
}

void FilterNoiseRows(int type, const RowSource& in, const NoiseFilterSpec& spec, std::int64_t first,
                     std::int64_t last, float* const* out, const std::atomic<bool>* stop)
{
    if (!isValidType(type) || !IsValidNoiseFilterSpec(spec)) return;
    const int k = spec.window / 2;
    first = std::max<std::int64_t>(first, k);
    last = std::min<std::int64_t>(last, in.height - k);
    if (first >= last || in.width <= 2 * k) return;
    if (spec.filter == kFilterMedian)
        return noise_detail::FilterMedianBand(type, in, spec, first, last, out, stop);
    if (spec.filter == kFilterSigma)
        return noise_detail::FilterSigmaBand(type, in, spec, first, last, out, stop);
    visitSampleType(type, [&]<class T>(Tag<T>) {
        if constexpr (std::is_floating_point_v<T>) {
            if (spec.filter == kFilterMean && spec.window == 3) {
                // A large layer's output does not stay in the cache: it is written past it.
                const bool stream = std::int64_t(in.width) * in.height >= kStreamedLayer;
                if (!Mean3BandBest<T>(in, first, last, out, stop, stream))
                    MomentBand<T>(in, spec, first, last, out, stop);
                return;
            }
        }
        if constexpr (!kExactSums<T>)
            if (spec.filter == kFilterMean && MeanBandBest<T>(in, spec, first, last, out, stop)) return;
        MomentBand<T>(in, spec, first, last, out, stop);
    });
}

void FilterNoiseImage(int type, const RowSource& in, const NoiseFilterSpec& spec, float* const* out,
                      const BandProgress& progress, int threads)
{
    if (!IsValidNoiseFilterSpec(spec)) return;
    const int k = spec.window / 2;
    const std::int64_t inner = in.height - 2 * k;
    if (inner <= 0 || in.width <= 2 * k) return;
    // A band first converts g rows it does not write; bands of a few windows' height keep
    // that small beside the rows they filter. The mean does little else per row, so its bands
    // are twice as high.
    const int windows = spec.filter == kFilterMean ? 8 : 4;
    const RowBands bands =
        RowBands::Even(inner, std::max<std::int64_t>(kDefaultMinRowsPerBand, windows * spec.window));
    RunRowBands(
        bands,
        [&](const RowBand& band) {
            FilterNoiseRows(type, in, spec, k + band.begin, k + band.end, out, band.stop);
        },
        progress, threads);
}

/*
 * Implements the reference window statistics. MakeLevelRange fixes the quantisation every sample
 * passes through, and the moment helpers close skewness and kurtosis. CFirstOrderStatistics
 * reduces a bound buffer of levels to one of six values, and CCooccurrenceMatrix turns a W x W
 * buffer into a normalised symmetric pair matrix and one of seven measures. Both classes reread
 * the caller's buffer on every call, so it may be refilled between statistics.
 */
#include "modules/texture/texture_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A non-finite or empty range returns early with scale 0 and pre 1, so every sample maps to level
// 0; a non-finite min is stored as 0.
LevelRange MakeLevelRange(double min, double max)
{
    LevelRange range;
    range.min = std::isfinite(min) ? min : 0.0;
    range.minPre = range.min;
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min)) return range;
    // Below 2^-900 the ends lie below 2^-847 (they differ by at least an ulp of the larger),
    // so (v - min) and the range times 2^1000 are exact and 255 over the range stays finite.
    if (max - min < 0x1p-900) range.pre = 0x1p1000;
    // A span wider than the largest double overflows; halved ends cannot, and the levels
    // come out as those of any other range.
    if (!std::isfinite(max - min)) range.pre = 0x1p-1;
    range.minPre = range.min * range.pre;
    // With min 10 and max 265, pre stays 1, minPre is 10 and scale is 1, so a sample of 138 gives
    // t = 128 and level 128. For min -1e308 and max 1e308, pre is 0.5 and scale is 255 / 1e308.
    const double scale = 255.0 / (max * range.pre - range.minPre);
    // An infinite quotient is not stored; scale then keeps 0, the empty-range value.
    if (std::isfinite(scale)) range.scale = scale;
    return range;
}

double SkewnessFromMoments(double m1, double m2, double m3)
{
    // A raw-moment variance that rounds negative gives a NaN deviation, which the negated test
    // also sends to 0.
    const double s = std::sqrt(m2 - m1 * m1);
    if (!(s >= 1.0)) return 0.0;
    // The numerator is the third central moment. For levels {0, 0, 3}: m1 is 1, m2 is 3, m3 is 9
    // and s is sqrt 2, so the numerator is 2 and the result is 2 / 2.83 = 0.71.
    return (m3 - 3.0 * m1 * m2 + 2.0 * m1 * m1 * m1) / (s * s * s);
}

double KurtosisFromMoments(double m1, double m2, double m3, double m4)
{
    const double v = m2 - m1 * m1;
    if (!(v >= 1.0)) return 0.0;
    const double m1s = m1 * m1;
    // The fourth central moment over the squared variance, less 3. For levels {0, 0, 3}: m4 is 27
    // and the numerator is 27 - 36 + 18 - 3 = 6; with v = 2 the result is 6/4 - 3 = -1.5.
    return (m4 - 4.0 * m1 * m3 + 6.0 * m1s * m2 - 3.0 * m1s * m1s) / (v * v) - 3.0;
}

// ---- first order ----------------------------------------------------------------------------

void CFirstOrderStatistics::SetData(const std::uint8_t* levels, int n)
{
    m_levels = levels;
    m_n = n;
    // An n of 0 or less leaves m_invN at 0, so Mean, StdDev, Skewness and Kurtosis come out 0
    // instead of dividing by zero.
    m_invN = n > 0 ? 1.0 / n : 0.0;
}

void CFirstOrderStatistics::CountHistogram()
{
    std::memset(m_histogram, 0, sizeof m_histogram);
    // 16-bit counters hold the at most 441 levels a buffer carries.
    for (int i = 0; i < m_n; ++i) ++m_histogram[m_levels[i]];
}

double CFirstOrderStatistics::Mean()
{
    double sum = 0.0;
    for (int i = 0; i < m_n; ++i) sum += m_levels[i];
    return sum * m_invN;
}

double CFirstOrderStatistics::StdDev()
{
    const double m1 = Mean();
    double sum = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const double d = m_levels[i] - m1;
        sum += d * d;
    }
    // Population deviation: the sum of squares is divided by n, after a first pass for the mean.
    return std::sqrt(sum * m_invN);
}

double CFirstOrderStatistics::Entropy()
{
    CountHistogram();
    double sum = 0.0;
    for (int i = 0; i < m_n; ++i) {
        // For levels {5, 5, 7, 7}, each sample has p = 0.5, the four terms sum to 4 * 0.5 * ln
        // 0.5, and the result is 2 bits.
        const double p = m_histogram[m_levels[i]] * m_invN;
        if (p != 0.0) sum += p * std::log(p);
    }
    return -sum / std::log(2.0);
}

double CFirstOrderStatistics::Energy()
{
    CountHistogram();
    double sum = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const double c = m_histogram[m_levels[i]];
        sum += c * c;
    }
    // For {5, 5, 7, 7}, each of the four samples adds 2 * 2, giving 16 / 16 = 1.
    return sum / (double(m_n) * m_n);
}

double CFirstOrderStatistics::Skewness()
{
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const double x = m_levels[i];
        s1 += x;
        s2 += x * x;
        s3 += x * x * x;
    }
    // Raw sums are taken in one pass and closed by the helper shared with the fast kernels.
    return SkewnessFromMoments(s1 * m_invN, s2 * m_invN, s3 * m_invN);
}

double CFirstOrderStatistics::Kurtosis()
{
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const double x = m_levels[i];
        s1 += x;
        s2 += x * x;
        s3 += x * x * x;
        s4 += x * x * x * x;
    }
    return KurtosisFromMoments(s1 * m_invN, s2 * m_invN, s3 * m_invN, s4 * m_invN);
}

double CFirstOrderStatistics::Statistic(int index)
{
    switch (index) {
        case kFirstMean:
            return Mean();
        case kFirstEntropy:
            return Entropy();
        case kFirstStdDev:
            return StdDev();
        case kFirstEnergy:
            return Energy();
        case kFirstSkewness:
            return Skewness();
        case kFirstKurtosis:
            return Kurtosis();
        default:
            return 0.0;
    }
}

// ---- co-occurrence ----------------------------------------------------------------------------

void CCooccurrenceMatrix::Init(const std::uint8_t* levels, int window, int distance, int direction)
{
    m_levels = levels;
    m_window = window;
    m_distance = distance;
    // Only the low two bits are kept, so 5 becomes direction 1 and -1 becomes direction 3.
    m_direction = static_cast<std::uint8_t>(direction & 3);
    m_cells = window * window;
    // A window has at most W*W distinct levels, so the table and the N x N prefix of the matrix
    // that P reads both fit.
    m_levelTable.assign(std::size_t(m_cells), 0);
    m_matrix.assign(std::size_t(m_cells) * std::size_t(m_cells), 0.0);
    m_count = 0;
}

bool CCooccurrenceMatrix::BuildMatrix()
{
    // m_levelMap gives each level its compact index in order of first appearance (-1 when absent),
    // and m_levelTable maps the index back to the level.
    std::fill(std::begin(m_levelMap), std::end(m_levelMap), std::int16_t(-1));
    std::fill(m_matrix.begin(), m_matrix.end(), 0.0);
    m_count = 0;
    for (int p = 0; p < m_cells; ++p) {
        const std::uint8_t level = m_levels[p];
        if (m_levelMap[level] < 0) {
            m_levelMap[level] = std::int16_t(m_count);
            m_levelTable[std::size_t(m_count++)] = level;
        }
    }
    const int W = m_window, d = m_distance, N = m_count;
    // Signed bounds: a distance outside 0..W-1 gives empty ranges, never a read outside.
    if (d < 0 || d >= W) return false;
    auto at = [&](int x, int y) { return m_levelMap[m_levels[x * W + y]]; };
    auto add = [&](int i, int j) {
        m_matrix[std::size_t(i) + std::size_t(j) * N] += 1.0;
        m_matrix[std::size_t(j) + std::size_t(i) * N] += 1.0;
    };
    // at(x, y) reads column x, row y. Direction 0 pairs samples d rows apart in one column,
    // direction 2 pairs samples d columns apart in one row, and directions 1 and 3 pair along the
    // two diagonals. add counts every pair in both orders, which keeps P symmetric.
    switch (m_direction) {
        case 0:
            for (int x = 0; x < W; ++x)
                for (int y = 0; y < W - d; ++y) add(at(x, y), at(x, y + d));
            break;
        case 1:
            for (int x = 0; x < W - d; ++x)
                for (int y = d; y < W; ++y) add(at(x, y), at(x + d, y - d));
            break;
        case 2:
            for (int x = d; x < W; ++x)
                for (int y = 0; y < W; ++y) add(at(x, y), at(x - d, y));
            break;
        default:
            for (int x = d; x < W; ++x)
                for (int y = d; y < W; ++y) add(at(x, y), at(x - d, y - d));
            break;
    }
    double total = 0.0;
    for (int i = 0; i < N * N; ++i) total += m_matrix[std::size_t(i)];
    if (total == 0.0) return false;
    // After this division P sums to 1. Example: two columns holding {1, 2}, d = 1, direction 0.
    // The two (1,2) pairs give P(0,1) = P(1,0) = 0.5, so Contrast is 1 and Homogeneity 0.5.
    for (int i = 0; i < N * N; ++i) m_matrix[std::size_t(i)] /= total;
    return true;
}

double CCooccurrenceMatrix::AbsoluteValue()
{
    if (!BuildMatrix()) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) sum += std::abs(double(Level(i)) - Level(j)) * P(i, j);
    return sum;
}

double CCooccurrenceMatrix::Entropy()
{
    if (!BuildMatrix()) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) {
            const double p = P(i, j);
            if (p != 0.0) sum += p * std::log(p);
        }
    return -sum / std::log(2.0);
}

double CCooccurrenceMatrix::Contrast()
{
    if (!BuildMatrix()) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) {
            const double g = double(Level(i)) - Level(j);
            sum += g * g * P(i, j);
        }
    return sum;
}

double CCooccurrenceMatrix::Energy()
{
    if (!BuildMatrix()) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) sum += P(i, j) * P(i, j);
    return sum;
}

double CCooccurrenceMatrix::MaxProbability()
{
    if (!BuildMatrix()) return 0.0;
    double best = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) best = std::max(best, P(i, j));
    return best;
}

// Means and Variances read the last build's P, so they hold only after BuildMatrix, in the order
// Correlation calls them.
void CCooccurrenceMatrix::Means(double& mx, double& my) const
{
    mx = my = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) {
            mx += Level(i) * P(i, j);
            my += Level(j) * P(i, j);
        }
}

void CCooccurrenceMatrix::Variances(double mx, double my, double& vx, double& vy) const
{
    vx = vy = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) {
            const double dx = Level(i) - mx, dy = Level(j) - my;
            vx += dx * dx * P(i, j);
            vy += dy * dy * P(i, j);
        }
}

double CCooccurrenceMatrix::Correlation()
{
    if (!BuildMatrix()) return 0.0;
    double mx = 0.0, my = 0.0, vx = 0.0, vy = 0.0;
    Means(mx, my);
    Variances(mx, my, vx, vy);
    // A window of nearly one level would divide by a vanishing spread.
    if (!(vx >= 1.0)) vx = 1.0;
    if (!(vy >= 1.0)) vy = 1.0;
    double sum = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) sum += (Level(i) - mx) * (Level(j) - my) * P(i, j);
    // In a single-level window every deviation is 0 and the clamped variances are 1, so the result
    // is 0, not NaN.
    return sum / std::sqrt(vx * vy);
}

double CCooccurrenceMatrix::Homogeneity()
{
    if (!BuildMatrix()) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < m_count; ++j)
        for (int i = 0; i < m_count; ++i) {
            const int g = Level(i) - Level(j);
            // Equal levels count fully, and a level difference of 2 counts one fifth.
            sum += P(i, j) / double(1 + g * g);
        }
    return sum;
}

double CCooccurrenceMatrix::Measure(int index)
{
    switch (index) {
        case kGlcmAbsoluteValue:
            return AbsoluteValue();
        case kGlcmEntropy:
            return Entropy();
        case kGlcmContrast:
            return Contrast();
        case kGlcmEnergy:
            return Energy();
        case kGlcmMaxProbability:
            return MaxProbability();
        case kGlcmCorrelation:
            return Correlation();
        case kGlcmHomogeneity:
            return Homogeneity();
        default:
            return 0.0;
    }
}

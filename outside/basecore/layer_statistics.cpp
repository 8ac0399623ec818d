/*
 * Computes per-component extremes, mean, standard deviation and histograms of the samples in a
 * region given as row spans. The spans are cut into bands of about 2^17 samples, and the row
 * driver runs the bands on worker slots. For real integer types of up to 16 bits, and complex
 * types with 8-bit parts, one counting pass fills a table per slot, and every result follows
 * exactly from the summed counts. For other types one pass gathers extremes and shifted sums per
 * band, and the sums merge in band order; a second pass then counts histograms between the
 * extremes found. ComputeStatistics skips that second pass when the stream's expected extremes
 * match the found ones bit for bit. The span helpers clip rectangles and span lists to the layer,
 * sort them by row and merge overlaps.
 */
#include "outside/basecore/layer_statistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "outside/basecore/data_type.h"
#include "outside/basecore/math_helpers.h"
#include "outside/basecore/row_driver.h"
#include "outside/basecore/statistics_kernels.h"

namespace {

using namespace statistics_detail;

// Bands hold about this many samples; their size never depends on the thread count.
constexpr std::int64_t kBandSamples = 1 << 17;

// A run of consecutive entries [begin, end) of a SpanList, and the number of row changes met along
// it, which feeds progress.
struct Band {
    size_t begin;
    size_t end;
    int rows;
};

// Greedy grouping in list order: a band takes spans until it holds at least kBandSamples samples,
// then keeps taking spans of the same row as its last one. Spans of one row that lie next to each
// other therefore never straddle two bands. Example: rows of 50000 samples each give bands of
// three rows (150000 ≥ 131072). An empty list gives no bands, and every band holds at least one
// span.
std::vector<Band> MakeBands(const SpanList& spans)
{
    std::vector<Band> bands;
    size_t i = 0;
    while (i < spans.size()) {
        Band b{i, i, 0};
        std::int64_t samples = 0;
        // The sentinel makes the first span of each band count as a new row.
        int lastY = std::numeric_limits<int>::min();
        while (b.end < spans.size() && (samples < kBandSamples || spans[b.end].y == lastY)) {
            if (spans[b.end].y != lastY) {
                ++b.rows;
                lastY = spans[b.end].y;
            }
            samples += spans[b.end].x1 - spans[b.end].x0;
            ++b.end;
        }
        bands.push_back(b);
        i = b.end;
    }
    return bands;
}

/// Runs work(band, slot) for every band through the row driver, each band with a clean
/// vector state. Only the calling thread reports progress; when progress or a band throws,
/// the other bands stop and the exception goes on once they have all ended.
template <class Work>
void RunBands(const std::vector<Band>& bands, int threads, Work&& work, const RowProgress& progress)
{
    // Band b covers span indices [bounds[b], bounds[b + 1]). The bands are contiguous, so writing
    // b + 1 also matches the next band's begin.
    std::vector<std::int64_t> bounds(bands.size() + 1, 0), rows(bands.size());
    for (size_t b = 0; b < bands.size(); ++b) {
        bounds[b] = static_cast<std::int64_t>(bands[b].begin);
        bounds[b + 1] = static_cast<std::int64_t>(bands[b].end);
        rows[b] = bands[b].rows;
    }
    // The driver hands over a running total of finished rows, but progress takes rows done since
    // its last call. Example: totals 10 then 25 become progress(10) and progress(15). Only the
    // calling thread reports, so `reported` needs no guard.
    std::int64_t reported = 0;
    BandProgress report;
    if (progress)
        report = [&](std::int64_t done) {
            const std::int64_t rowsNow = done - reported;
            reported = done;
            progress(static_cast<int>(rowsNow));
        };
    RunRowBands(
        RowBands::Bounds(std::move(bounds), std::move(rows)),
        [&](const RowBand& band) {
            ClearUpperVectorState();
            work(bands[static_cast<size_t>(band.index)], band.slot);
        },
        report, threads);
}

/// Hands the rows [first, end) that a band of spans covers to the stream, if any.
void RowsRead(const StatisticsStream* stream, const SpanList& spans, const Band& band)
{
    // Rows from the first span's row to one past the last span's. Spans are sorted by row, so this
    // is the band's row range. A band is never empty, so band.end - 1 is valid.
    if (stream && stream->rowsRead) stream->rowsRead(spans[band.begin].y, spans[band.end - 1].y + 1);
}

/// True when the extremes of the first `components` components are those expected, to the bit:
/// bins between them are then the very bins a pass after the extremes would count.
bool SameExtremes(const MinMaxResult& found, const MinMaxResult& expected, int components)
{
    // Compares bit patterns, not values: 0.0 and -0.0 count as different, and identical NaNs count
    // as equal.
    for (size_t j = 0; j < size_t(components); ++j)
        if (std::memcmp(&found.min[j], &expected.min[j], sizeof(double)) != 0 ||
            std::memcmp(&found.max[j], &expected.max[j], sizeof(double)) != 0)
            return false;
    return true;
}

template <class T>
const T* RowOf(const SampleRows& src, int y)
{
    // src.rows holds one untyped pointer per row; callers add the span's x offset themselves.
    return static_cast<const T*>(src.rows[y]);
}

// Real integer types of at most 16 bits: at most 65536 values, so a table can count every value.
template <class T>
constexpr bool kCountsValues = !IsComplex<T> && sizeof(T) <= 2 && std::is_integral_v<T>;
// Complex types with 8-bit parts: re and im together fit a 16-bit index.
template <class T>
constexpr bool kCountsPairs = IsComplex<T> && sizeof(PartType<T>) == 1;

/// Index of a small integer value in a table of all its values.
template <class T>
inline unsigned ValueIndex(T v)
{
    // Goes through the unsigned type of the same width, so negative values land in the upper half
    // of the table. Example: int8 -1 gives 255, not a sign-extended huge index.
    return static_cast<unsigned>(static_cast<std::make_unsigned_t<T>>(v));
}
template <class T>
inline double ValueOfIndex(unsigned i)
{
    // The inverse of ValueIndex: index 255 of int8 gives -1.0.
    return double(static_cast<T>(static_cast<std::make_unsigned_t<T>>(i)));
}

/// Where the per-band work of a real 32- or 64-bit layer keeps its sums: exact integers for
/// the integer types, shifted doubles for the floating ones.
template <class T>
using RealMomentAcc = std::conditional_t<std::is_integral_v<T>, IntMomentAcc, MomentAcc>;

/// Sums of one run of real samples into a band's accumulator (NaN samples left out). A
/// floating band takes its shift from its first finite sample unless one was given.
template <class T>
void RealSumsRun(const T* p, int count, RealMomentAcc<T>& acc, double& lo, double& hi)
{
    // Integer samples track the extremes here and leave the exact sums to IntSumsRun. Floating
    // samples get extremes, NaN handling and sums all from FloatRun.
    if constexpr (std::is_integral_v<T>) {
        for (int x = 0; x < count; ++x) {
            lo = std::min(lo, double(p[x]));
            hi = std::max(hi, double(p[x]));
        }
        IntSumsRun(p, count, acc);
    } else {
        // A shift set beforehand (shifted already true) is kept. A run with no finite sample
        // leaves the band unshifted, and the next run tries again.
        if (!acc.shifted) {
            double first;
            if (FirstNumber(p, count, &first)) {
                acc.shift = first;
                acc.shifted = true;
            }
        }
        FloatRun(p, count, acc.shift, lo, hi, acc.sum, acc.sum2, acc.n);
    }
}

/// A floating band whose sums met an infinity, or whose values lo..hi lie near the ends of
/// the double range, is counted again with care (MomentAcc::NeedsRecount).
template <class T>
void RealSumsCheck(const SampleRows& src, const SpanList& spans, const Band& band, RealMomentAcc<T>& acc,
                   double lo, double hi)
{
    // Integer sums are exact and never need a recount, so this branch only silences unused
    // parameters.
    if constexpr (!std::is_integral_v<T>) {
        if (!acc.NeedsRecount(lo, hi)) return;
        acc.StartRecount(lo, hi);
        for (size_t k = band.begin; k < band.end; ++k) {
            const Span& s = spans[k];
            CarefulSums(RowOf<T>(src, s.y) + s.x0, s.x1 - s.x0, acc);
        }
    } else {
        (void)src;
        (void)spans;
        (void)band;
        (void)acc;
        (void)lo;
        (void)hi;
    }
}

/// Mean and deviation of a real layer from its band sums in band order.
template <class T>
void MergeReal(const std::vector<RealMomentAcc<T>>& parts, double* mean, double* sd)
{
    // parts is indexed by band, so the merge runs in band order whatever the thread count.
    if constexpr (std::is_integral_v<T>)
        MergeIntMoments(parts.data(), parts.size(), mean, sd);
    else
        MergeMoments(parts.data(), parts.size(), mean, sd);
}

/// The extremes and sums of one band of complex samples; a component whose sums met an
/// infinity or whose values lie near the ends of the double range is counted again with care.
template <unsigned kWork, class T, class H>
void ComplexBand(const SampleRows& src, const SpanList& spans, const Band& band, ComplexAcc& acc,
                 const BinRule* rules, int bins, H* hist)
{
    for (size_t k = band.begin; k < band.end; ++k) {
        const Span& s = spans[k];
        ComplexRun<kWork>(RowOf<T>(src, s.y) + s.x0, s.x1 - s.x0, acc, rules, bins, hist);
    }
    // The careful recount applies only when this call gathered sums. Bit j of `again` marks
    // component j, and the second walk of the band's spans sums only the marked components.
    if constexpr ((kWork & kSums) != 0) {
        unsigned again = 0;
        for (int j = 0; j < 4; ++j)
            if (acc.sums[j].NeedsRecount(acc.lo[j], acc.hi[j])) {
                again |= 1u << j;
                acc.sums[j].StartRecount(acc.lo[j], acc.hi[j]);
            }
        if (!again) return;
        for (size_t k = band.begin; k < band.end; ++k) {
            const Span& s = spans[k];
            CarefulComplexSums(RowOf<T>(src, s.y) + s.x0, s.x1 - s.x0, acc, again);
        }
    }
}

// Starts at +inf/-inf so the first counted sample sets both ends. count is the number of samples
// that took part in the extremes.
struct MinMaxAcc {
    std::array<double, kComponents> min;
    std::array<double, kComponents> max;
    std::uint64_t count = 0;
    MinMaxAcc()
    {
        min.fill(std::numeric_limits<double>::infinity());
        max.fill(-std::numeric_limits<double>::infinity());
    }
};

template <class T>
void MinMaxBand(const SampleRows& src, const SpanList& spans, const Band& band, MinMaxAcc& acc)
{
    if constexpr (!IsComplex<T>) {
        T lo = std::numeric_limits<T>::max();
        T hi = std::numeric_limits<T>::lowest();
        std::uint64_t count = 0;
        for (size_t k = band.begin; k < band.end; ++k) {
            const Span& s = spans[k];
            const T* p = RowOf<T>(src, s.y);
            // Every comparison with NaN is false, so NaN samples move neither lo nor hi, and v ==
            // v counts only samples that are not NaN.
            if constexpr (std::is_floating_point_v<T>) {
                for (int x = s.x0; x < s.x1; ++x) {
                    const T v = p[x];
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                    count += (v == v);
                }
            } else {
                for (int x = s.x0; x < s.x1; ++x) {
                    lo = std::min(lo, p[x]);
                    hi = std::max(hi, p[x]);
                }
                // Integer samples all count.
                count += std::uint64_t(s.x1 - s.x0);
            }
        }
        // A band whose samples were all NaN leaves acc untouched; otherwise T's max and lowest
        // would leak in as extremes.
        if (count) {
            acc.min[0] = std::min(acc.min[0], double(lo));
            acc.max[0] = std::max(acc.max[0], double(hi));
            acc.count += count;
        }
    } else {
        // The slot's running extremes seed the band's accumulator, so this band's run continues
        // them; the results are copied back afterwards.
        ComplexAcc c;
        for (int j = 0; j < 4; ++j) {
            c.lo[j] = acc.min[size_t(j)];
            c.hi[j] = acc.max[size_t(j)];
        }
        ComplexBand<kExtremes, T, DWORD>(src, spans, band, c, nullptr, 0, nullptr);
        for (int j = 0; j < 4; ++j) {
            acc.min[size_t(j)] = c.lo[j];
            acc.max[size_t(j)] = c.hi[j];
        }
        acc.count += c.count;
    }
}

// A component counts only when a sample took part and the type has it (only component 0 for real
// types). Every other component, and every component of an empty region, reads 0 instead of ±inf.
void Finish(MinMaxResult& r, const MinMaxAcc& acc, bool complex)
{
    r.count = acc.count;
    for (int j = 0; j < kComponents; ++j) {
        const bool used = acc.count > 0 && (complex || j == 0);
        r.min[j] = used ? acc.min[j] : 0.0;
        r.max[j] = used ? acc.max[j] : 0.0;
    }
}

/// Statistics of a value distribution given as counts per value (exact and order-free).
void FromCounts(const std::vector<std::uint64_t>& counts, const std::function<double(unsigned)>& valueOf,
                double lo, double hi, ComponentStats& out)
{
    // The sums use differences from the middle of lo..hi, weighted by each value's count. The
    // variance is E[d²] - E[d]², clamped at 0 against rounding. Example: value 2 three times and 4
    // once, lo 2, hi 4: shift 3, sum -2, sum2 4, n 4, m -0.5, mean 2.5, variance 1 - 0.25 = 0.75.
    const BinRule rule(lo, hi, 256);
    std::array<std::uint64_t, 256> hist{};
    std::uint64_t n = 0;
    const double shift = 0.5 * (lo + hi);
    double sum = 0, sum2 = 0;
    for (unsigned i = 0; i < counts.size(); ++i) {
        if (!counts[i]) continue;
        const double v = valueOf(i);
        const double d = v - shift;
        sum += d * double(counts[i]);
        sum2 += d * d * double(counts[i]);
        n += counts[i];
        hist[static_cast<size_t>(rule(v))] += counts[i];
    }
    out.min = lo;
    out.max = hi;
    // With nothing counted, mean and stdDev keep what `out` held.
    if (n) {
        const double m = sum / double(n);
        out.mean = shift + m;
        out.stdDev = std::sqrt(std::max(0.0, sum2 / double(n) - m * m));
    }
    // Counts above 2^32 - 1 saturate, because the histogram cells are DWORDs.
    for (int b = 0; b < 256; ++b)
        out.hist[b] = static_cast<DWORD>(std::min<std::uint64_t>(hist[b], 0xFFFFFFFFu));
}

template <class T>
std::array<ComponentStats, kComponents> MomentsOf(const SampleRows& src, const SpanList& spans,
                                                  MinMaxResult range, const RowProgress& progress,
                                                  MinMaxResult* derived = nullptr,
                                                  const StatisticsStream* stream = nullptr)
{
    // min and max come from the given range unless `derived` asks for them to be found from the
    // counts below.
    std::array<ComponentStats, kComponents> out{};
    for (int j = 0; j < kComponents; ++j) {
        out[j].min = range.min[j];
        out[j].max = range.max[j];
    }
    const std::vector<Band> bands = MakeBands(spans);
    // The thread count follows the band count; tables and histograms are indexed by the driver's
    // slot.
    const int threads = RowDriverSlots(std::int64_t(bands.size()));

    if constexpr (kCountsValues<T> || kCountsPairs<T>) {
        // Small integer samples: count every possible value (or part pair) per thread;
        // everything else follows exactly from the counts.
        constexpr size_t kValues = kCountsValues<T> ? (size_t(1) << (8 * sizeof(T))) : 65536;
        // 32-bit counters keep a 16-bit type's table in cache; one thread never sees 2^32
        // samples of a file below 2 GiB.
        std::vector<std::vector<std::uint32_t>> counts(static_cast<size_t>(threads),
                                                       std::vector<std::uint32_t>(kValues, 0));
        RunBands(
            bands, threads,
            [&](const Band& band, int t) {
                // Each slot counts into its own table, so no counter is shared between threads.
                std::uint32_t* c = counts[static_cast<size_t>(t)].data();
                for (size_t k = band.begin; k < band.end; ++k) {
                    const Span& s = spans[k];
                    const T* p = RowOf<T>(src, s.y);
                    for (int x = s.x0; x < s.x1; ++x) {
                        if constexpr (kCountsValues<T>)
                            ++c[ValueIndex(p[x])];
                        else
                            ++c[ValueIndex(p[x].re) | (ValueIndex(p[x].im) << 8)];
                    }
                }
                RowsRead(stream, spans, band);
            },
            progress);
        std::vector<std::uint64_t> total(kValues, 0);
        for (const auto& c : counts)
            for (size_t i = 0; i < kValues; ++i) total[i] += c[i];
        // With `derived`, the local copy of `range` is rebuilt from the values that occur. For
        // complex types each pair gives amplitude, atan2(im, re), re and im as components 0 to 3.
        // The histograms below are then binned between these extremes.
        if (derived) {
            MinMaxAcc acc;
            for (unsigned i = 0; i < kValues; ++i) {
                if (!total[i]) continue;
                acc.count += total[i];
                double c[4];
                if constexpr (kCountsValues<T>) {
                    c[0] = ValueOfIndex<T>(i);
                } else {
                    using P = PartType<T>;
                    c[2] = ValueOfIndex<P>(i & 0xFF);
                    c[3] = ValueOfIndex<P>(i >> 8);
                    c[0] = Amplitude(c[2], c[3]);
                    c[1] = std::atan2(c[3], c[2]);
                }
                for (int j = 0; j < (IsComplex<T> ? 4 : 1); ++j) {
                    acc.min[j] = std::min(acc.min[j], c[j]);
                    acc.max[j] = std::max(acc.max[j], c[j]);
                }
            }
            Finish(range, acc, IsComplex<T>);
            *derived = range;
            for (int j = 0; j < kComponents; ++j) {
                out[j].min = range.min[j];
                out[j].max = range.max[j];
            }
        }
        if constexpr (kCountsValues<T>) {
            FromCounts(
                total, [](unsigned i) { return ValueOfIndex<T>(i); }, range.min[0], range.max[0], out[0]);
        } else {
            using P = PartType<T>;
            // A pair index holds re in its low byte and im in its high byte.
            auto part = [](unsigned i, int which) { return ValueOfIndex<P>(which ? (i >> 8) : (i & 0xFF)); };
            const std::function<double(unsigned)> value[4] = {
                [&](unsigned i) { return Amplitude(part(i, 0), part(i, 1)); },
                [&](unsigned i) { return std::atan2(part(i, 1), part(i, 0)); },
                [&](unsigned i) { return part(i, 0); },
                [&](unsigned i) { return part(i, 1); },
            };
            for (int j = 0; j < 4; ++j) FromCounts(total, value[j], range.min[j], range.max[j], out[j]);
        }
        return out;
    } else if constexpr (!IsComplex<T>) {
        // Sums from the middle of the range (exact integers for 32-bit integer samples) and
        // four interleaved histograms per thread (merged below), so runs of equal samples do
        // not wait on one counter.
        std::vector<RealMomentAcc<T>> parts(bands.size());
        // Floating sums are preset to the middle of the range, so RealSumsRun keeps it rather than
        // taking a band's first sample. A range with an infinite end gives a non-finite middle,
        // and then the shift is 0.
        const double mid = 0.5 * (range.min[0] + range.max[0]);
        if constexpr (!std::is_integral_v<T>) {
            for (MomentAcc& p : parts) {
                p.shift = std::isfinite(mid) ? mid : 0.0;
                p.shifted = true;
            }
        }
        // 256 bins plus one spare cell per lane, four lanes per slot. The spare cell is not added
        // up below.
        constexpr size_t kLane = 257;
        std::vector<std::vector<DWORD>> hist(static_cast<size_t>(threads), std::vector<DWORD>(4 * kLane, 0));
        const BinRule rule(range.min[0], range.max[0], 256);
        RunBands(
            bands, threads,
            [&](const Band& band, int t) {
                // The driver passes a reference into `bands`, so the pointer difference is the
                // band's position, and each band fills its own accumulator.
                RealMomentAcc<T>& acc = parts[static_cast<size_t>(&band - bands.data())];
                DWORD* h = hist[static_cast<size_t>(t)].data();
                // This band's own extremes, which RealSumsCheck uses to decide on a careful
                // recount.
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (size_t k = band.begin; k < band.end; ++k) {
                    const Span& s = spans[k];
                    const T* p = RowOf<T>(src, s.y) + s.x0;
                    RealSumsRun<T>(p, s.x1 - s.x0, acc, lo, hi);
                    RealHistRun(p, s.x1 - s.x0, rule, 256, kLane, h);
                }
                RealSumsCheck<T>(src, spans, band, acc, lo, hi);
            },
            progress);
        MergeReal<T>(parts, &out[0].mean, &out[0].stdDev);
        // Each bin adds the four lanes of every slot.
        for (int b = 0; b < 256; ++b) {
            std::uint64_t c = 0;
            for (const auto& h : hist)
                c += std::uint64_t(h[size_t(b)]) + h[kLane + size_t(b)] + h[2 * kLane + size_t(b)] +
                     h[3 * kLane + size_t(b)];
            out[0].hist[size_t(b)] = static_cast<DWORD>(std::min<std::uint64_t>(c, 0xFFFFFFFFu));
        }
        return out;
    } else {
        // Sums from the middle of each component's range, and the four histograms.
        std::vector<ComplexAcc> parts(bands.size());
        for (ComplexAcc& p : parts)
            for (int j = 0; j < 4; ++j) {
                const double mid = 0.5 * (range.min[j] + range.max[j]);
                p.sums[j].shift = std::isfinite(mid) ? mid : 0.0;
                p.sums[j].shifted = true;
            }
        // One 256-cell histogram per component per slot; component j starts at cell 256 × j.
        std::vector<std::vector<DWORD>> hist(static_cast<size_t>(threads), std::vector<DWORD>(256 * 4, 0));
        const BinRule rules[4] = {{range.min[0], range.max[0], 256},
                                  {range.min[1], range.max[1], 256},
                                  {range.min[2], range.max[2], 256},
                                  {range.min[3], range.max[3], 256}};
        RunBands(
            bands, threads,
            [&](const Band& band, int t) {
                ComplexBand<kSums | kHist, T>(src, spans, band,
                                              parts[static_cast<size_t>(&band - bands.data())], rules, 256,
                                              hist[static_cast<size_t>(t)].data());
            },
            progress);
        for (int j = 0; j < 4; ++j) {
            std::vector<MomentAcc> sums;
            for (const ComplexAcc& p : parts) sums.push_back(p.sums[j]);
            MergeMoments(sums.data(), sums.size(), &out[j].mean, &out[j].stdDev);
            for (int b = 0; b < 256; ++b) {
                std::uint64_t c = 0;
                for (const auto& h : hist) c += h[static_cast<size_t>(256 * j + b)];
                out[j].hist[size_t(b)] = static_cast<DWORD>(std::min<std::uint64_t>(c, 0xFFFFFFFFu));
            }
        }
        return out;
    }
}

/// The counters of ComputeHistogram, filled band by band: each thread counts into its own,
/// and Merge adds them up (sums of counts: the order of the bands does not matter), so a
/// pass that reads the samples for other work can count them in the same visit.
template <class T>
class BandHistograms {
public:
    // m_hist holds one 64-bit table of bins × kComp cells per slot, and m_counted the number of
    // samples each slot has counted.
    BandHistograms(const MinMaxResult& range, int bins, int threads)
        : m_bins(bins),
          m_hist(static_cast<size_t>(threads),
                 std::vector<std::uint64_t>(static_cast<size_t>(bins) * kComp, 0)),
          m_counted(static_cast<size_t>(threads), 0)
    {
        if constexpr (kCountsValues<T>) {
            // Every value of an 8- or 16-bit type has its bin looked up once.
            const BinRule rule(range.min[0], range.max[0], bins);
            // A bin index for every possible value, so Add needs one table lookup per sample.
            m_lut.resize(kValues);
            for (unsigned i = 0; i < kValues; ++i) m_lut[i] = rule(ValueOfIndex<T>(i));
        } else if constexpr (!IsComplex<T>) {
            // Four interleaved 32-bit histograms per thread, each with one extra cell that
            // takes the NaN samples, so the loop has no branch.
            m_rules.emplace_back(range.min[0], range.max[0], bins);
            m_lanes.assign(static_cast<size_t>(threads), std::vector<std::uint32_t>(4 * Lane(), 0));
        } else {
            for (int j = 0; j < 4; ++j) m_rules.emplace_back(range.min[j], range.max[j], bins);
        }
    }

    /// Counts the samples of one band on the thread of `slot`.
    void Add(const SampleRows& src, const SpanList& spans, const Band& band, int slot)
    {
        const size_t t = static_cast<size_t>(slot);
        if constexpr (kCountsValues<T>) {
            std::uint64_t* h = m_hist[t].data();
            std::uint64_t n = 0;
            for (size_t k = band.begin; k < band.end; ++k) {
                const Span& s = spans[k];
                const T* p = RowOf<T>(src, s.y);
                // Every sample counts, because an integer has no NaN.
                for (int x = s.x0; x < s.x1; ++x) ++h[m_lut[ValueIndex(p[x])]];
                n += std::uint64_t(s.x1 - s.x0);
            }
            m_counted[t] += n;
        } else if constexpr (!IsComplex<T>) {
            std::uint32_t* h = m_lanes[t].data();
            std::uint64_t n = 0;
            for (size_t k = band.begin; k < band.end; ++k) {
                const Span& s = spans[k];
                // n counts NaN samples too; Merge takes away what fell into each lane's spare
                // cell.
                RealHistRun(RowOf<T>(src, s.y) + s.x0, s.x1 - s.x0, m_rules[0], m_bins, Lane(), h);
                n += std::uint64_t(s.x1 - s.x0);
            }
            m_counted[t] += n;
        } else {
            ComplexAcc acc;
            ComplexBand<kHist, T>(src, spans, band, acc, m_rules.data(), m_bins, m_hist[t].data());
            m_counted[t] += acc.count;
        }
    }

    /// The counters of all bands added so far (saturated at 2^32 - 1) into `counters`;
    /// returns the number of samples counted. Once only.
    std::uint64_t Merge(DWORD* counters)
    {
        // Folds each slot's four 32-bit lanes into its 64-bit table and subtracts the NaN cells
        // from m_counted. A second Merge would add the lanes and subtract again, hence once only.
        if constexpr (!kCountsValues<T> && !IsComplex<T>) {
            for (size_t t = 0; t < m_lanes.size(); ++t) {
                std::uint64_t* h = m_hist[t].data();
                for (size_t l = 0; l < 4; ++l) {
                    for (int b = 0; b < m_bins; ++b) h[b] += m_lanes[t][l * Lane() + size_t(b)];
                    m_counted[t] -= m_lanes[t][l * Lane() + size_t(m_bins)];
                }
            }
        }
        std::uint64_t total = 0;
        for (std::uint64_t n : m_counted) total += n;
        const size_t cells = static_cast<size_t>(m_bins) * kComp;
        for (size_t i = 0; i < cells; ++i) {
            std::uint64_t c = 0;
            for (const auto& h : m_hist) c += h[i];
            counters[i] = static_cast<DWORD>(std::min<std::uint64_t>(c, 0xFFFFFFFFu));
        }
        return total;
    }

private:
    static constexpr int kComp = IsComplex<T> ? 4 : 1;
    static constexpr size_t kValues = kCountsValues<T> ? size_t(1) << (8 * sizeof(T)) : 0;
    size_t Lane() const { return static_cast<size_t>(m_bins) + 1; }

    int m_bins;
    std::vector<std::vector<std::uint64_t>> m_hist;
    std::vector<std::uint64_t> m_counted;
    std::vector<int> m_lut;
    std::vector<BinRule> m_rules;
    std::vector<std::vector<std::uint32_t>> m_lanes;
};

template <class T>
std::uint64_t HistogramOf(const SampleRows& src, const SpanList& spans, const MinMaxResult& range, int bins,
                          DWORD* counters, const RowProgress& progress)
{
    const std::vector<Band> bands = MakeBands(spans);
    const int threads = RowDriverSlots(std::int64_t(bands.size()));
    BandHistograms<T> hist(range, bins, threads);
    RunBands(
        bands, threads, [&](const Band& band, int t) { hist.Add(src, spans, band, t); }, progress);
    return hist.Merge(counters);
}

}  // namespace

// range must not be null. It receives the extremes; for counted types they come from the counts,
// for the others from the first pass.
std::array<ComponentStats, kComponents> ComputeStatistics(const SampleRows& src, const SpanList& region,
                                                          MinMaxResult* range, const RowProgress& progress,
                                                          const StatisticsStream* stream)
{
    // 8- and 16-bit samples: one counting pass gives everything.
    const bool counted =
        visitSampleType(src.type, []<class T>(Tag<T>) { return kCountsValues<T> || kCountsPairs<T>; });
    if (counted) {
        // An empty range with `range` as the derived output: the extremes come from the counting
        // pass itself.
        auto stats = visitSampleType(src.type, [&]<class T>(Tag<T>) {
            return MomentsOf<T>(src, region, MinMaxResult{}, progress, range, stream);
        });
        // Reports the band rows once more, so progress sees the same row total as the two-pass
        // types.
        if (progress) {  // the second pass the other types make
            int rows = 0;
            for (const Band& b : MakeBands(region)) rows += b.rows;
            if (rows > 0) progress(rows);
        }
        return stats;
    }
    // Everything else: extremes and sums in one pass, then the histograms between the
    // extremes. Bands merge in their order, so the result does not depend on the thread count.
    // Where the extremes are expected, each band is counted into histograms between them
    // while it is at hand, and those stand when the extremes found are the ones expected.
    const std::vector<Band> bands = MakeBands(region);
    const int threads = RowDriverSlots(std::int64_t(bands.size()));
    const bool complex = isComplexType(src.type);
    const int blocks = complex ? 4 : 1;
    const MinMaxResult* expected = stream ? stream->expected : nullptr;
    std::array<ComponentStats, kComponents> out{};
    std::vector<DWORD> hist(size_t(256 * blocks));
    MinMaxAcc extremes;
    bool countedEarly = false;
    visitSampleType(src.type, [&]<class T>(Tag<T>) {
        // Filled during the first pass, binned between the expected extremes; the histograms are
        // kept only if the found extremes prove equal.
        std::optional<BandHistograms<T>> early;
        if (expected) early.emplace(*expected, 256, threads);
        if constexpr (!IsComplex<T>) {
            std::vector<RealMomentAcc<T>> parts(bands.size());
            // Per-band extremes merge in band order after the pass.
            std::vector<std::array<double, 2>> ext(bands.size(), {std::numeric_limits<double>::infinity(),
                                                                  -std::numeric_limits<double>::infinity()});
            RunBands(
                bands, threads,
                [&](const Band& band, int t) {
                    const size_t b = static_cast<size_t>(&band - bands.data());
                    for (size_t k = band.begin; k < band.end; ++k) {
                        const Span& s = region[k];
                        RealSumsRun<T>(RowOf<T>(src, s.y) + s.x0, s.x1 - s.x0, parts[b], ext[b][0],
                                       ext[b][1]);
                    }
                    RealSumsCheck<T>(src, region, band, parts[b], ext[b][0], ext[b][1]);
                    if (early) early->Add(src, region, band, t);
                    RowsRead(stream, region, band);
                },
                progress);
            for (size_t b = 0; b < bands.size(); ++b) {
                extremes.min[0] = std::min(extremes.min[0], ext[b][0]);
                extremes.max[0] = std::max(extremes.max[0], ext[b][1]);
                // Floating bands add their posInf and negInf counts to n.
                if constexpr (std::is_integral_v<T>)
                    extremes.count += parts[b].n;
                else
                    extremes.count += parts[b].n + parts[b].posInf + parts[b].negInf;
            }
            MergeReal<T>(parts, &out[0].mean, &out[0].stdDev);
        } else {
            std::vector<ComplexAcc> parts(bands.size());
            RunBands(
                bands, threads,
                [&](const Band& band, int t) {
                    ComplexBand<kExtremes | kSums, T, DWORD>(src, region, band,
                                                             parts[static_cast<size_t>(&band - bands.data())],
                                                             nullptr, 0, nullptr);
                    if (early) early->Add(src, region, band, t);
                    RowsRead(stream, region, band);
                },
                progress);
            for (int j = 0; j < 4; ++j) {
                std::vector<MomentAcc> sums;
                for (const ComplexAcc& p : parts) {
                    extremes.min[size_t(j)] = std::min(extremes.min[size_t(j)], p.lo[j]);
                    extremes.max[size_t(j)] = std::max(extremes.max[size_t(j)], p.hi[j]);
                    sums.push_back(p.sums[j]);
                }
                MergeMoments(sums.data(), sums.size(), &out[size_t(j)].mean, &out[size_t(j)].stdDev);
            }
            for (const ComplexAcc& p : parts) extremes.count += p.count;
        }
        Finish(*range, extremes, complex);
        // Every component that exists (1 or 4) must match bit for bit. Otherwise the early counts
        // are dropped, and ComputeHistogram bins between the extremes actually found.
        if (early && SameExtremes(*range, *expected, blocks)) {
            early->Merge(hist.data());
            countedEarly = true;
        }
    });
    if (countedEarly) {
        if (progress) {  // the histogram pass that was not needed
            int rows = 0;
            for (const Band& b : bands) rows += b.rows;
            if (rows > 0) progress(rows);
        }
    } else {
        ComputeHistogram(src, region, *range, 256, hist.data(), progress);
    }
    for (int j = 0; j < blocks; ++j) {
        out[size_t(j)].min = range->min[size_t(j)];
        out[size_t(j)].max = range->max[size_t(j)];
        std::copy(hist.begin() + 256 * j, hist.begin() + 256 * (j + 1), out[size_t(j)].hist.begin());
    }
    return out;
}

int BinOf(double v, double lo, double hi, int bins)
{
    return statistics_detail::BinRule(lo, hi, bins)(v);
}

// Clips the rectangle to [0, width) × [0, height), with right and bottom exclusive. Example: left
// -5, right 10, width 8 gives x0 0, x1 8. A rectangle empty after clipping gives no spans.
SpanList SpansOfRect(const RECT& rect, int width, int height)
{
    SpanList spans;
    const int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, width);
    const int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, height);
    if (x0 >= x1 || y0 >= y1) return spans;
    spans.reserve(static_cast<size_t>(y1 - y0));
    for (int y = y0; y < y1; ++y) spans.push_back({y, x0, x1});
    return spans;
}

// Drops spans in rows outside the layer, clips x, drops spans left empty, then sorts by row and by
// x0.
SpanList ClipSpans(const SpanList& in, int width, int height)
{
    SpanList spans;
    for (const Span& s : in) {
        if (s.y < 0 || s.y >= height) continue;
        const int x0 = std::max(s.x0, 0), x1 = std::min(s.x1, width);
        if (x0 < x1) spans.push_back({s.y, x0, x1});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    // Overlapping runs of one row are merged, so no sample counts twice.
    SpanList merged;
    for (const Span& s : spans) {
        // Spans that merely touch merge as well: [0,4) and [4,9) become [0,9), and duplicates
        // collapse.
        if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1)
            merged.back().x1 = std::max(merged.back().x1, s.x1);
        else
            merged.push_back(s);
    }
    return merged;
}

// Overlapping rectangles therefore count each sample once.
SpanList SpansOfRects(const std::vector<RECT>& rects, int width, int height)
{
    SpanList all;
    for (const RECT& r : rects) {
        const SpanList s = SpansOfRect(r, width, height);
        all.insert(all.end(), s.begin(), s.end());
    }
    return ClipSpans(all, width, height);
}

MinMaxResult ComputeMinMax(const SampleRows& src, const SpanList& region, const RowProgress& progress)
{
    const std::vector<Band> bands = MakeBands(region);
    const int threads = RowDriverSlots(std::int64_t(bands.size()));
    // Extremes and counts do not depend on order, so one accumulator per slot is enough and
    // merging slots suffices.
    std::vector<MinMaxAcc> acc(static_cast<size_t>(threads));
    visitSampleType(src.type, [&]<class T>(Tag<T>) {
        RunBands(
            bands, threads,
            [&](const Band& band, int t) { MinMaxBand<T>(src, region, band, acc[static_cast<size_t>(t)]); },
            progress);
    });
    MinMaxAcc total;
    for (const MinMaxAcc& a : acc) {
        for (int j = 0; j < kComponents; ++j) {
            total.min[j] = std::min(total.min[j], a.min[j]);
            total.max[j] = std::max(total.max[j], a.max[j]);
        }
        total.count += a.count;
    }
    MinMaxResult r;
    // An empty region gives zeros and a count of 0.
    Finish(r, total, isComplexType(src.type));
    return r;
}

// For the counted types the given range is used as it stands: nothing is derived, and the
// histograms bin between range's extremes.
std::array<ComponentStats, kComponents> ComputeMoments(const SampleRows& src, const SpanList& region,
                                                       const MinMaxResult& range, const RowProgress& progress)
{
    return visitSampleType(src.type,
                           [&]<class T>(Tag<T>) { return MomentsOf<T>(src, region, range, progress); });
}

// counters must hold bins cells for a real type and 4 × bins for a complex one. Returns the
// samples counted, leaving out NaN for real floating types.
std::uint64_t ComputeHistogram(const SampleRows& src, const SpanList& region, const MinMaxResult& range,
                               int bins, DWORD* counters, const RowProgress& progress)
{
    return visitSampleType(src.type, [&]<class T>(Tag<T>) {
        return HistogramOf<T>(src, region, range, bins, counters, progress);
    });
}

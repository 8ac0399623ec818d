#include "outside/basecore/fft_class.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#include <fftw3.h>

#include "outside/basecore/data_type.h"
#include "outside/basecore/lane_transpose.h"
#include "outside/basecore/meter_info.h"
#include "outside/basecore/row_driver.h"
#include "platform/kernel/cpu_features.h"
#include "platform/last_error.h"

// The vector helpers below are only ever called from their own target's code.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// FFTW in one precision: the plan and buffer calls of fftwf_* or fftw_*.
template <class R>
struct Fftw;
template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static int AlignmentOf(const void* p)
    {
        return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p)));
    }
    static void Free(void* p) { fftwf_free(p); }
    static Plan Many(int n, int howmany, int stride, int dist, Complex* data, int sign)
    {
        return fftwf_plan_many_dft(1, &n, howmany, data, nullptr, stride, dist, data, nullptr, stride, dist,
                                   sign, FFTW_ESTIMATE);
    }
    static void Destroy(Plan p) { fftwf_destroy_plan(p); }
    static void Execute(Plan p, std::complex<float>* data)
    {
        auto* d = reinterpret_cast<Complex*>(data);
        fftwf_execute_dft(p, d, d);
    }
};
template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
    static int AlignmentOf(const void* p)
    {
        return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p)));
    }
    static void Free(void* p) { fftw_free(p); }
    static Plan Many(int n, int howmany, int stride, int dist, Complex* data, int sign)
    {
        return fftw_plan_many_dft(1, &n, howmany, data, nullptr, stride, dist, data, nullptr, stride, dist,
                                  sign, FFTW_ESTIMATE);
    }
    static void Destroy(Plan p) { fftw_destroy_plan(p); }
    static void Execute(Plan p, std::complex<double>* data)
    {
        auto* d = reinterpret_cast<Complex*>(data);
        fftw_execute_dft(p, d, d);
    }
};

// FFTW's planner is not thread-safe; its execute calls are. Plans are kept for the
// life of the process, so a job that transforms many images of one size plans once.
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

// Plans by key, destroyed when the library is unloaded.
template <class Key, class Plan, void (*Destroy)(Plan)>
struct PlanCache {
    ~PlanCache()
    {
        for (auto& [key, plan] : plans) Destroy(plan);
    }
    std::map<Key, Plan> plans;
};

template <class T>
struct AlignedBuffer {
    explicit AlignedBuffer(size_t count)
        : data(static_cast<T*>(Fftw<typename T::value_type>::Malloc(count * sizeof(T))))
    {
        if (!data) throw std::bad_alloc();
    }
    ~AlignedBuffer() { Fftw<typename T::value_type>::Free(data); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    T* data;
};

/// A plan for `howmany` interleaved transforms of n points (stride howmany, distance 1)
/// over a buffer from AlignedBuffer; null when FFTW refuses.
template <class R>
typename Fftw<R>::Plan CachedPlan(int n, int howmany, int sign)
{
    using Key = std::tuple<int, int, int>;
    static PlanCache<Key, typename Fftw<R>::Plan, Fftw<R>::Destroy> cache;
    auto& plans = cache.plans;
    std::lock_guard lock(PlannerLock());
    const Key key{n, howmany, sign};
    if (auto it = plans.find(key); it != plans.end()) return it->second;
    AlignedBuffer<std::complex<R>> scratch(static_cast<size_t>(n) * static_cast<size_t>(howmany));
    auto plan = Fftw<R>::Many(n, howmany, howmany, 1,
                              reinterpret_cast<typename Fftw<R>::Complex*>(scratch.data), sign);
    if (plan) plans.emplace(key, plan);
    return plan;
}

template <class R>
using RowLoader = void (*)(const void* row, int count, std::complex<R>* out);

template <class R, class S>
void LoadRow(const void* row, int count, std::complex<R>* out)
{
    const S* in = static_cast<const S*>(row);
    for (int x = 0; x < count; ++x) out[x] = {static_cast<R>(re(in[x])), static_cast<R>(im(in[x]))};
}

// The row loader of a type code, picked once per transform; null for an invalid code.
template <class R>
RowLoader<R> LoaderFor(int type)
{
    if (!isValidType(type)) return nullptr;
    return visitSampleType(type, []<class S>(Tag<S>) -> RowLoader<R> { return LoadRow<R, S>; });
}

// Columns transformed together in the column pass: gathered into rows of their own, 32
// complex floats (16 doubles) make 256-byte pieces of every layer row.
template <class R>
constexpr int kColumnBlock = 256 / static_cast<int>(sizeof(std::complex<R>));

// Small images are not worth waking threads for: they run on the calling thread.
int ThreadsFor(long long points)
{
    return points < (1LL << 16) ? 1 : 0;
}

// Vectors of the compiler's own kind, 16, 32 or 64 bytes wide.
using Q2 = std::uint64_t __attribute__((vector_size(16)));
using Q4 = std::uint64_t __attribute__((vector_size(32)));
using Q8 = std::uint64_t __attribute__((vector_size(64)));
template <int Bytes>
struct VectorsOf;
template <>
struct VectorsOf<16> {
    using Index = std::int64_t __attribute__((vector_size(16)));
    using Floats = float __attribute__((vector_size(16)));
    using Doubles = double __attribute__((vector_size(16)));
};
template <>
struct VectorsOf<32> {
    using Index = std::int64_t __attribute__((vector_size(32)));
    using Floats = float __attribute__((vector_size(32)));
    using Doubles = double __attribute__((vector_size(32)));
};
template <>
struct VectorsOf<64> {
    using Index = std::int64_t __attribute__((vector_size(64)));
    using Floats = float __attribute__((vector_size(64)));
    using Doubles = double __attribute__((vector_size(64)));
};

// Moving columns into rows and back: square tiles of samples transposed in vector registers
// (plain moves, so every path gives the same samples). Q holds one tile row: kTile samples
// of kUnits 64-bit units each (one for a complex float, two for a complex double).
template <class Q, int kUnits>
struct Tiles {
    static constexpr int kTile = int(sizeof(Q) / 8) / kUnits;
    using I = typename VectorsOf<int(sizeof(Q))>::Index;

    /// The transpose of v[0] .. v[kTile - 1].
    [[gnu::always_inline]] static void Transpose(Q* v)
    {
        if constexpr (kTile == 2) {
            const Q a = v[0];
            v[0] = Pick2<0, 2>(a, v[1]);
            v[1] = Pick2<1, 3>(a, v[1]);
        } else if constexpr (kTile == 4) {
            Q t[4];
            for (int i = 0; i < 4; i += 2) {
                t[i] = Pick4<0, 4, 2, 6>(v[i], v[i + 1]);
                t[i + 1] = Pick4<1, 5, 3, 7>(v[i], v[i + 1]);
            }
            v[0] = Pick4<0, 1, 4, 5>(t[0], t[2]);
            v[1] = Pick4<0, 1, 4, 5>(t[1], t[3]);
            v[2] = Pick4<2, 3, 6, 7>(t[0], t[2]);
            v[3] = Pick4<2, 3, 6, 7>(t[1], t[3]);
        } else {
            static_assert(kTile == 8);
            TransposeLanes8<Q, I>(v);
        }
    }

private:
    // Shuffles of a and b that take whole samples: P counts samples of both, a's first.
    template <int P0, int P1>
    [[gnu::always_inline]] static Q Pick2(const Q& a, const Q& b)
    {
        if constexpr (kUnits == 1)
            return __builtin_shuffle(a, b, I{P0, P1});
        else
            return __builtin_shuffle(a, b, I{2 * P0, 2 * P0 + 1, 2 * P1, 2 * P1 + 1});
    }
    template <int P0, int P1, int P2, int P3>
    [[gnu::always_inline]] static Q Pick4(const Q& a, const Q& b)
    {
        if constexpr (kUnits == 1)
            return __builtin_shuffle(a, b, I{P0, P1, P2, P3});
        else
            return __builtin_shuffle(
                a, b, I{2 * P0, 2 * P0 + 1, 2 * P1, 2 * P1 + 1, 2 * P2, 2 * P2 + 1, 2 * P3, 2 * P3 + 1});
    }
};

/// Where the column pass stores a sample: its own place, or (centred) the place of the
/// quadrant swap that moves the zero frequency to (hp/2, wp/2). A side of one is not swapped.
struct Placement {
    long long wp = 1, hp = 1;
    bool centred = false;
    long long Row(long long y) const { return centred && wp > 1 && hp > 1 ? (y + hp / 2) % hp : y; }
    long long Column(long long x) const { return centred && wp > 1 && hp > 1 ? (x + wp / 2) % wp : x; }
};

/// Rows ahead of the one being moved that the column moves ask for.
constexpr int kFetchRows = 16;

/// Asks for the cache lines of `bytes` bytes from `p`, to read or to write.
[[gnu::always_inline]] inline void FetchBlock(const void* p, std::size_t bytes, bool write)
{
    const char* c = static_cast<const char*>(p);
    for (std::size_t i = 0; i < bytes; i += 64) {
        if (write)
            __builtin_prefetch(c + i, 1);
        else
            __builtin_prefetch(c + i, 0);
    }
}

/// cols[b * pitch + y] = rows[y][x0 + b] for y < hp and b < count: columns into rows. Rows
/// are taken a tile's height at a time, each read across the whole block.
template <class C, class Q>
[[gnu::always_inline]] inline void GatherColumns(void* const* rows, long long x0, int count, int hp, C* cols,
                                                 std::size_t pitch)
{
    using T = Tiles<Q, int(sizeof(C) / 8)>;
    constexpr int kTile = T::kTile;
    const int tiled = count / kTile * kTile;
    int y = 0;
    for (; y + kTile <= hp; y += kTile) {
        const C* from[kTile];
        for (int i = 0; i < kTile; ++i) from[i] = static_cast<const C*>(rows[y + i]) + x0;
        // Rows a few tiles down, a stride the processor does not follow by itself.
        if (y + kFetchRows + kTile <= hp)
            for (int i = 0; i < kTile; ++i)
                FetchBlock(static_cast<const C*>(rows[y + kFetchRows + i]) + x0,
                           std::size_t(count) * sizeof(C), false);
        for (int b = 0; b < tiled; b += kTile) {
            Q v[kTile];
            for (int i = 0; i < kTile; ++i) std::memcpy(&v[i], from[i] + b, sizeof(Q));
            T::Transpose(v);
            for (int i = 0; i < kTile; ++i)
                std::memcpy(static_cast<void*>(cols + std::size_t(b + i) * pitch + y), &v[i], sizeof(Q));
        }
    }
    for (; y < hp; ++y)
        for (int b = 0; b < tiled; ++b)
            cols[std::size_t(b) * pitch + y] = static_cast<const C*>(rows[y])[x0 + b];
    for (int b = tiled; b < count; ++b)
        for (y = 0; y < hp; ++y) cols[std::size_t(b) * pitch + y] = static_cast<const C*>(rows[y])[x0 + b];
}

/// The way back, each sample times `scale`, into the places `at` gives: rows into columns.
template <class C, class Q>
[[gnu::always_inline]] inline void ScatterColumns(const C* cols, std::size_t pitch, long long x0, int count,
                                                  int hp, typename C::value_type scale, const Placement& at,
                                                  void* const* rows)
{
    using R = typename C::value_type;
    using T = Tiles<Q, int(sizeof(C) / 8)>;
    using F = std::conditional_t<sizeof(R) == 4, typename VectorsOf<int(sizeof(Q))>::Floats,
                                 typename VectorsOf<int(sizeof(Q))>::Doubles>;
    constexpr int kTile = T::kTile;
    auto scaled = [scale](const C& c) { return C(c.real() * scale, c.imag() * scale); };
    // Tiles go whole where the block's places stay side by side (all but blocks that the
    // swap splits); the rest sample by sample.
    const long long to = at.Column(x0);
    const int tiled = at.Column(x0 + count - 1) == to + count - 1 ? count / kTile * kTile : 0;
    int y = 0;
    for (; y + kTile <= hp; y += kTile) {
        C* into[kTile];
        for (int i = 0; i < kTile; ++i) into[i] = static_cast<C*>(rows[at.Row(y + i)]) + to;
        if (tiled && y + kFetchRows + kTile <= hp)
            for (int i = 0; i < kTile; ++i)
                FetchBlock(static_cast<C*>(rows[at.Row(y + kFetchRows + i)]) + to,
                           std::size_t(tiled) * sizeof(C), true);
        for (int b = 0; b < tiled; b += kTile) {
            Q v[kTile];
            for (int i = 0; i < kTile; ++i)
                std::memcpy(&v[i], cols + std::size_t(b + i) * pitch + y, sizeof(Q));
            T::Transpose(v);
            for (int i = 0; i < kTile; ++i) {
                F f;
                std::memcpy(&f, &v[i], sizeof(Q));
                f = f * scale;
                std::memcpy(static_cast<void*>(into[i] + b), &f, sizeof(Q));
            }
        }
    }
    for (; y < hp; ++y)
        for (int b = 0; b < tiled; ++b)
            static_cast<C*>(rows[at.Row(y)])[to + b] = scaled(cols[std::size_t(b) * pitch + y]);
    for (int b = tiled; b < count; ++b)
        for (y = 0; y < hp; ++y)
            static_cast<C*>(rows[at.Row(y)])[at.Column(x0 + b)] = scaled(cols[std::size_t(b) * pitch + y]);
}

// The same moves on the widest vectors the processor and the process allow.
template <class C>
void GatherColumnsPlain(void* const* rows, long long x0, int count, int hp, C* cols, std::size_t pitch)
{
    GatherColumns<C, std::conditional_t<sizeof(C) == 8, Q2, Q4>>(rows, x0, count, hp, cols, pitch);
}
template <class C>
void ScatterColumnsPlain(const C* cols, std::size_t pitch, long long x0, int count, int hp,
                         typename C::value_type scale, const Placement& at, void* const* rows)
{
    ScatterColumns<C, std::conditional_t<sizeof(C) == 8, Q2, Q4>>(cols, pitch, x0, count, hp, scale, at,
                                                                  rows);
}
#if defined(__x86_64__)
template <class C>
__attribute__((target("avx2"))) void GatherColumnsAvx2(void* const* rows, long long x0, int count, int hp,
                                                       C* cols, std::size_t pitch)
{
    GatherColumns<C, Q4>(rows, x0, count, hp, cols, pitch);
}
template <class C>
__attribute__((target("avx2"))) void ScatterColumnsAvx2(const C* cols, std::size_t pitch, long long x0,
                                                        int count, int hp, typename C::value_type scale,
                                                        const Placement& at, void* const* rows)
{
    ScatterColumns<C, Q4>(cols, pitch, x0, count, hp, scale, at, rows);
}
template <class C>
__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))) void GatherColumnsAvx512(
    void* const* rows, long long x0, int count, int hp, C* cols, std::size_t pitch)
{
    GatherColumns<C, Q8>(rows, x0, count, hp, cols, pitch);
}
template <class C>
__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))) void ScatterColumnsAvx512(
    const C* cols, std::size_t pitch, long long x0, int count, int hp, typename C::value_type scale,
    const Placement& at, void* const* rows)
{
    ScatterColumns<C, Q8>(cols, pitch, x0, count, hp, scale, at, rows);
}
#endif

template <class C>
struct ColumnMoves {
    void (*gather)(void* const*, long long, int, int, C*, std::size_t);
    void (*scatter)(const C*, std::size_t, long long, int, int, typename C::value_type, const Placement&,
                    void* const*);
};

template <class C>
ColumnMoves<C> ColumnMovesFor()
{
#if defined(__x86_64__)
    if (platform::UseAvx512()) return {GatherColumnsAvx512<C>, ScatterColumnsAvx512<C>};
    if (platform::UseAvx2()) return {GatherColumnsAvx2<C>, ScatterColumnsAvx2<C>};
#endif
    return {GatherColumnsPlain<C>, ScatterColumnsPlain<C>};
}

/// True when `row`, `count` samples of `bytes` each, lies apart from [dst, dst + size).
bool Apart(const void* row, long long count, int bytes, const void* dst, std::size_t size)
{
    const auto a = reinterpret_cast<std::uintptr_t>(row), d = reinterpret_cast<std::uintptr_t>(dst);
    return a + std::uintptr_t(count) * std::uintptr_t(bytes) <= d || d + size <= a;
}

// The transform in working precision R (the destination's samples are complex R). Rows and
// columns go through one plan of FFTW's estimate for each length, kept for the process: a
// column block is moved into rows of its own, transformed as rows are, and moved back.
template <class R>
int Transform2D(void** srcRows, void** dstRows, int w, int h, int srcType, RowLoader<R> load,
                CMeterInfoBase* meter, int sign, bool centred)
{
    using C = std::complex<R>;
    const int ew = CFFTClass::CeilPowerOfTwo(w), eh = CFFTClass::CeilPowerOfTwo(h);
    const int wp = 1 << ew, hp = 1 << eh;
    const int block = std::min(kColumnBlock<R>, wp);
    const long long columnBlocks = (wp + block - 1) / block;
    // Centred, a block's columns go to the places of the block half the width away, which
    // must have been read first: the two are done together.
    const int together = centred && columnBlocks > 1 ? 2 : 1;
    const long long columnUnits = columnBlocks / together;
    const int threads = ThreadsFor(static_cast<long long>(wp) * hp);

    auto rowPlan = CachedPlan<R>(wp, 1, sign);
    auto columnPlan = CachedPlan<R>(hp, 1, sign);
    if (!rowPlan || !columnPlan) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const R scale = sign == FFTW_BACKWARD ? R(1) / (static_cast<R>(wp) * static_cast<R>(hp)) : R(1);
    const int sourceBytes = elementBytes(srcType);
    const std::size_t rowBytes = static_cast<std::size_t>(wp) * sizeof(C);
    // Rows of a column block sit whole numbers of cache lines apart, so that the plan's
    // alignment holds for every one of them.
    const std::size_t pitch = (static_cast<std::size_t>(hp) + 7) / 8 * 8;
    const ColumnMoves<C> moves = ColumnMovesFor<C>();
    const Placement at{wp, hp, centred};

    if (meter) meter->SetRange(0.0, static_cast<double>(hp + columnUnits));

    // Rows: each source row padded to wp and transformed where it is stored, when that place
    // has the alignment the plan was made for and the source row lies apart from it (or is
    // it, in the same type); elsewhere in a buffer of the slot's own, then stored. Rows past
    // the source are the transform of zeros. Each slot of the driver (one thread at a time)
    // has a buffer, made when it first needs one.
    const RowBands rowBands = RowBands::Even(hp, 1);
    const RowBands columnBands = RowBands::Even(columnUnits, 1);
    std::vector<std::unique_ptr<AlignedBuffer<C>>> buffers(
        static_cast<size_t>(RowDriverSlots(std::max(rowBands.Count(), columnBands.Count()), threads)));
    const size_t bufferCount =
        std::max(static_cast<size_t>(wp), pitch * static_cast<size_t>(block) * static_cast<size_t>(together));
    auto bufferOf = [&](int slot) {
        auto& b = buffers[static_cast<size_t>(slot)];
        if (!b) b = std::make_unique<AlignedBuffer<C>>(bufferCount);
        return b->data;
    };
    const bool sameType = srcType == (sizeof(R) == 4 ? 9 : 10);

    RunRowBands(
        rowBands,
        [&](const RowBand& band) {
            for (long long y = band.begin; y < band.end; ++y) {
                C* out = static_cast<C*>(dstRows[y]);
                if (y >= h) {
                    std::memset(static_cast<void*>(out), 0, rowBytes);
                    continue;
                }
                const bool inPlace =
                    Fftw<R>::AlignmentOf(out) == 0 && ((sameType && srcRows[y] == dstRows[y]) ||
                                                       Apart(srcRows[y], w, sourceBytes, out, rowBytes));
                C* row = inPlace ? out : bufferOf(band.slot);
                load(srcRows[y], w, row);
                std::fill(row + w, row + wp, C{});
                Fftw<R>::Execute(rowPlan, row);
                if (!inPlace) std::memcpy(static_cast<void*>(out), row, rowBytes);
            }
        },
        MeterProgress(meter, 0.0), threads);

    // Columns: a block of neighbouring columns becomes rows of a buffer, which are
    // transformed as rows are and moved back, scaled, to their places (centred, in pairs of
    // blocks that trade places, both read before either is written).
    RunRowBands(
        columnBands,
        [&](const RowBand& band) {
            C* const buffer = bufferOf(band.slot);
            for (long long u = band.begin; u < band.end; ++u) {
                for (int t = 0; t < together; ++t) {
                    const long long x0 = (u + t * columnUnits) * block;
                    const int count = static_cast<int>(std::min<long long>(block, wp - x0));
                    C* cols = buffer + static_cast<size_t>(t) * pitch * block;
                    moves.gather(dstRows, x0, count, hp, cols, pitch);
                    for (int i = 0; i < count; ++i)
                        Fftw<R>::Execute(columnPlan, cols + static_cast<size_t>(i) * pitch);
                }
                for (int t = 0; t < together; ++t) {
                    const long long x0 = (u + t * columnUnits) * block;
                    const int count = static_cast<int>(std::min<long long>(block, wp - x0));
                    moves.scatter(buffer + static_cast<size_t>(t) * pitch * block, pitch, x0, count, hp,
                                  scale, at, dstRows);
                }
            }
        },
        MeterProgress(meter, static_cast<double>(hp)), threads);
    return 1;
}

int Transform2DChecked(void** srcRows, void** dstRows, int w, int h, int srcType, CMeterInfoBase* meter,
                       int dstType, int sign, bool centred)
{
    // Sizes up to 2^28 per side keep every index of a row within int and every row count
    // of FFTW within its limits.
    if (!srcRows || !dstRows || w <= 0 || h <= 0 || w > (1 << 28) || h > (1 << 28)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (int y = 0; y < h; ++y)
        if (!srcRows[y]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    const int hp = 1 << CFFTClass::CeilPowerOfTwo(h);
    for (int y = 0; y < hp; ++y)
        if (!dstRows[y]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    try {
        if (dstType == 9) {
            auto load = LoaderFor<float>(srcType);
            if (!load) return SetLastError(ERROR_INVALID_PARAMETER), 0;
            return Transform2D<float>(srcRows, dstRows, w, h, srcType, load, meter, sign, centred);
        }
        if (dstType == 10) {
            auto load = LoaderFor<double>(srcType);
            if (!load) return SetLastError(ERROR_INVALID_PARAMETER), 0;
            return Transform2D<double>(srcRows, dstRows, w, h, srcType, load, meter, sign, centred);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

fftwf_plan SplitPlan(int e)
{
    static PlanCache<int, fftwf_plan, fftwf_destroy_plan> cache;
    auto& plans = cache.plans;
    std::lock_guard lock(PlannerLock());
    if (auto it = plans.find(e); it != plans.end()) return it->second;
    const int n = 1 << e;
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    fftwf_iodim dim{n, 1, 1};
    // Callers pass any float arrays, so the plan may not rely on their alignment.
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(), re.data(),
                                                im.data(), FFTW_ESTIMATE | FFTW_UNALIGNED);
    if (plan) plans.emplace(e, plan);
    return plan;
}

// Plans of DCT-I runs keyed by (n, howmany, stride, dist, alignment). A plan executes on
// any array of the alignment it was made for, so bands of one layout share it.
fftw_plan Dct1Plan(double* data, int n, int howmany, int stride, int dist)
{
    using Key = std::tuple<int, int, int, int, int>;
    static PlanCache<Key, fftw_plan, fftw_destroy_plan> cache;
    auto& plans = cache.plans;
    const Key key{n, howmany, stride, dist, fftw_alignment_of(data)};
    std::lock_guard lock(PlannerLock());
    if (auto it = plans.find(key); it != plans.end()) return it->second;
    const fftw_r2r_kind kind = FFTW_REDFT00;
    // FFTW_ESTIMATE plans without touching the array, so the caller's data is safe.
    fftw_plan plan = fftw_plan_many_r2r(1, &n, howmany, data, nullptr, stride, dist, data, nullptr, stride,
                                        dist, &kind, FFTW_ESTIMATE);
    if (plan) plans.emplace(key, plan);
    return plan;
}

}  // namespace

int CFFTClass::DCT1(double* data, int n, int howmany, int stride, int dist)
{
    if (!data || n < 2 || howmany < 1 || stride < 1 || dist < 0) return 0;
    fftw_plan plan = Dct1Plan(data, n, howmany, stride, dist);
    if (!plan) return 0;
    fftw_execute_r2r(plan, data, data);
    return 1;
}

int CFFTClass::CeilPowerOfTwo(long long n)
{
    int e = 0;
    while (e < 62 && (1LL << e) < n) ++e;
    return e;
}

int CFFTClass::FFT_2D(void** srcRows, void** dstRows, int w, int h, int srcType, CMeterInfoBase* meter,
                      int dstType)
{
    return Transform2DChecked(srcRows, dstRows, w, h, srcType, meter, dstType, FFTW_FORWARD, false);
}

int CFFTClass::FFT_2D(void** srcRows, void** dstRows, int w, int h, int srcType, CMeterInfoBase* meter,
                      int dstType, bool centred)
{
    return Transform2DChecked(srcRows, dstRows, w, h, srcType, meter, dstType, FFTW_FORWARD, centred);
}

int CFFTClass::IFFT_2D(void** srcRows, void** dstRows, int w, int h, int srcType, CMeterInfoBase* meter,
                       int dstType)
{
    return Transform2DChecked(srcRows, dstRows, w, h, srcType, meter, dstType, FFTW_BACKWARD, false);
}

void CFFTClass::fft(float* re, float* im, int e)
{
    if (!re || !im || e < 0 || e > 30) return;
    if (fftwf_plan plan = SplitPlan(e)) fftwf_execute_split_dft(plan, re, im, re, im);
}

void CFFTClass::ifft(float* re, float* im, int e)
{
    if (!re || !im || e < 0 || e > 30) return;
    // The inverse is the forward transform with the parts exchanged.
    if (fftwf_plan plan = SplitPlan(e)) fftwf_execute_split_dft(plan, im, re, im, re);
}

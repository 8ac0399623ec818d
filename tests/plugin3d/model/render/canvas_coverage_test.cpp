// Random points, lines and triangles drawn band by band through the canvas's rasteriser,
// against a plain rasteriser written here from the integer rules: each channel in its own
// pass, every ramp walked step by step from its start, whole primitives at once.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/row_bands.h"
#include "plugin3d/model/render/canvas_batch.h"

namespace {

// Draws random and hand-built scenes of points, lines and triangles twice: once through
// canvas_raster::Batch into one set of planes, and once through the Reference rasteriser below
// into another. Every depth and channel value must then agree. Both sets start from Planes:
// sentinels everywhere, and kFar depth with 0xFFFF values inside the inclusive clip rectangle, so
// any write outside the clip shows up. Reference ramps all come from Walk, an integer stepper with
// a remainder error term; lines are clipped with At and walked whole, while triangles are clipped
// to the columns, traced as a five-cornered outline into per-row RefSpan ends, then filled row by
// row. The batch only queues primitives until one Draw call; the reference draws each one as it
// arrives.
constexpr std::int32_t kFar = 0x10000000, kNear = 1;
// Both sentinels mark the pixels outside the clip rectangle, and the first test asserts they are
// unchanged after drawing.
constexpr std::int32_t kSentinelDepth = 0x5A5A5A5A;
constexpr std::uint16_t kSentinelValue = 0xA5A5;

// All four bounds are inclusive: every loop and test over a Clip uses <= on right and bottom.
struct Clip {
    int left, top, right, bottom;
};

// Planes of W x H with a margin of sentinels around the clip rectangle.
struct Planes {
    int w, h;
    std::vector<std::int32_t> depth;
    std::vector<std::uint16_t> channel[3];
    // Pixel (x, y) sits at y * w + x in the depth plane and in each of the three channel planes,
    // so the clip must lie inside W x H.
    Planes(int width, int height, const Clip& clip) : w(width), h(height)
    {
        depth.assign(std::size_t(w) * h, kSentinelDepth);
        for (auto& c : channel) c.assign(std::size_t(w) * h, kSentinelValue);
        for (int y = clip.top; y <= clip.bottom; ++y)
            for (int x = clip.left; x <= clip.right; ++x) {
                depth[std::size_t(y) * w + x] = kFar;
                for (auto& c : channel) c[std::size_t(y) * w + x] = 0xFFFF;
            }
    }
};

// ---- the plain rasteriser -------------------------------------------------------------

// Walks a ramp from a0 to a1 over `steps` steps with error start e0, calling put(i, value).
template <class Put>
void Walk(std::int32_t a0, std::int32_t a1, std::int64_t steps, std::int64_t e0, Put put)
{
    // With no steps only the start value is produced; a1 is not looked at.
    if (steps == 0) {
        put(0, a0);
        return;
    }
    // The distance splits into a whole step q and a remainder r. The error term loses r each step
    // and, on falling to zero or below, adds one more unit and climbs back by steps. Example a0 =
    // 0, a1 = 5, steps = 2, e0 = 1: q = 2, r = 1, giving 0, 3, 5.
    const std::int64_t diff = std::int64_t(a1) - a0;
    const std::int64_t d = diff < 0 ? -diff : diff, s = diff < 0 ? -1 : 1;
    const std::int64_t q = d / steps, r = d % steps;
    std::int64_t v = a0, e = e0;
    // Produces steps + 1 values, i from 0 to steps. With e0 between 1 and steps, exactly r carries
    // happen over the steps updates, so the last value is exactly a1.
    for (std::int64_t i = 0; i <= steps; ++i) {
        put(i, std::int32_t(v));
        v += s * q;
        e -= r;
        if (e <= 0) {
            v += s;
            e += steps;
        }
    }
}

// A 64-bit copy of a canvas vertex, with the three channels in an array so a pass can pick one by
// number.
struct Vertex {
    std::int64_t x, y, z, c[3];
};

// c1, c2 and c3 become c[0], c[1] and c[2], the numbers the channel lists use.
Vertex From(const TCanvasVertex& v)
{
    return {v.x, v.y, v.z, {v.c1, v.c2, v.c3}};
}

// Linear interpolation from fa toward fb at t of span, with the product taken in 128 bits.
// Division truncates toward zero, so the result rounds toward fa. Example: Mix(10, 0, 1, 3) = 10 +
// (-10 / 3) = 7.
std::int64_t Mix(std::int64_t fa, std::int64_t fb, std::int64_t t, std::int64_t span)
{
    return fa + std::int64_t(__int128(fb - fa) * t / span);
}

// Cuts segment a–b at x = at (byY false) or y = at (byY true), interpolating the other coordinate,
// the depth and all three channels from a. span must not be zero.
Vertex At(const Vertex& a, const Vertex& b, bool byY, std::int64_t at)
{
    Vertex out = a;
    const std::int64_t from = byY ? a.y : a.x, to = byY ? b.y : b.x;
    const std::int64_t t = at - from, span = to - from;
    if (byY) {
        out.x = Mix(a.x, b.x, t, span);
        out.y = at;
    } else {
        out.y = Mix(a.y, b.y, t, span);
        out.x = at;
    }
    out.z = Mix(a.z, b.z, t, span);
    for (int k = 0; k < 3; ++k) out.c[k] = Mix(a.c[k], b.c[k], t, span);
    return out;
}

// Left ([0]) and right ([1]) ends of one triangle row: column, depth and every channel. Edge
// writes them and the row fill reads them back.
struct RefSpan {
    std::int64_t x[2], z[2], c[3][2];
};

// Draws each primitive into the expected planes as soon as it is given. spans holds one RefSpan
// per canvas row, indexed by absolute row and reused by every triangle.
class Reference {
public:
    Reference(Planes& planes, const Clip& clip, const std::vector<int>& channels)
        : p(planes), clip(clip), channels(channels), spans(std::size_t(planes.h))
    {
    }

    // Drawn only inside the clip, with depth in kNear..kFar and not behind the stored depth; equal
    // depth draws. Only the channel values are written, the depth plane stays as it was, and each
    // value is cut to 16 bits, so a c2 of 0x12000 stores 0x2000.
    void Point(const TCanvasVertex& tv)
    {
        const Vertex v = From(tv);
        if (v.x < clip.left || v.x > clip.right || v.y < clip.top || v.y > clip.bottom) return;
        if (v.z < kNear || v.z > kFar || Depth(v.x, v.y) < v.z) return;
        for (int n : channels) Value(n, v.x, v.y) = std::uint16_t(v.c[n]);
    }

    // Culled when the nearer end's depth is outside kNear..kFar or the bounding box misses the
    // clip; otherwise clipped to the columns, then to the rows, before it is walked.
    void Line(const TCanvasVertex& ta, const TCanvasVertex& tb, bool smooth)
    {
        Vertex a = From(ta), b = From(tb);
        if (std::min(a.z, b.z) < kNear || std::min(a.z, b.z) > kFar) return;
        if (std::max(a.x, b.x) < clip.left || std::min(a.x, b.x) > clip.right) return;
        if (std::max(a.y, b.y) < clip.top || std::min(a.y, b.y) > clip.bottom) return;
        // A flat line gives both ends (a + b) >> 1 in every drawn channel, e.g. 3 and 6 give 4.
        if (!smooth)
            for (int n : channels) a.c[n] = b.c[n] = (a.c[n] + b.c[n]) >> 1;
        // Ordered left to right for the column cuts; afterwards both ends lie within the columns.
        if (b.x < a.x) std::swap(a, b);
        if (a.x < clip.left) a = At(a, b, false, clip.left);
        if (b.x > clip.right) b = At(a, b, false, clip.right);
        // Then ordered top to bottom. The column cut can leave the line wholly above or below the
        // rows, hence the second rejection.
        if (b.y < a.y) std::swap(a, b);
        if (b.y < clip.top || a.y > clip.bottom) return;
        if (a.y < clip.top) a = At(a, b, true, clip.top);
        if (b.y > clip.bottom) b = At(a, b, true, clip.bottom);
        // The longer axis sets the step count, so each step moves one pixel along it. x can fall
        // as y rises, hence the absolute value. e0 starts the error half way, e.g. 3 for 5 steps.
        const std::int64_t dx = std::abs(b.x - a.x), dy = b.y - a.y, steps = std::max(dx, dy);
        const std::int64_t e0 = (steps + 1) >> 1;
        // Each channel is its own pass, walking x, y and depth again and repeating the depth test.
        // Equal depths pass, so pixels written by one pass are drawn again by the next.
        for (int n : channels) {
            std::vector<std::int64_t> xs, ys, zs, vs;
            Walk(std::int32_t(a.x), std::int32_t(b.x), steps, e0,
                 [&](auto, std::int32_t v) { xs.push_back(v); });
            // y is walked as an offset from a.y, 0 to dy, which the ordering keeps non-negative.
            Walk(0, std::int32_t(dy), steps, e0, [&](auto, std::int32_t v) { ys.push_back(v); });
            Walk(std::int32_t(a.z), std::int32_t(b.z), steps, e0,
                 [&](auto, std::int32_t v) { zs.push_back(v); });
            // A flat line walks a constant, since both ends already hold the mean.
            Walk(std::int32_t(a.c[n]), std::int32_t(smooth ? b.c[n] : a.c[n]), steps, e0,
                 [&](auto, std::int32_t v) { vs.push_back(v); });
            for (std::size_t i = 0; i < xs.size(); ++i) Put(n, xs[i], a.y + ys[i], zs[i], vs[i]);
        }
    }

    // Culled when the nearest vertex's depth is outside kNear..kFar or the rows miss the clip. The
    // rest clips to the columns and traces the outline L1 L2 M R2 R1, whose edges fill RefSpan
    // ends row by row.
    void Triangle(const TCanvasVertex& ta, const TCanvasVertex& tb, const TCanvasVertex& tc, bool smooth)
    {
        std::vector<Vertex> v = {From(ta), From(tb), From(tc)};
        const std::int64_t minZ = std::min({v[0].z, v[1].z, v[2].z});
        if (minZ < kNear || minZ > kFar) return;
        if (std::max({v[0].y, v[1].y, v[2].y}) < clip.top || std::min({v[0].y, v[1].y, v[2].y}) > clip.bottom)
            return;
        // Stable, so vertices of equal x keep their given order; L, M and R are then leftmost,
        // middle and rightmost.
        std::stable_sort(v.begin(), v.end(), [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
        const Vertex L = v[0], R = v[2];
        Vertex M = v[1];
        if (R.x < clip.left || L.x > clip.right) return;
        Vertex l = L, r = R;
        if (!smooth)
            for (int n : channels) {
                // A flat triangle gives every vertex the mean of its three values, truncated
                // toward zero: 1, 2 and 4 give 2.
                const std::int64_t mean = (L.c[n] + M.c[n] + R.c[n]) / 3;
                l.c[n] = M.c[n] = r.c[n] = mean;
            }
        const Vertex ul = l, um = M, ur = r;  // unclipped, with the flat values
        Vertex l1 = l, l2 = l, r1 = r, r2 = r, m = M;
        // Left column cut: l1 goes on the long edge L–R and l2 on the short edge that crosses the
        // column. That edge is M–R when M is also left of the clip, and then M moves to the cut.
        if (l.x < clip.left) {
            l1 = At(ul, ur, false, clip.left);
            if (m.x < clip.left) {
                l2 = At(um, ur, false, clip.left);
                m = l2;
            } else {
                l2 = At(ul, um, false, clip.left);
            }
        }
        // Right column cut, likewise: r1 goes on the long edge. r2 goes on the edge from l2 to the
        // moved middle when the middle is past the clip, else on M–R.
        if (r.x > clip.right) {
            r1 = At(ul, ur, false, clip.right);
            if (m.x > clip.right) {
                r2 = At(l2, m, false, clip.right);
                m = r2;
            } else {
                r2 = At(m, ur, false, clip.right);
            }
        }
        // Rows of the clipped outline, then those rows within the clip; if none remain, nothing is
        // drawn.
        const std::int64_t top = std::min({l1.y, l2.y, m.y, r2.y, r1.y});
        const std::int64_t bottom = std::max({l1.y, l2.y, m.y, r2.y, r1.y});
        if (bottom < clip.top || top > clip.bottom) return;
        const std::int64_t first = std::max<std::int64_t>(top, clip.top);
        const std::int64_t last = std::min<std::int64_t>(bottom, clip.bottom);
        // The winding of the clipped outline (o: the middle vertex on or below the long edge):
        // its extreme rows and clip columns first, else the unclipped vertices.
        bool o;
        // In the unclipped test the products are taken in 128 bits, and a middle vertex exactly on
        // the long edge counts as below it.
        if (m.y == bottom || l1.y < l2.y || r1.y < r2.y)
            o = true;
        else if (m.y == top || l2.y < l1.y || r2.y < r1.y)
            o = false;
        else
            o = __int128(M.y - L.y) * (R.x - L.x) >= __int128(R.y - L.y) * (M.x - L.x);
        // Level: the long edge's cut points share one row, and the middle and both short-edge cuts
        // share another. The column edges are then kept even where they have no height.
        const bool level = l1.y == r1.y && m.y == l2.y && l2.y == r2.y;
        // One outline edge from p to q and the end it sets: 0 left, 1 right.
        struct Walked {
            Vertex p, q;
            int side;
        };
        // The clip columns give the left and the right ends, or (columnsWind) like the other
        // edges the end the winding gives them, going round L1 L2 M R2 R1.
        const auto outline = [&](bool columnsWind) {
            std::vector<Walked> edges;
            // Column edges of no height are left out unless the outline is level.
            if (l1.y != l2.y || level) edges.push_back({l1, l2, columnsWind ? (l1.y < l2.y) != o : 0});
            if (r1.y != r2.y || level) edges.push_back({r1, r2, columnsWind ? (r2.y < r1.y) != o : 1});
            // The long edge runs R1 to L1 and the short ones L2 to M and M to R2, going round the
            // outline. An edge's direction, down or up, weighed against o, picks its end, and
            // edges of no height are left out.
            for (const auto& [p0, q] : {std::pair{r1, l1}, std::pair{l2, m}, std::pair{m, r2}})
                if (p0.y != q.y) edges.push_back({p0, q, (p0.y < q.y) != o});
            return edges;
        };
        std::vector<Walked> edges = outline(false);
        // Should a row get no end of one kind, the clip columns (those of some height, when
        // they agree) say the winding, and every edge takes the end it gives.
        std::vector<int> ends(std::size_t(last - first + 1), 0);
        for (const Walked& e : edges)
            for (std::int64_t y = std::max(first, std::min(e.p.y, e.q.y));
                 y <= std::min(last, std::max(e.p.y, e.q.y)); ++y)
                ends[std::size_t(y - first)] |= 1 << e.side;
        if (std::count(ends.begin(), ends.end(), 3) != std::ptrdiff_t(ends.size())) {
            // The left column decides when it has height and the right one has none or runs the
            // same way. The right decides alone only when the left has no height; otherwise o
            // stays as computed.
            const bool leftSays = l1.y != l2.y, rightSays = r1.y != r2.y;
            if (leftSays && (!rightSays || (l1.y < l2.y) == (r1.y < r2.y)))
                o = l1.y < l2.y;
            else if (!leftSays && rightSays)
                o = r1.y < r2.y;
            edges = outline(true);
        }
        // Fills the ends of the rows each edge covers within first..last. Where two edges give a
        // row the same end, the later one overwrites it.
        for (const Walked& e : edges) Edge(e.p, e.q, e.side, first, last);
        for (int n : channels)
            for (std::int64_t y = first; y <= last; ++y) {
                const RefSpan& s = spans[std::size_t(y)];
                // A row runs left to right over steps + 1 pixels; a row whose right end lies left
                // of its left end draws nothing.
                const std::int64_t steps = s.x[1] - s.x[0];
                if (steps < 0) continue;
                const std::int64_t e0 = (steps + 1) >> 1;
                std::vector<std::int64_t> zs, vs;
                Walk(std::int32_t(s.z[0]), std::int32_t(s.z[1]), steps, e0,
                     [&](auto, std::int32_t v) { zs.push_back(v); });
                Walk(std::int32_t(s.c[n][0]), std::int32_t(smooth ? s.c[n][1] : s.c[n][0]), steps, e0,
                     [&](auto, std::int32_t v) { vs.push_back(v); });
                for (std::int64_t i = 0; i <= steps; ++i) Put(n, s.x[0] + i, y, zs[i], vs[i]);
            }
    }

private:
    // Row-major, as Planes lays the planes out; the callers have already clipped x and y.
    std::int32_t& Depth(std::int64_t x, std::int64_t y) { return p.depth[std::size_t(y * p.w + x)]; }
    std::uint16_t& Value(int n, std::int64_t x, std::int64_t y)
    {
        return p.channel[n][std::size_t(y * p.w + x)];
    }
    // Keeps the pixel when the new depth is not greater than the stored one, then writes the depth
    // and the value cut to 16 bits.
    void Put(int n, std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t value)
    {
        if (z > Depth(x, y)) return;
        Depth(x, y) = std::int32_t(z);
        Value(n, x, y) = std::uint16_t(value);
    }
    // Orders the edge top to bottom and cuts it to rows first..last with At. It then walks x,
    // depth and each drawn channel down the edge, one value per row, into the given end of spans;
    // an edge within one row writes only its top vertex.
    void Edge(Vertex p0, Vertex q, int side, std::int64_t first, std::int64_t last)
    {
        if (p0.y > q.y) std::swap(p0, q);
        if (q.y < first || p0.y > last) return;
        if (p0.y < first) p0 = At(p0, q, true, first);
        if (q.y > last) q = At(p0, q, true, last);
        const std::int64_t steps = q.y - p0.y, e0 = (steps + 1) >> 1;
        RefSpan* rows = &spans[std::size_t(p0.y)];
        Walk(std::int32_t(p0.x), std::int32_t(q.x), steps, e0,
             [&](std::int64_t i, std::int32_t v) { rows[i].x[side] = v; });
        Walk(std::int32_t(p0.z), std::int32_t(q.z), steps, e0,
             [&](std::int64_t i, std::int32_t v) { rows[i].z[side] = v; });
        for (int n : channels)
            Walk(std::int32_t(p0.c[n]), std::int32_t(q.c[n]), steps, e0,
                 [&](std::int64_t i, std::int32_t v) { rows[i].c[n][side] = v; });
    }

    // The expected planes, held by reference, so they must outlive the reference.
    Planes& p;
    Clip clip;
    std::vector<int> channels;
    std::vector<RefSpan> spans;
};

// ---- the canvas's rasteriser over the same planes -------------------------------------

canvas_raster::Target TargetOver(Planes& p, const Clip& clip, const std::vector<int>& channels,
                                 std::vector<TCanvasSpan>& spans)
{
    canvas_raster::Target t;
    t.depth = p.depth.data();
    t.depthStride = std::ptrdiff_t(p.w) * 4;
    t.channels.count = int(channels.size());
    for (std::size_t k = 0; k < channels.size(); ++k) {
        t.channels.row[k] = p.channel[channels[k]].data();
        t.channels.stride[k] = std::ptrdiff_t(p.w) * 2;
        t.channels.pairOffset[k] = kSpanChannelOffset[channels[k]];
    }
    spans.assign(std::size_t(p.h), TCanvasSpan{});
    t.spans = spans.data();
    t.left = clip.left;
    t.top = clip.top;
    t.right = clip.right;
    t.bottom = clip.bottom;
    return t;
}

// A point uses v[0], a line v[0] and v[1], and a triangle all three.
struct Primitive {
    int kind;  // 0 point, 1 line, 2 triangle
    bool smooth;
    TCanvasVertex v[3];
};

// `kinds` limits the scene to points (0), lines (1) or triangles (2); -1 mixes them.
std::vector<Primitive> RandomScene(unsigned seed, int w, int h, int count, int kinds)
{
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Primitive> scene;
    for (int i = 0; i < count; ++i) {
        Primitive p{};
        // The roll is drawn even when kinds fixes the kind, so the numbers drawn for the other
        // fields do not depend on kinds.
        const int roll = uniform(0, 9);
        p.kind = kinds >= 0 ? kinds : roll < 2 ? 0 : roll < 4 ? 1 : 2;
        p.smooth = uniform(0, 1) == 1;
        // Mostly small primitives around the canvas, some huge, some with equal coordinates.
        const int reach = uniform(0, 5) == 0 ? 4 * w : uniform(3, 25);
        // Centres reach 10 pixels past every side, so some primitives start off the canvas.
        const int cx = uniform(-10, w + 10), cy = uniform(-10, h + 10);
        for (auto& v : p.v) {
            // One coordinate in eight equals the centre's, giving vertical and horizontal edges
            // and coincident vertices.
            v.x = uniform(0, 7) == 0 ? cx : cx + uniform(-reach, reach);
            v.y = uniform(0, 7) == 0 ? cy : cy + uniform(-reach, reach);
            // One depth in 31 is 0, below kNear, and culls its primitive whenever it is the
            // nearest.
            v.z = uniform(0, 30) == 0 ? 0 : uniform(1, 5000);
            v.c1 = uniform(0, 0x8000);
            // c2 goes below 0 and above 0xFFFF, so the cut to 16 bits is exercised.
            v.c2 = uniform(-5, 0x12000);
            // One c3 in ten is 0xFFFF, the value the clip area starts with.
            v.c3 = uniform(0, 9) == 0 ? 0xFFFF : uniform(0, 0x8000);
        }
        if (uniform(0, 9) == 0) p.v[1].z = p.v[2].z = p.v[0].z;  // equal depths: later wins
        scene.push_back(p);
    }
    return scene;
}

/// The scene drawn by the plain rasteriser into `expected` and by one batch into `actual`.
void DrawBothWays(const std::vector<Primitive>& scene, const Clip& clip, const std::vector<int>& channels,
                  Planes& expected, Planes& actual)
{
    Reference reference(expected, clip, channels);
    std::vector<TCanvasSpan> spans;
    const canvas_raster::Target target = TargetOver(actual, clip, channels, spans);
    canvas_raster::Batch batch;
    for (const Primitive& p : scene) {
        if (p.kind == 0) {
            reference.Point(p.v[0]);
            batch.AddPoint(target, p.v[0]);
        } else if (p.kind == 1) {
            reference.Line(p.v[0], p.v[1], p.smooth);
            batch.AddLine(target, p.v[0], p.v[1], p.smooth);
        } else {
            reference.Triangle(p.v[0], p.v[1], p.v[2], p.smooth);
            batch.AddTriangle(target, p.v[0], p.v[1], p.v[2], p.smooth);
        }
    }
    // The batch draws nothing until this call; by then the reference has drawn the whole scene in
    // the same order.
    batch.Draw(target);
}

}  // namespace

// Seven rounds for each of four channel sets, seeds 2 to 29. After the planes compare equal, the
// margin must still hold sentinels. Mixed scenes must also change the depth of more than (55 - 3)
// * (47 - 2) / 2 = 1170 clip pixels.
TEST(CanvasCoverage, BandedFusedDrawingMatchesThePlainRasteriser)
{
    const int w = 61, h = 53;
    const Clip clip{3, 2, 55, 47};
    // One channel; a pair skipping channel 1; all three; and channel 1 alone, which leaves channel
    // 0 at its cleared value.
    const std::vector<std::vector<int>> channelSets = {{0}, {0, 2}, {0, 1, 2}, {1}};
    unsigned seed = 1;
    // Mixed scenes, and sparse scenes of one kind where few pixels are drawn over.
    const struct {
        int kinds, count;
    } rounds[] = {{-1, 300}, {-1, 300}, {-1, 300}, {1, 40}, {1, 40}, {2, 25}, {2, 25}};
    for (const auto& channels : channelSets)
        for (const auto& round : rounds) {
            ++seed;
            const auto scene = RandomScene(seed, w, h, round.count, round.kinds);
            Planes expected(w, h, clip), actual(w, h, clip);
            DrawBothWays(scene, clip, channels, expected, actual);
            // The whole planes are compared, margins included.
            ASSERT_EQ(actual.depth, expected.depth) << "seed " << seed;
            for (int n = 0; n < 3; ++n) ASSERT_EQ(actual.channel[n], expected.channel[n]) << "seed " << seed;
            // Outside the clip rectangle the sentinels are still there.
            int touched = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inside =
                        x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                    const std::size_t i = std::size_t(y) * w + x;
                    if (!inside) {
                        ASSERT_EQ(actual.depth[i], kSentinelDepth) << x << "," << y;
                        for (int n = 0; n < 3; ++n)
                            ASSERT_EQ(actual.channel[n][i], kSentinelValue) << x << "," << y;
                    } else {
                        touched += actual.depth[i] != kFar;
                    }
                }
            if (round.kinds < 0) {
                EXPECT_GT(touched, (clip.right - clip.left) * (clip.bottom - clip.top) / 2)
                    << "the scene covers the canvas";
            }
        }
}

// Slivers past both side clips, drawn one after another, among them some whose middle vertex
// ends on the bottom row of the clipped outline while the left clip column says the outline
// winds the other way: there the clip columns decide the winding.
TEST(CanvasCoverage, SliversPastBothSidesMatchThePlainRasteriser)
{
    // Six fixed triangles come first, then random slivers until there are 3000, each kept only
    // when its columns run past both clip.left and clip.right. The scene is drawn on fresh planes
    // once with one thread and once with eight.
    const int w = 61, h = 53;
    const Clip clip{3, 2, 55, 47};
    const std::vector<int> channels = {0, 1, 2};
    std::mt19937 rng(61);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Rounds a position to whole pixels and gives it a drawable depth of 1..5000 and random
    // channels.
    auto vertex = [&](double x, double y) {
        return TCanvasVertex{int(std::lround(x)), int(std::lround(y)), integer(1, 5000),
                             integer(0, 0x8000),  integer(0, 0x8000),  integer(0, 0x8000)};
    };
    std::vector<Primitive> scene;
    for (const auto& [ax, ay, bx, by, cx, cy] : {std::array{-160, 10, 219, 27, 53, 19},
                                                 {240, 60, 54, 19, -173, -30},
                                                 {102, 84, -344, -202, 58, 55},
                                                 {190, 97, -598, -204, 865, 356},
                                                 {-850, -4, 1564, 52, 48, 16},
                                                 {50, 22, 75, 26, -57, 6}})
        scene.push_back({2, integer(0, 1) == 1, {vertex(ax, ay), vertex(bx, by), vertex(cx, cy)}});
    while (scene.size() < 3000) {
        // A line through a point near the clip rectangle, out to 16..2048 pixels, and a third
        // vertex within a pixel and a half of it.
        const double px = uniform(0, w), py = uniform(0, h), angle = uniform(0, 3.14159);
        const double dx = std::cos(angle), dy = std::sin(angle), far = std::ldexp(1.0, integer(4, 11));
        // t0 and t1 put the ends on either side of the point. t2 and off put the third vertex
        // between them, up to 1.5 pixels across the line.
        const double t0 = -uniform(0, far), t1 = uniform(0, far), t2 = uniform(t0, t1),
                     off = uniform(-1.5, 1.5);
        Primitive p{2,
                    integer(0, 1) == 1,
                    {vertex(px + t0 * dx, py + t0 * dy), vertex(px + t1 * dx, py + t1 * dy),
                     vertex(px + t2 * dx - off * dy, py + t2 * dy + off * dx)}};
        // Shuffled so the long edge's ends come in every order.
        std::shuffle(std::begin(p.v), std::end(p.v), rng);
        const int minX = std::min({p.v[0].x, p.v[1].x, p.v[2].x}),
                  maxX = std::max({p.v[0].x, p.v[1].x, p.v[2].x});
        if (minX < clip.left && maxX > clip.right) scene.push_back(p);
    }
    // Bands of 16 rows: most slivers cross from one band into the next.
    for (const int threads : {1, 8}) {
        // Held for the whole pass, so the drawing below runs under the thread count it sets.
        platform::ScopedRowDriverThreads driver(threads);
        Planes expected(w, h, clip), actual(w, h, clip);
        DrawBothWays(scene, clip, channels, expected, actual);
        ASSERT_EQ(actual.depth, expected.depth) << threads << " threads";
        for (int n = 0; n < 3; ++n)
            ASSERT_EQ(actual.channel[n], expected.channel[n]) << threads << " threads";
    }
}

// Canvas size, thread count to draw with, primitives per scene, and the clip.
struct LargeCanvas {
    int w, h, threads, count;
    Clip clip;
};

class CanvasBands : public ::testing::TestWithParam<LargeCanvas> {};

TEST_P(CanvasBands, LargeCanvasesOfManyBandsMatchThePlainRasteriser)
{
    const LargeCanvas& c = GetParam();
    platform::ScopedRowDriverThreads threads(c.threads);
    const std::vector<int> channels = {0, 1, 2};
    // Seeds 901 + w to 903 + w, one per kind: mixed, lines only, triangles only.
    unsigned seed = unsigned(900 + c.w);
    for (int kinds : {-1, 1, 2}) {
        const auto scene = RandomScene(++seed, c.w, c.h, c.count, kinds);
        Planes expected(c.w, c.h, c.clip), actual(c.w, c.h, c.clip);
        DrawBothWays(scene, c.clip, channels, expected, actual);
        ASSERT_EQ(actual.depth, expected.depth) << "seed " << seed;
        for (int n = 0; n < 3; ++n) ASSERT_EQ(actual.channel[n], expected.channel[n]) << "seed " << seed;
    }
}

// Bands of 16 rows: long edges and lines enter most bands part-way through their ramps, and
// the canvas's last band ends anywhere.
INSTANTIATE_TEST_SUITE_P(Sizes, CanvasBands,
                         ::testing::Values(LargeCanvas{517, 389, 8, 150, {1, 2, 510, 385}},
                                           LargeCanvas{131, 1031, 1, 150, {0, 0, 130, 1030}},
                                           LargeCanvas{1029, 67, 8, 150, {4, 3, 1020, 66}}),
                         [](const ::testing::TestParamInfo<LargeCanvas>& info) {
                             // Names each case by width, height and threads, e.g.
                             // 517x389_threads8.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) +
                                    "_threads" + std::to_string(info.param.threads);
                         });

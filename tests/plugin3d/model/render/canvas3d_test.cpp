#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/exceptions.h"
#include "plugin3d/model/core/k_objects_list.h"
#include "plugin3d/model/render/canvas3d.h"
#include "plugin3d/model/render/canvas_tables.h"
#include "plugin3d/model/render/intensity_transformer.h"

namespace {

// The canvas painted into 32-bit pixels.
std::vector<std::uint32_t> Paint(TKCanvas3D& canvas)
{
    std::vector<std::uint32_t> pixels(std::size_t(canvas.Width()) * canvas.Height(), 0xEEEEEEEE);
    canvas.PaintTo({pixels.data(), canvas.Width(), canvas.Height(), 4, std::int64_t(canvas.Width()) * 4});
    return pixels;
}

std::int32_t Depth(TKCanvas3D& canvas, int x, int y)
{
    canvas.Flush();
    return canvas.DepthRow(y)[x];
}

int Value(TKCanvas3D& canvas, int n, int x, int y)
{
    canvas.Flush();
    return canvas.ChannelRow(n, y)[x];
}

using Canvas = TOwned<TKCanvas3D>;
using Curve = TOwned<TKCnv3DIITransformer>;

TCanvasVertex V(int x, int y, int z, int c1 = 0, int c2 = 0, int c3 = 0)
{
    return {x, y, z, c1, c2, c3};
}

}  // namespace

TEST(Canvas3D, StartsEmptyAndSizesItsPlanes)
{
    Canvas first(TKCanvas3D::New()), second(TKCanvas3D::New());
    const std::regex name(R"(TKCanvas3D #(\d+)/ PrID #\d+/ ThID #\d+/ Time #\d+)");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(first->Name(), a, name)) << first->Name();
    ASSERT_TRUE(std::regex_match(second->Name(), b, name)) << second->Name();
    EXPECT_EQ(std::stoll(b[1]), std::stoll(a[1]) + 1) << "n counts the canvases made before";
    ASSERT_NE(CanvasesList(), nullptr);
    EXPECT_EQ(CanvasesList()->Name(), "Global List of KCanvas3D");
    EXPECT_GE(CanvasesList()->IndexOf(first.get()), 0);
    TKCanvas3D* gone = second.get();
    second.reset();
    EXPECT_EQ(CanvasesList()->IndexOf(gone), -1) << "a freed canvas leaves the list";

    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    EXPECT_TRUE(canvas.IsEmpty());
    canvas.DrawTriangle(V(0, 0, 5), V(9, 0, 5), V(0, 9, 5));  // ignored while empty
    canvas.Clear();
    canvas.SetSize(-5, 10);
    EXPECT_FALSE(canvas.IsEmpty());
    EXPECT_EQ(canvas.Width(), 0);
    EXPECT_EQ(canvas.Height(), 10);
    EXPECT_TRUE(canvas.GetChannelEnabled(1)) << "a sized canvas has at least channel 1";
    EXPECT_FALSE(canvas.GetChannelEnabled(2));
    EXPECT_FALSE(canvas.GetChannelEnabled(0));
    EXPECT_FALSE(canvas.GetChannelEnabled(4));
    EXPECT_NE(canvas.GetChannelTable(1), nullptr);
    EXPECT_EQ(canvas.GetChannelTable(2), nullptr);

    // Planes keep their pixels across a resize in either stride direction.
    canvas.SetSize(6, 4);
    EXPECT_EQ(Depth(canvas, 5, 3), TKCanvas3D::kFarDepth);
    EXPECT_EQ(Value(canvas, 1, 5, 3), 0xFFFF);
    canvas.DrawPoint(V(5, 3, 0x10000000, 77));
    canvas.SetSize(40, 5);
    EXPECT_EQ(Value(canvas, 1, 5, 3), 77);
    EXPECT_EQ(Value(canvas, 1, 39, 4), 0xFFFF);
    canvas.SetSize(6, 4);
    EXPECT_EQ(Value(canvas, 1, 5, 3), 77);
}

// A channel's default table holds canvas_tables::DefaultLevel of every channel value, with the
// background the canvas has when the table is made.
TEST(Canvas3D, DefaultTablesHoldTheDefaultLevelOfEveryValue)
{
    for (const std::int32_t background : {0, 0x123456, -1}) {
        SCOPED_TRACE(background);
        Canvas owned(TKCanvas3D::New());
        owned->SetBackgroundValue(background);
        owned->SetSize(3, 2);
        owned->SetChannelEnabled(3, true);
        for (const int n : {1, 3}) {
            const std::int32_t* table = owned->GetChannelTable(n);
            ASSERT_NE(table, nullptr);
            int wrong = 0;
            for (std::int32_t v = 0; v < canvas_tables::kTableEntries; ++v)
                if (table[v] != canvas_tables::DefaultLevel(v, background) && ++wrong <= 3)
                    ADD_FAILURE() << "channel " << n << ", value " << v << ": " << table[v];
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The first size, even 0 x 0, gives the canvas its planes, so that channels can be switched
// on before a picture size is known. A canvas whose owner builds its tables itself (a loaded
// viewer) gets none from sizes and switches until it builds one; after that, as any canvas.
TEST(Canvas3D, AZeroSizeMakesThePlanesAndDeferredTablesWaitForTheirBuilder)
{
    Canvas plain(TKCanvas3D::New());
    plain->SetSize(0, 0);
    EXPECT_FALSE(plain->IsEmpty());
    plain->SetChannelEnabled(2, true);
    EXPECT_TRUE(plain->GetChannelEnabled(2));
    EXPECT_NE(plain->GetChannelTable(1), nullptr);
    EXPECT_NE(plain->GetChannelTable(2), nullptr);

    Canvas deferred(TKCanvas3D::New());
    deferred->DeferTables();
    deferred->SetSize(0, 0);
    deferred->SetChannelEnabled(2, true);
    deferred->SetSize(8, 6);
    EXPECT_TRUE(deferred->GetChannelEnabled(1));
    EXPECT_TRUE(deferred->GetChannelEnabled(2));
    EXPECT_EQ(deferred->GetChannelTable(1), nullptr);
    EXPECT_EQ(deferred->GetChannelTable(2), nullptr);
    // What the builder makes is the table any canvas gets from the same curves.
    Curve curve(TKCnv3DIITransformer::New());
    curve->AddPoint(0, 0);
    curve->AddPoint(0x8000, 0xFFFF);
    const TColorBitMap map = canvas_tables::ColorBitMapOf(1);  // palette indices
    for (TKCanvas3D* c : {plain.get(), deferred.get()})
        for (const int n : {1, 2}) c->BuildChannelTable(n, curve.get(), nullptr, nullptr, map);
    for (const int n : {1, 2}) {
        ASSERT_NE(deferred->GetChannelTable(n), nullptr);
        EXPECT_TRUE(std::equal(deferred->GetChannelTable(n),
                               deferred->GetChannelTable(n) + canvas_tables::kTableEntries,
                               plain->GetChannelTable(n)));
    }
    deferred->SetChannelEnabled(3, true);
    EXPECT_NE(deferred->GetChannelTable(3), nullptr) << "once built, switches make default tables again";
}

TEST(Canvas3D, SizesThatCannotBeHadLeaveTheCanvasEmpty)
{
    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    canvas.SetSize(8, 8);
    EXPECT_THROW(canvas.SetSize(0x7FFFFFFF, 0x7FFFFFFF), EOutOfMemory);
    EXPECT_TRUE(canvas.IsEmpty());
    EXPECT_EQ(canvas.Width(), 0);
    canvas.DrawTriangle(V(0, 0, 5), V(9, 0, 5), V(0, 9, 5));
    EXPECT_THROW(canvas.SetSize(0x40000000, 0x40000000), EOutOfMemory);
    canvas.SetSize(8, 8);
    EXPECT_FALSE(canvas.IsEmpty());
    EXPECT_EQ(Depth(canvas, 7, 7), TKCanvas3D::kFarDepth);
}

TEST(Canvas3D, DepthDecidesWhatIsDrawn)
{
    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    canvas.SetSize(16, 16);
    // One vertex nearer than the near depth drops the whole triangle.
    canvas.DrawTriangle(V(0, 0, 0, 100), V(15, 0, 50, 100), V(0, 15, 50, 100));
    EXPECT_EQ(Depth(canvas, 1, 1), TKCanvas3D::kFarDepth);
    // Equal depth: the later triangle covers the earlier; a point at that depth is drawn
    // but leaves the depth alone, a point behind it is not drawn.
    canvas.DrawTriangle(V(0, 0, 50, 100), V(15, 0, 50, 100), V(0, 15, 50, 100));
    canvas.DrawTriangle(V(0, 0, 50, 200), V(15, 0, 50, 200), V(0, 15, 50, 200));
    EXPECT_EQ(Value(canvas, 1, 2, 2), 200);
    canvas.DrawPoint(V(2, 2, 50, 300));
    canvas.DrawPoint(V(3, 3, 51, 400));
    EXPECT_EQ(Value(canvas, 1, 2, 2), 300);
    EXPECT_EQ(Depth(canvas, 2, 2), 50);
    EXPECT_EQ(Value(canvas, 1, 3, 3), 200);
    // A line at equal depth covers too; flat lines take the mean of their ends.
    canvas.DrawLine(V(0, 5, 50, 1000), V(5, 5, 50, 2001));
    EXPECT_EQ(Value(canvas, 1, 0, 5), 1500);
    EXPECT_EQ(Value(canvas, 1, 5, 5), 1500);
    canvas.SetSmooth(true);
    canvas.DrawLine(V(0, 6, 50, 1000), V(5, 6, 50, 2000));
    EXPECT_EQ(Value(canvas, 1, 0, 6), 1000);
    EXPECT_EQ(Value(canvas, 1, 5, 6), 2000);
    canvas.Clear();
    EXPECT_EQ(Depth(canvas, 2, 2), TKCanvas3D::kFarDepth);
    EXPECT_EQ(Value(canvas, 1, 2, 2), 0xFFFF);
}

TEST(Canvas3D, ChannelsAndTablesMakeThePixels)
{
    const TColorBitMap map = canvas_tables::ColorBitMapOf(5);
    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    canvas.SetSize(4, 2);
    canvas.SetBackgroundColor(0x1200, 0x3400, 0x5600, map);
    EXPECT_EQ(canvas.BackgroundValue(), 0x123456);
    EXPECT_EQ(canvas.GetChannelTable(1)[0xFFFF], 0x123456) << "the background goes into the tables";
    EXPECT_EQ(canvas.GetChannelTable(1)[0x8000], 0x7F) << "default levels";
    EXPECT_EQ(Paint(canvas), std::vector<std::uint32_t>(8, 0x123456));

    // Red from channel 1 through the default curve, blue from channel 2 through one point.
    Curve standard(TKCnv3DIITransformer::New()), single(TKCnv3DIITransformer::New());
    standard->AddPoint(0, 0);
    standard->AddPoint(0x8000, 0xFFFF);
    single->AddPoint(0x300, 0x4000);
    canvas.BuildChannelTable(1, standard.get(), nullptr, nullptr, map);
    EXPECT_EQ(canvas.GetChannelTable(1)[0x4000], 0x800000);
    EXPECT_EQ(canvas.GetChannelTable(1)[0x8000], 0xFF0000);
    EXPECT_EQ(canvas.GetChannelTable(1)[0x9000], 0);
    canvas.DrawPoint(V(1, 0, 10, 0x4000, 0x8000));
    EXPECT_EQ(Paint(canvas)[1], 0x800000u);

    // A fresh channel is 0 everywhere: it shows its entry 0 until the next clear.
    canvas.SetChannelEnabled(2, true);
    EXPECT_TRUE(canvas.GetChannelEnabled(2));
    canvas.BuildChannelTable(2, nullptr, nullptr, single.get(), map);
    EXPECT_EQ(canvas.GetChannelTable(2)[0], 0x40);
    EXPECT_EQ(canvas.GetChannelTable(2)[0x8000], 0x40);
    auto pixels = Paint(canvas);
    EXPECT_EQ(pixels[0], 0x123456u | 0x40u);
    EXPECT_EQ(pixels[1], 0x800000u | 0x40u);
    canvas.Clear();
    canvas.DrawPoint(V(1, 0, 10, 0x4000, 0x8000));
    pixels = Paint(canvas);
    EXPECT_EQ(pixels[0], 0x123456u);
    EXPECT_EQ(pixels[1], 0x800040u);

    // Tables from a function; switching a channel off drops plane and table.
    int offset = 5;
    canvas.FillChannelTable(
        2, [](void* context, std::int32_t i) { return *static_cast<int*>(context) + i; }, &offset);
    EXPECT_EQ(canvas.GetChannelTable(2)[7], 12);
    canvas.FillChannelTable(2, nullptr, nullptr);
    EXPECT_EQ(canvas.GetChannelTable(2)[0x8000], 0x7F);
    canvas.SetChannelEnabled(2, false);
    EXPECT_FALSE(canvas.GetChannelEnabled(2));
    EXPECT_EQ(canvas.GetChannelTable(2), nullptr);
    EXPECT_EQ(Paint(canvas)[1], 0x800000u);
}

TEST(Canvas3D, EachCanvasGetsTheTableItsOwnCurvesMapAndBackgroundGive)
{
    // Canvases built one after the other from the same or nearly the same inputs: each table
    // equals the one its inputs give, built alone.
    Curve standard(TKCnv3DIITransformer::New()), bent(TKCnv3DIITransformer::New());
    standard->AddPoint(0, 0);
    standard->AddPoint(0x8000, 0xFFFF);
    bent->AddPoint(0, 0);
    bent->AddPoint(0x8000, 0xFFFE);
    struct Case {
        const char* what;
        int format;
        std::int32_t background;
        const TKCnv3DIITransformer* red;
        const TKCnv3DIITransformer* green;
    };
    const Case cases[] = {
        {"first", 5, 0x1200, standard.get(), nullptr},
        {"the same again", 5, 0x1200, standard.get(), nullptr},
        {"another background", 5, 0x1300, standard.get(), nullptr},
        {"another map", 4, 0x1300, standard.get(), nullptr},
        {"a curve one level off", 4, 0x1300, bent.get(), nullptr},
        {"the curve on another component", 4, 0x1300, nullptr, bent.get()},
        {"back to the first", 5, 0x1200, standard.get(), nullptr},
    };
    std::vector<Canvas> canvases;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TColorBitMap map = canvas_tables::ColorBitMapOf(c.format);
        canvases.emplace_back(TKCanvas3D::New());
        TKCanvas3D& canvas = *canvases.back();
        canvas.SetSize(2, 2);
        canvas.SetBackgroundColor(c.background, 0, 0, map);
        canvas.BuildChannelTable(1, c.red, c.green, nullptr, map);
        std::vector<std::int32_t> expected(canvas_tables::kTableEntries);
        canvas_tables::Curve curves[2];
        std::vector<std::int32_t> pairs[2];
        const TKCnv3DIITransformer* given[2] = {c.red, c.green};
        for (int k = 0; k < 2; ++k)
            if (given[k]) {
                pairs[k] = given[k]->Pairs();
                curves[k] = {pairs[k].data(), int(pairs[k].size() / 2)};
            }
        canvas_tables::BuildChannelTable(expected.data(), c.red ? &curves[0] : nullptr,
                                         c.green ? &curves[1] : nullptr, nullptr, map,
                                         canvas.BackgroundValue());
        const std::int32_t* table = canvas.GetChannelTable(1);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), table));
    }
}

TEST(Canvas3D, PaintingWritesOnlyInsideTheTarget)
{
    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    canvas.SetSize(3, 2);
    canvas.SetBackgroundValue(0x0A0B0C0D);
    struct Case {
        const char* name;
        int width, height, bytesPerPixel;
        std::int64_t stride;
        std::vector<std::uint8_t> expected;  // the 24-byte block after painting
    };
    const std::uint8_t E = 0xEE;
    const std::vector<Case> cases = {
        {"three bytes a pixel, a spare byte after each row", 3, 2, 3, 12, {0x0D, 0x0C, 0x0B, 0x0D, 0x0C, 0x0B,
                                                                           0x0D, 0x0C, 0x0B, E,    E,    E,
                                                                           0x0D, 0x0C, 0x0B, 0x0D, 0x0C, 0x0B,
                                                                           0x0D, 0x0C, 0x0B, E,    E,    E}},
        {"a smaller target", 2, 1, 2, 8, {0x0D, 0x0C, 0x0D, 0x0C, E, E, E, E, E, E, E, E,
                                          E,    E,    E,    E,    E, E, E, E, E, E, E, E}},
        {"one byte a pixel", 4, 3, 1, 4, {0x0D, 0x0D, 0x0D, E, 0x0D, 0x0D, 0x0D, E, E, E, E, E,
                                          E,    E,    E,    E, E,    E,    E,    E, E, E, E, E}},
        {"rows closer than the pixels", 3, 2, 4, 8, std::vector<std::uint8_t>(24, E)},
        {"five bytes a pixel", 3, 2, 5, 12, std::vector<std::uint8_t>(24, E)},
        {"no bytes a pixel", 3, 2, 0, 12, std::vector<std::uint8_t>(24, E)},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block(24, E);
        canvas.PaintTo({block.data(), c.width, c.height, c.bytesPerPixel, c.stride});
        EXPECT_EQ(block, c.expected) << c.name;
    }
    canvas.PaintTo({nullptr, 3, 2, 4, 12});  // a null target: nothing happens
}

TEST(Canvas3D, ALineWithNoChannelWritesNothingNotEvenDepth)
{
    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    canvas.SetSize(4, 1);
    canvas.SetChannelEnabled(1, false);
    ASSERT_FALSE(canvas.GetChannelEnabled(1));
    canvas.DrawLine(V(0, 0, 7), V(3, 0, 7));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Depth(canvas, x, 0), TKCanvas3D::kFarDepth) << x;
    // With a channel the same line draws, depth and all.
    canvas.SetChannelEnabled(1, true);
    canvas.DrawLine(V(0, 0, 7, 100), V(3, 0, 7, 100));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Depth(canvas, x, 0), 7) << x;
}

// A sliver clipped at the left and at the right edge: its pixels are its own, whatever was
// drawn before it (behind it, so that what it covers shows its own value).
TEST(Canvas3D, ATriangleClippedAtBothSidesDrawsTheSamePixelsAfterAnyPrimitive)
{
    const auto sliver = [](TKCanvas3D& canvas) {
        canvas.DrawTriangle(V(1, 2, 5, 100), V(-2, 1, 5, 100), V(2, 3, 5, 100));
    };
    const auto covered = [](TKCanvas3D& canvas) {
        std::vector<std::pair<int, int>> pixels;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x)
                if (Value(canvas, 1, x, y) == 100) pixels.emplace_back(x, y);
        return pixels;
    };
    const std::function<void(TKCanvas3D&)> before[] = {
        [](TKCanvas3D&) {},
        [](TKCanvas3D& c) { c.DrawTriangle(V(-50, -50, 9, 7), V(60, -40, 9, 7), V(0, 80, 9, 7)); },
        [](TKCanvas3D& c) { c.DrawTriangle(V(0, 0, 9000, 7), V(1, 0, 9000, 7), V(1, 2, 9000, 7)); },
        [](TKCanvas3D& c) { c.DrawLine(V(-5, 0, 9, 7), V(6, 2, 9, 7)); },
    };
    std::vector<std::vector<std::pair<int, int>>> results;
    for (const auto& first : before) {
        Canvas owned(TKCanvas3D::New());
        TKCanvas3D& canvas = *owned;
        canvas.SetSize(2, 3);
        first(canvas);
        sliver(canvas);
        results.push_back(covered(canvas));
    }
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[1], results[0]) << "after a large triangle";
    EXPECT_EQ(results[2], results[0]) << "after a line";
    EXPECT_EQ(results[3], results[0]) << "after a small triangle";

    // Random triangles past both side edges of a small canvas: each draws the same pixels
    // alone as after a large triangle.
    std::mt19937 random(20261211);
    const auto coordinate = [&](int from, int to) { return from + int(random() % unsigned(to - from + 1)); };
    for (int round = 0; round < 2000; ++round) {
        const TCanvasVertex a = V(coordinate(-12, 0), coordinate(-3, 10), 5, 100),
                            b = V(coordinate(-4, 10), coordinate(-3, 10), 5, 100),
                            c = V(coordinate(5, 17), coordinate(-3, 10), 5, 100);
        std::vector<std::pair<int, int>> alone, after;
        for (bool poisoned : {false, true}) {
            Canvas owned(TKCanvas3D::New());
            TKCanvas3D& canvas = *owned;
            canvas.SetSize(6, 7);
            if (poisoned) canvas.DrawTriangle(V(-50, -50, 9, 7), V(60, -40, 9, 7), V(0, 80, 9, 7));
            canvas.DrawTriangle(a, b, c);
            (poisoned ? after : alone) = covered(canvas);
        }
        ASSERT_EQ(after, alone) << "round " << round << ": (" << a.x << "," << a.y << ") (" << b.x << ","
                                << b.y << ") (" << c.x << "," << c.y << ")";
    }
}

namespace {

// The depth plane and channel 1 of a canvas, whole.
struct Planes {
    std::vector<std::int32_t> depth;
    std::vector<std::uint16_t> value;
    bool operator==(const Planes&) const = default;
};

Planes PlanesOf(TKCanvas3D& canvas)
{
    canvas.Flush();
    Planes p;
    for (int y = 0; y < canvas.Height(); ++y) {
        p.depth.insert(p.depth.end(), canvas.DepthRow(y), canvas.DepthRow(y) + canvas.Width());
        p.value.insert(p.value.end(), canvas.ChannelRow(1, y), canvas.ChannelRow(1, y) + canvas.Width());
    }
    return p;
}

using Triangle = std::array<TCanvasVertex, 3>;

// The planes of a fresh 64 x 48 canvas after `before` (null: nothing) and then the triangle.
Planes Drawn(const Triangle* triangle, bool smooth, const std::function<void(TKCanvas3D&)>& before)
{
    Canvas owned(TKCanvas3D::New());
    TKCanvas3D& canvas = *owned;
    canvas.SetSize(64, 48);
    if (before) before(canvas);
    canvas.SetSmooth(smooth);
    if (triangle) canvas.DrawTriangle((*triangle)[0], (*triangle)[1], (*triangle)[2]);
    return PlanesOf(canvas);
}

// What came before, drawn behind every triangle of the tests: a triangle over the whole
// canvas, and a line across it. Each leaves its own marks in the canvas's working state.
const std::function<void(TKCanvas3D&)> kBefore[] = {
    [](TKCanvas3D& c) { c.DrawTriangle(V(-90, -70, 9000, 7), V(200, -40, 9000, 7), V(10, 160, 9000, 7)); },
    [](TKCanvas3D& c) { c.DrawLine(V(-9, 50, 9000, 7), V(80, -3, 9000, 7)); },
};

// `under` with every pixel `over` drew (nearer than the far depth) taken from `over`.
Planes Over(const Planes& over, Planes under)
{
    for (std::size_t i = 0; i < over.depth.size(); ++i)
        if (over.depth[i] != TKCanvas3D::kFarDepth) {
            under.depth[i] = over.depth[i];
            under.value[i] = over.value[i];
        }
    return under;
}

// The first pixels where two pairs of planes differ, as text; empty when they are the same.
std::string Differences(const Planes& actual, const Planes& expected)
{
    std::string text;
    for (std::size_t i = 0, shown = 0; i < actual.depth.size() && shown < 6; ++i)
        if (actual.depth[i] != expected.depth[i] || actual.value[i] != expected.value[i]) {
            text += " (" + std::to_string(i % 64) + "," + std::to_string(i / 64) + "): depth " +
                    std::to_string(actual.depth[i]) + " value " + std::to_string(actual.value[i]) + ", not " +
                    std::to_string(expected.depth[i]) + " " + std::to_string(expected.value[i]) + ";";
            ++shown;
        }
    return text;
}

// Whether the pixel (x, y) lies within `reach` pixels of the triangle, exactly.
bool Near(const Triangle& t, std::int64_t x, std::int64_t y, std::int64_t reach)
{
    using Wide = __int128;
    const auto cross = [](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        return Wide(ax) * by - Wide(ay) * bx;
    };
    const Wide area = cross(t[1].x - t[0].x, t[1].y - t[0].y, t[2].x - t[0].x, t[2].y - t[0].y);
    if (area != 0) {
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            const TCanvasVertex &a = t[i], &b = t[(i + 1) % 3];
            const Wide side = cross(b.x - a.x, b.y - a.y, x - a.x, y - a.y);
            inside = inside && (side == 0 || (side > 0) == (area > 0));
        }
        if (inside) return true;
    }
    for (int i = 0; i < 3; ++i) {
        const TCanvasVertex &a = t[i], &b = t[(i + 1) % 3];
        const std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
        const std::int64_t wx = x - a.x, wy = y - a.y;
        const Wide along = Wide(wx) * dx + Wide(wy) * dy, length = Wide(dx) * dx + Wide(dy) * dy;
        const Wide r2 = Wide(reach) * reach;
        if (along <= 0) {
            if (Wide(wx) * wx + Wide(wy) * wy <= r2) return true;
        } else if (along >= length) {
            if (Wide(x - b.x) * (x - b.x) + Wide(y - b.y) * (y - b.y) <= r2) return true;
        } else {
            const Wide across = cross(dx, dy, wx, wy);  // the distance times the edge's length
            if (across * across <= r2 * length) return true;
        }
    }
    return false;
}

// The pixels of the planes farther than `reach` from the triangle, as "(x,y)" texts.
std::string FarPixels(const Planes& p, const Triangle& t, std::int64_t reach)
{
    std::string far;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (p.depth[std::size_t(y) * 64 + x] != TKCanvas3D::kFarDepth && !Near(t, x, y, reach))
                far += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    return far;
}

std::string Text(const Triangle& t)
{
    std::string s;
    for (const TCanvasVertex& v : t)
        s += "(" + std::to_string(v.x) + "," + std::to_string(v.y) + " z" + std::to_string(v.z) + ") ";
    return s;
}

}  // namespace

// A sliver from the report: clipped at both sides, its clipped ends rounded across its long
// edge. It is drawn along itself, 43 pixels on rows 33 to 44, and only its own planes change
// whatever was drawn before it.
TEST(Canvas3D, ASliverWhoseClippedEndsCrossItsLongEdgeIsDrawnAlongItself)
{
    const Triangle sliver = {V(99, 27, 5, 100), V(-18, 46, 5, 100), V(-22, 47, 5, 100)};
    const Planes alone = Drawn(&sliver, false, nullptr);
    int count = 0, otherValues = 0, firstRow = 48, lastRow = -1;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (alone.depth[std::size_t(y) * 64 + x] != TKCanvas3D::kFarDepth) {
                otherValues += alone.value[std::size_t(y) * 64 + x] != 100;
                ++count;
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
    EXPECT_EQ(count, 43);
    EXPECT_EQ(otherValues, 0);
    EXPECT_EQ(firstRow, 33);
    EXPECT_EQ(lastRow, 44);
    EXPECT_EQ(FarPixels(alone, sliver, 2), "");
    for (const auto& before : kBefore)
        EXPECT_EQ(Differences(Drawn(&sliver, false, before), Over(alone, Drawn(nullptr, false, before))), "");
}

// Triangles clipped at one side and at both, most of them slivers or of no area, with
// vertices out to 2^30: each gives the same planes alone and after other primitives, and
// draws no pixel farther than 2 pixels from itself. First come slivers whose middle vertex
// ends on the bottom row of the clipped outline while their left clip column says the
// outline winds the other way (judged by that row, rows would get no right end); then 500
// random triangles past one side, and 500 past both.
TEST(Canvas3D, TrianglesClippedAtTheSidesDrawOnlyNearThemselvesWhateverCameBefore)
{
    std::mt19937_64 random(60);
    const auto uniform = [&](double from, double to) {
        return std::uniform_real_distribution(from, to)(random);
    };
    const auto integer = [&](int from, int to) { return std::uniform_int_distribution(from, to)(random); };
    const double reach = std::ldexp(1.0, 30);
    const auto vertex = [&](double x, double y) {
        return V(int(std::clamp(std::round(x), -reach, reach)), int(std::clamp(std::round(y), -reach, reach)),
                 integer(1, 5000), integer(0, 0x7FFF));
    };
    std::vector<Triangle> triangles;
    for (const auto& [ax, ay, bx, by, cx, cy] : {std::array{-849, -31, 102, 43, 73, 40},
                                                 {-222, 32, 68, 49, 62, 48},
                                                 {311, 85, -357, -26, 103, 50},
                                                 {-716, 21, 1795, 46, 48, 28},
                                                 {234, 17, 61, 12, -218, 6}})
        triangles.push_back({vertex(ax, ay), vertex(bx, by), vertex(cx, cy)});
    for (const bool bothSides : {false, true})
        for (int made = 0; made < 500;) {
            // A line through a point near the canvas, out to between 8 and 2^30 pixels, and a
            // third vertex on it, beside it or anywhere.
            const double px = uniform(-3, 66), py = uniform(-3, 50);
            const double angle = integer(0, 7) == 0 ? 0.0 : uniform(0, std::numbers::pi);
            const double dx = std::cos(angle), dy = std::sin(angle);
            const double far = std::ldexp(1.0, integer(3, 30));
            const double t0 = -uniform(0, far), t1 = uniform(0, far), t2 = uniform(t0, t1);
            Triangle tri = {vertex(px + t0 * dx, py + t0 * dy), vertex(px + t1 * dx, py + t1 * dy), {}};
            switch (integer(0, 4)) {
                case 0:  // rounded onto the line
                    tri[2] = vertex(px + t2 * dx, py + t2 * dy);
                    break;
                case 1:  // a few pixels beside it
                {
                    const double off = uniform(-3, 3);
                    tri[2] = vertex(px + t2 * dx - off * dy, py + t2 * dy + off * dx);
                    break;
                }
                case 2:  // on a vertex
                    tri[2] = integer(0, 1) ? tri[0] : tri[1];
                    tri[2].z = integer(1, 5000);
                    break;
                case 3:  // exactly on the line through the first two
                {
                    const std::int64_t stepX = integer(-40, 40), stepY = integer(-40, 40);
                    const std::int64_t n = integer(1, 3) * (std::int64_t(1) << integer(0, 24));
                    tri[1] = vertex(double(tri[0].x + n * stepX), double(tri[0].y + n * stepY));
                    tri[2] = vertex(double(tri[0].x + integer(-2, 4) * stepX),
                                    double(tri[0].y + integer(-2, 4) * stepY));
                    break;
                }
                default:  // anywhere
                    tri[2] = vertex(uniform(-far, far), uniform(-far, far));
            }
            std::shuffle(tri.begin(), tri.end(), random);
            const int minX = std::min({tri[0].x, tri[1].x, tri[2].x}),
                      maxX = std::max({tri[0].x, tri[1].x, tri[2].x});
            if ((minX < 0 && maxX > 63) != bothSides || (minX >= 0 && maxX <= 63)) continue;
            triangles.push_back(tri);
            ++made;
        }

    Planes under[std::size(kBefore)][2];
    for (std::size_t k = 0; k < std::size(kBefore); ++k)
        for (const bool smooth : {false, true}) under[k][smooth] = Drawn(nullptr, smooth, kBefore[k]);
    for (const Triangle& tri : triangles) {
        const bool smooth = integer(0, 1) == 1;
        SCOPED_TRACE(Text(tri) + (smooth ? "smooth" : "flat"));
        const Planes alone = Drawn(&tri, smooth, nullptr);
        ASSERT_EQ(FarPixels(alone, tri, 2), "");
        for (std::size_t k = 0; k < std::size(kBefore); ++k)
            ASSERT_EQ(Differences(Drawn(&tri, smooth, kBefore[k]), Over(alone, under[k][smooth])), "")
                << "after primitive " << k;
    }
}

// Triangles of no area inside the canvas draw as their extreme rows wind them: a vertical
// one whose middle vertex (by x, then as given) is its top, and one with its two left
// vertices at one point, that top, each row taking its left end from the long edge.
TEST(Canvas3D, TrianglesOfNoAreaInsideTheCanvasWindByTheirExtremeRows)
{
    struct Case {
        const char* name;
        Triangle triangle;
        std::vector<std::array<int, 3>> pixels;  // x, y, depth: the only ones drawn
    };
    const Case cases[] = {
        {"vertical, middle vertex on top",
         {V(5, 3, 100), V(5, 0, 200), V(5, 8, 300)},
         {{5, 0, 200},
          {5, 1, 167},
          {5, 2, 133},
          {5, 3, 100},
          {5, 4, 140},
          {5, 5, 180},
          {5, 6, 220},
          {5, 7, 260},
          {5, 8, 300}}},
        {"two vertices at the top point",
         {V(0, 0, 100), V(0, 0, 500), V(6, 4, 300)},
         {{0, 0, 100}, {2, 1, 150}, {3, 2, 200}, {5, 3, 250}, {6, 4, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool smooth : {false, true}) {
            const Planes drawn = Drawn(&c.triangle, smooth, nullptr);
            std::vector<std::array<int, 3>> pixels;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    if (const std::int32_t z = drawn.depth[std::size_t(y) * 64 + x];
                        z != TKCanvas3D::kFarDepth)
                        pixels.push_back({x, y, z});
            EXPECT_EQ(pixels, c.pixels) << (smooth ? "smooth" : "flat");
        }
    }
}

/*
 * TKCanvas3D is a software canvas with a 32-bit depth plane and up to three 16-bit channel planes,
 * each channel turned into pixel values through a lookup table of levels. AllocatePlanes, run
 * through SetSize, makes the planes and default tables under the canvas lock. UpdateTarget copies
 * their pointers and clip into m_target after every plane change. Draw calls queue primitives in
 * m_batch, and Flush rasterizes them into m_target. PaintTo flushes, then packs the channel rows
 * through their tables, and through table forms for large pictures, into the caller's pixels.
 * Canvases join a process-wide list that StartCanvases and EndCanvases create and free.
 */
#include "plugin3d/model/render/canvas3d.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/forms/exceptions.h"
#include "plugin3d/model/core/k_general.h"
#include "plugin3d/model/core/k_objects_list.h"
#include "plugin3d/model/render/intensity_transformer.h"

IMPLEMENT_TCLASS(TKCanvas3D, TPersistent)

using canvas_planes::HeapBlock;
using canvas_planes::Plane;

namespace {

// Numbers canvases for their names. The list is null before StartCanvases and after EndCanvases,
// so each user checks for null.
std::atomic<std::uint64_t> g_canvasesMade{0};
std::atomic<TKObjectsList*> g_canvases{nullptr};

constexpr std::uint16_t kNothingDrawn = 0xFFFF;

// The last channel table built, with what it was built from: the viewers of a project mostly
// keep the same curves and format, so a load of many of them builds each table once and
// copies it.
struct LastChannelTable {
    std::mutex mutex;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> entries;
};
// Canvases on different threads build tables, so both vectors are read and written only under the
// mutex.
LastChannelTable g_lastTable;

// What a channel table is built from, as one run of numbers.
std::vector<std::int32_t> ChannelTableInputs(const std::vector<std::int32_t> (&pairs)[3],
                                             const bool (&given)[3], const TColorBitMap& map,
                                             std::int32_t background)
{
    // The run holds the background, then each map bit's component and bit, then for each curve a
    // given flag, its length and its pairs. The flag and length keep a missing curve apart from an
    // empty one, and keep differently split pairs from comparing equal. For example, red
    // {0,0,255,255} with no green or blue gives background, map entries, 1,4,0,0,255,255, 0,0,
    // 0,0.
    std::vector<std::int32_t> inputs;
    std::size_t size = 2 + 2 * map.size();
    for (const auto& p : pairs) size += 2 + p.size();
    inputs.reserve(size);
    inputs.push_back(background);
    for (const TColorBit& bit : map) {
        inputs.push_back(bit.component);
        inputs.push_back(bit.bit);
    }
    for (int k = 0; k < 3; ++k) {
        inputs.push_back(given[k] ? 1 : 0);
        inputs.push_back(std::int32_t(pairs[k].size()));
        inputs.insert(inputs.end(), pairs[k].begin(), pairs[k].end());
    }
    return inputs;
}

}  // namespace

// The target built here has no depth plane, so draw calls do nothing until a first size gives the
// canvas its planes.
TKCanvas3D::TKCanvas3D()
{
    InitializeCriticalSection(&m_lock);
    m_depth.present = true;
    m_depth.bytesPerElement = 4;
    for (Plane& c : m_channels) c.bytesPerElement = 2;
    m_name = "TKCanvas3D #" + std::to_string(g_canvasesMade.fetch_add(1)) + "/ PrID #" +
             std::to_string(GetCurrentProcessId()) + "/ ThID #" + std::to_string(GetCurrentThreadId()) +
             "/ Time #" + std::to_string(GetTickCount());
    UpdateTarget();
}

// Registers only while the global list exists.
void TKCanvas3D::Create(void* owner)
{
    TPersistent::Create(owner);
    if (TKObjectsList* canvases = CanvasesList()) canvases->Add(this);
}

TKCanvas3D::~TKCanvas3D()
{
    // Leaves the list before its blocks go, so the list never holds a canvas half torn down.
    if (TKObjectsList* canvases = CanvasesList()) canvases->Remove(this);
    {
        // A canvas going away waits for its lock: it must not be left half released.
        TKWaitingSectionGuard guard(m_lock);
        ReleaseBlocks();
    }
    DeleteCriticalSection(&m_lock);
}

void TKCanvas3D::Lock()
{
    EnterSection(m_lock);
}

void TKCanvas3D::Unlock()
{
    LeaveSection(m_lock);
}

bool TKCanvas3D::IsEmpty() const
{
    return !m_heap;
}

void TKCanvas3D::SetSize(std::int32_t width, std::int32_t height)
{
    // Negative sizes count as zero: SetSize(-5, 10) gives a 0 x 10 canvas.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The first size, even 0 x 0, gives the canvas its planes and tables.
    if (m_heap && width == m_width && height == m_height) return;
    AllocatePlanes(width, height);
}

void TKCanvas3D::AllocatePlanes(std::int32_t width, std::int32_t height)
{
    TKSectionGuard guard(m_lock);
    // The first sizing marks the heap present before the planes exist, so a failure below releases
    // through ReleaseHeap and leaves m_heap false again.
    if (!m_heap) {
        m_width = width;
        m_height = height;
        m_heap = true;
    }
    try {
        // What was filed belongs to the old planes.
        Flush();
        m_depth.Resize(width, height, std::uint32_t(kFarDepth));
        const std::int64_t spanBytes = canvas_planes::SpanBufferBytes(height);
        if (m_spans.Bytes() != spanBytes) {
            m_spans.Free();
            m_spans = HeapBlock::Allocate(spanBytes);
        }
        // A canvas always has at least one channel: channel 1 is turned on when none is.
        if (std::none_of(std::begin(m_channels), std::end(m_channels),
                         [](const Plane& c) { return c.present; }))
            m_channels[0].present = true;
        for (int n = 1; n <= 3; ++n) {
            Plane& c = *Channel(n);
            if (!c.present) continue;
            c.Resize(width, height, kNothingDrawn);
            // A table already of full size is kept across resizes, so custom tables survive a new
            // size.
            if (!m_tablesDeferred && m_tables[n - 1].Bytes() != canvas_planes::kTableBytes)
                BuildDefaultTable(n);
        }
    } catch (const EOutOfMemory&) {
        // No canvas of a size but its planes: empty, and a later size starts afresh.
        ReleaseHeap(true);
        m_width = m_height = 0;
        UpdateTarget();
        throw;
    }
    m_width = width;
    m_height = height;
    // The user clip is cut to the new size: with width 640 and m_userRight 1000, m_clipRight
    // becomes 639.
    m_clipLeft = std::max(0, m_userLeft);
    m_clipRight = std::min(width - 1, m_userRight);
    m_clipTop = std::max(0, m_userTop);
    m_clipBottom = std::min(height - 1, m_userBottom);
    UpdateTarget();
}

// The argument is unused. It takes the lock itself, unlike ReleaseBlocks, which its callers call
// with the lock held.
void TKCanvas3D::ReleaseHeap(bool)
{
    TKSectionGuard guard(m_lock);
    ReleaseBlocks();
}

void TKCanvas3D::ReleaseBlocks()
{
    // Queued primitives point into the planes, so they are dropped before the planes are freed.
    // m_heap false with UpdateTarget then makes later draws and paints do nothing.
    m_batch.Drop();
    m_depth.Release();
    for (Plane& c : m_channels) c.Release();
    m_spans.Free();
    for (HeapBlock& t : m_tables) t.Free();
    for (int n = 1; n <= 3; ++n) ForgetForm(n);
    m_heap = false;
    UpdateTarget();
}

// Channels are numbered 1 to 3. Any other number gives null, which the callers treat as a channel
// that is off.
Plane* TKCanvas3D::Channel(int n)
{
    return n >= 1 && n <= 3 ? &m_channels[n - 1] : nullptr;
}

const Plane* TKCanvas3D::Channel(int n) const
{
    return n >= 1 && n <= 3 ? &m_channels[n - 1] : nullptr;
}

bool TKCanvas3D::GetChannelEnabled(int n) const
{
    const Plane* c = Channel(n);
    return c && c->present;
}

// While deferred, sizing and enabling leave channels without tables, and PaintTo skips such
// channels. The next Fill, Copy or Build of any channel ends the deferral.
void TKCanvas3D::DeferTables()
{
    TKSectionGuard guard(m_lock);
    m_tablesDeferred = true;
}

void TKCanvas3D::SetChannelEnabled(int n, bool on)
{
    TKSectionGuard guard(m_lock);
    Plane* c = Channel(n);
    if (!m_heap || !c || c->present == on) return;
    Flush();
    if (on) {
        try {
            // A newly enabled channel starts at 0, not at kNothingDrawn as a resize or Clear
            // gives.
            c->Resize(m_width, m_height, 0);
            c->present = true;
            if (!m_tablesDeferred) BuildDefaultTable(n);
        } catch (const EOutOfMemory&) {
            // On a failed allocation the channel is left off, with no plane, table or form, as if
            // never enabled.
            c->present = false;
            c->Release();
            m_tables[n - 1].Free();
            ForgetForm(n);
            UpdateTarget();
            throw;
        }
    } else {
        c->present = false;
        c->Release();
        m_tables[n - 1].Free();
        ForgetForm(n);
    }
    UpdateTarget();
}

void TKCanvas3D::Clear()
{
    TKSectionGuard guard(m_lock);
    if (!m_heap) return;
    // Everything filed would be overwritten.
    m_batch.Drop();
    canvas_raster::ForEachBand(m_height, [&](int first, int last) {
        m_depth.FillRows(first, last, std::uint32_t(kFarDepth));
        for (Plane& c : m_channels)
            if (c.present) c.FillRows(first, last, kNothingDrawn);
    });
}

void TKCanvas3D::SetBackgroundValue(std::int32_t value)
{
    TKSectionGuard guard(m_lock);
    if (value == m_background) return;
    m_background = value;
    // Only the empty-level entry of each full table changes. Forms are kept, since they cover the
    // levels below it. The cached table compares by background as well, so it never hands out a
    // table with an old one.
    for (HeapBlock& t : m_tables)
        if (t.Bytes() == canvas_planes::kTableBytes)
            reinterpret_cast<std::int32_t*>(t.Data())[canvas_tables::kEmptyLevel] = value;
}

void TKCanvas3D::SetBackgroundColor(std::int32_t red, std::int32_t green, std::int32_t blue,
                                    const TColorBitMap& map)
{
    SetBackgroundValue(canvas_tables::PackColor(red, green, blue, map));
}

std::int32_t TKCanvas3D::DefaultLevel(std::int32_t v) const
{
    return canvas_tables::DefaultLevel(v, m_background);
}

const std::int32_t* TKCanvas3D::GetChannelTable(int n) const
{
    if (n < 1 || n > 3 || m_tables[n - 1].Bytes() != canvas_planes::kTableBytes) return nullptr;
    return reinterpret_cast<const std::int32_t*>(m_tables[n - 1].Data());
}

void TKCanvas3D::EnsureTable(int n)
{
    HeapBlock& t = m_tables[n - 1];
    if (t.Bytes() != canvas_planes::kTableBytes) {
        t.Free();
        // Every caller fills the whole table.
        t = HeapBlock::Allocate(canvas_planes::kTableBytes, false);
    }
}

// canvas_tables::DefaultLevel filled in its runs: 0; 256 entries of each level 0..0x7F for
// channel values 1..0x8000; 0 up to the empty level; the background.
void TKCanvas3D::BuildDefaultTable(int n)
{
    ForgetForm(n);
    EnsureTable(n);
    auto* table = reinterpret_cast<std::int32_t*>(m_tables[n - 1].Data());
    table[0] = 0;
    // Level runs start at index 1: channel value 300 lands in run (300 - 1) / 256 = 1, so
    // table[300] is 1, and value 0x8000 gets 0x7F.
    for (std::int32_t level = 0; level < 0x80; ++level) std::fill_n(table + 1 + level * 256, 256, level);
    std::fill(table + 0x8001, table + canvas_tables::kEmptyLevel, 0);
    table[canvas_tables::kEmptyLevel] = m_background;
    static_assert(canvas_tables::kEmptyLevel == canvas_tables::kTableEntries - 1);
    // Every canvas starts with default tables: their form is found once, from the first one
    // (a form covers the levels up to 0x8000, which no background changes).
    static const std::optional<canvas_tables::TableForm> defaultForm =
        canvas_tables::FindTableForm(table, nullptr, 0);
    m_forms[n - 1] = defaultForm;
}

void TKCanvas3D::ForgetForm(int n)
{
    // Known with no form makes FormOf return null, so paints look each pixel up until a new table
    // is filled.
    m_forms[n - 1].reset();
    m_formState[n - 1] = FormState::Known;
}

void TKCanvas3D::TableFilled(int n, const std::uint32_t* fieldMasks, int maskCount)
{
    m_formState[n - 1] = FormState::Filled;
    // At most three field masks are kept; a call with none records zero fields.
    m_formFieldCount[n - 1] = std::clamp(maskCount, 0, 3);
    std::copy_n(fieldMasks, m_formFieldCount[n - 1], m_formFields[n - 1]);
}

const canvas_tables::TableForm* TKCanvas3D::FormOf(int n)
{
    // After a fill, the first large paint still looks pixels up, and only the second finds and
    // keeps the form. A table painted once never pays for FindTableForm. Trace: Filled, then paint
    // gives null and PaintedOnce, then paint gives the found form and Known.
    switch (m_formState[n - 1]) {
        case FormState::Filled:
            m_formState[n - 1] = FormState::PaintedOnce;
            break;
        case FormState::PaintedOnce:
            m_formState[n - 1] = FormState::Known;
            m_forms[n - 1] = canvas_tables::FindTableForm(GetChannelTable(n), m_formFields[n - 1],
                                                          m_formFieldCount[n - 1]);
            break;
        case FormState::Known:
            break;
    }
    return m_forms[n - 1] ? &*m_forms[n - 1] : nullptr;
}

void TKCanvas3D::FillChannelTable(int n, TCanvasLevelFunction fn, void* context)
{
    TKSectionGuard guard(m_lock);
    if (!m_heap || !GetChannelEnabled(n)) return;
    m_tablesDeferred = false;
    // A null function gives the default table and drops any custom one.
    if (!fn) return BuildDefaultTable(n);
    ForgetForm(n);
    EnsureTable(n);
    auto* table = reinterpret_cast<std::int32_t*>(m_tables[n - 1].Data());
    // fn is called once for each entry, from 0 to kTableEntries - 1, while the canvas lock is
    // held.
    for (std::int32_t i = 0; i < canvas_tables::kTableEntries; ++i) table[i] = fn(context, i);
    TableFilled(n);
}

void TKCanvas3D::CopyChannelTable(int n, const std::int32_t* entries)
{
    TKSectionGuard guard(m_lock);
    if (!m_heap || !GetChannelEnabled(n) || !entries) return;
    m_tablesDeferred = false;
    ForgetForm(n);
    EnsureTable(n);
    std::copy_n(entries, canvas_tables::kTableEntries,
                reinterpret_cast<std::int32_t*>(m_tables[n - 1].Data()));
    TableFilled(n);
}

void TKCanvas3D::BuildChannelTable(int n, const TKCnv3DIITransformer* red, const TKCnv3DIITransformer* green,
                                   const TKCnv3DIITransformer* blue, const TColorBitMap& map)
{
    TKSectionGuard guard(m_lock);
    if (!m_heap || !GetChannelEnabled(n)) return;
    m_tablesDeferred = false;
    ForgetForm(n);
    EnsureTable(n);
    // Each curve is read once under its own lock.
    const TKCnv3DIITransformer* sources[3] = {red, green, blue};
    // Each curve's pairs are copied out once, so the table and its cache key come from the same
    // values.
    std::vector<std::int32_t> pairs[3];
    canvas_tables::Curve curves[3];
    for (int k = 0; k < 3; ++k)
        if (sources[k]) {
            pairs[k] = sources[k]->Pairs();
            curves[k] = {pairs[k].data(), int(pairs[k].size() / 2)};
        }
    auto* table = reinterpret_cast<std::int32_t*>(m_tables[n - 1].Data());
    const bool given[3] = {red != nullptr, green != nullptr, blue != nullptr};
    std::vector<std::int32_t> inputs = ChannelTableInputs(pairs, given, map, m_background);
    bool copied = false;
    {
        std::lock_guard lock(g_lastTable.mutex);
        // The cache is used only when it holds a complete table. A match copies the entries,
        // skipping the build.
        if (g_lastTable.inputs == inputs &&
            g_lastTable.entries.size() == std::size_t(canvas_tables::kTableEntries)) {
            std::memcpy(table, g_lastTable.entries.data(),
                        sizeof(std::int32_t) * canvas_tables::kTableEntries);
            copied = true;
        }
    }
    if (!copied) {
        canvas_tables::BuildChannelTable(table, red ? &curves[0] : nullptr, green ? &curves[1] : nullptr,
                                         blue ? &curves[2] : nullptr, map, m_background);
        // The table just built becomes the cache, replacing whatever another canvas left there.
        std::lock_guard lock(g_lastTable.mutex);
        g_lastTable.entries.assign(table, table + canvas_tables::kTableEntries);
        g_lastTable.inputs = std::move(inputs);
    }
    // One field per component the channel drives: a grey picture's channel drives all three.
    std::uint32_t fieldMasks[3] = {};
    int fields = 0;
    // Fields are counted per given curve, not per component: with only green given, field 0 holds
    // green's ORed masks.
    for (int k = 0; k < 3; ++k) {
        if (!sources[k]) continue;
        std::int32_t masks[16];
        canvas_tables::ComponentMasks(map, k + 1, masks);
        for (std::int32_t m : masks) fieldMasks[fields] |= std::uint32_t(m);
        ++fields;
    }
    TableFilled(n, fieldMasks, fields);
}

void TKCanvas3D::UpdateTarget()
{
    canvas_raster::Target t;
    if (m_heap && m_depth.block.Data()) {
        t.depth = reinterpret_cast<std::int32_t*>(m_depth.block.Data());
        t.depthStride = m_depth.stride;
        // Present channels are packed densely in the target, but each keeps the span offset of its
        // own channel number k.
        for (int k = 0; k < 3; ++k) {
            const Plane& c = m_channels[k];
            if (!c.present || !c.block.Data()) continue;
            const int i = t.channels.count++;
            t.channels.row[i] = reinterpret_cast<std::uint16_t*>(c.block.Data());
            t.channels.stride[i] = c.stride;
            t.channels.pairOffset[i] = kSpanChannelOffset[k];
        }
        t.spans = reinterpret_cast<TCanvasSpan*>(m_spans.Data());
        t.left = m_clipLeft;
        t.top = m_clipTop;
        t.right = m_clipRight;
        t.bottom = m_clipBottom;
    }
    t.nearDepth = kNearDepth;
    t.farDepth = kFarDepth;
    m_target = t;
}

void TKCanvas3D::DrawPoint(const TCanvasVertex& v)
{
    // When AddPoint returns true, the queued batch is drawn at once. With no depth plane the point
    // is dropped.
    if (m_target.depth && m_batch.AddPoint(m_target, v)) Flush();
}

void TKCanvas3D::DrawLine(const TCanvasVertex& a, const TCanvasVertex& b)
{
    if (m_target.depth && m_batch.AddLine(m_target, a, b, m_smooth)) Flush();
}

void TKCanvas3D::DrawTriangle(const TCanvasVertex& a, const TCanvasVertex& b, const TCanvasVertex& c)
{
    if (m_target.depth && m_batch.AddTriangle(m_target, a, b, c, m_smooth)) Flush();
}

void TKCanvas3D::DrawTriangleGrid(const canvas_raster::TriangleGrid& grid,
                                  const canvas_raster::GridProgress& report)
{
    // Grids bypass the queue's flush check and are drawn by the batch directly.
    if (m_target.depth) m_batch.DrawGrid(m_target, grid, m_smooth, report);
}

void TKCanvas3D::Flush()
{
    // Draws queued primitives into the target as it stands, so callers flush before the planes
    // change.
    if (!m_batch.Empty()) m_batch.Draw(m_target);
}

void TKCanvas3D::PaintTo(const TCanvasTarget& target)
{
    TKSectionGuard guard(m_lock);
    if (!m_heap) return;
    Flush();
    // Only the overlap is painted: a 640 x 480 canvas on an 800 x 400 target paints 400 rows of
    // 640 pixels.
    const std::int32_t rows = std::min(m_height, target.height), cols = std::min(m_width, target.width);
    const int bytes = target.bytesPerPixel;
    // A target without pixels, with 0 or more than 4 bytes per pixel, or with a row stride shorter
    // than the painted width is left untouched.
    if (!target.pixels || bytes < 1 || bytes > 4 || rows <= 0 || cols <= 0 ||
        target.stride < std::int64_t(cols) * bytes)
        return;
    int count = 0;
    const std::uint16_t* channelRows[3];
    std::ptrdiff_t strides[3];
    const std::int32_t* tables[3];
    const canvas_tables::TableForm* forms[3];
    // Finding a table's form reads the whole table many times over: a picture of fewer pixels
    // than the table has levels is painted sooner by looking each pixel up, and the form is
    // kept to be found by a larger picture. Forms are exact: the pixels are the same.
    const bool withForms = std::int64_t(rows) * cols >= canvas_tables::kLevels;
    for (int n = 1; n <= 3; ++n) {
        const Plane& c = *Channel(n);
        const std::int32_t* table = GetChannelTable(n);
        // Channels that are off, unallocated or still without a table, as after DeferTables, add
        // nothing to the pixels.
        if (!c.present || !c.block.Data() || !table) continue;
        channelRows[count] = reinterpret_cast<const std::uint16_t*>(c.block.Data());
        strides[count] = c.stride;
        forms[count] = withForms ? FormOf(n) : nullptr;
        tables[count++] = table;
    }
    auto* pixels = static_cast<std::uint8_t*>(target.pixels);
    // Each band starts its channel and pixel pointers at its first row, so the bands can be packed
    // independently.
    canvas_raster::ForEachBand(rows, [&](int first, int last) {
        const std::uint16_t* bandRows[3];
        for (int k = 0; k < count; ++k)
            bandRows[k] = reinterpret_cast<const std::uint16_t*>(
                reinterpret_cast<const std::uint8_t*>(channelRows[k]) + first * strides[k]);
        canvas_kernels::PackChannelRows(count, bandRows, strides, tables, forms,
                                        pixels + first * target.stride, target.stride, bytes,
                                        last - first + 1, cols);
    });
}

const std::int32_t* TKCanvas3D::DepthRow(std::int32_t y) const
{
    // Rows outside the plane, or a canvas without planes, give null.
    if (!m_depth.block.Data() || y < 0 || y >= m_depth.height) return nullptr;
    return reinterpret_cast<const std::int32_t*>(m_depth.Row(y));
}

const std::uint16_t* TKCanvas3D::ChannelRow(int n, std::int32_t y) const
{
    const Plane* c = Channel(n);
    if (!c || !c->present || !c->block.Data() || y < 0 || y >= c->height) return nullptr;
    return reinterpret_cast<const std::uint16_t*>(c->Row(y));
}

TKObjectsList* CanvasesList()
{
    // The acquire load pairs with the release store in StartCanvases, so a list seen here is fully
    // made.
    return g_canvases.load(std::memory_order_acquire);
}

namespace {

void StartCanvases()
{
    g_canvases.store(TKObjectsList::NewNamed("Global List of KCanvas3D"), std::memory_order_release);
}

void EndCanvases()
{
    // The exchange leaves null behind first, so canvases made or freed afterwards skip the list.
    // The planes' kept blocks are released after it.
    FreeObject(g_canvases.exchange(nullptr, std::memory_order_acq_rel));
    canvas_planes::ReleaseKeptBlocks();
}

}  // namespace

// Ties the global list's lifetime to the unit's start and end.
const TUnitInfo kKCanvas3DUnit{"KCanvas3D", StartCanvases, EndCanvases};

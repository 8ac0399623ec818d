/*
 * Keeps one process-wide table from handles to shared GdiObject instances, and builds the GDI
 * calls on it. Each handle is simply the object's address. Stock objects are made on first request
 * and stay registered. DeleteObject removes a handle's entry, and GetObject copies a description
 * of the object into a caller's buffer. CGdiObject holds a handle and deletes it when destroyed,
 * while TemporaryWrapper hands out per-thread wrappers that never delete theirs.
 */
#include "platform/gdi/gdi_object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <typeinfo>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"

namespace platform::gdi {

namespace {

// The map owns every registered object, and the mutex guards every access to it.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<const void*, std::shared_ptr<GdiObject>> objects;
};

HandleTable& Table()
{
    static auto* table = new HandleTable;  // outlives every static wrapper's destructor
    return *table;
}

}  // namespace

// The returned handle is the object's address, so two live objects never share a key; if the key
// is already present, emplace leaves the existing entry and drops this reference.
void* Register(std::shared_ptr<GdiObject> object)
{
    void* handle = object.get();
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    t.objects.emplace(handle, std::move(object));
    return handle;
}

bool Unregister(const void* handle)
{
    std::shared_ptr<GdiObject> keep;  // freed outside the lock: a DC's destructor deselects
    HandleTable& t = Table();
    // g is declared after keep, so it is destroyed first: the lock is released before keep drops
    // what may be the object's last reference.
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) return false;
    keep = std::move(it->second);
    t.objects.erase(it);
    return true;
}

std::shared_ptr<GdiObject> Find(const void* handle)
{
    // A null handle returns at once, without taking the lock.
    if (!handle) return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

// Returns the calling thread's wrapper for the pair (handle, typeTag), building it with make on
// first use; the same handle under another tag gets a separate wrapper.
CGdiObject* TemporaryWrapper(HGDIOBJ handle, int typeTag, CGdiObject* (*make)())
{
    struct Wrappers {
        std::map<std::pair<HGDIOBJ, int>, std::unique_ptr<CGdiObject>> map;
        std::size_t sweepAt = 64;
        ~Wrappers()
        {
            // Detaching first means each wrapper's destructor at thread exit finds no handle and
            // deletes nothing.
            for (auto& [key, w] : map) w->Detach();
        }
    };
    thread_local Wrappers wrappers;
    // The wrappers of objects deleted since go now and then, so that a program making and
    // deleting objects all day keeps as many wrappers as it has objects, not one per object
    // it ever wrapped.
    if (wrappers.map.size() >= wrappers.sweepAt) {
        // Keeps only entries whose handle Find still knows; a dropped wrapper is detached before
        // it is destroyed, so its own destructor deletes nothing.
        std::erase_if(wrappers.map, [](auto& entry) {
            if (Find(entry.first.first)) return false;
            entry.second->Detach();
            return true;
        });
        // If a sweep leaves 40 entries, the next comes at 80; if it leaves 10, the floor keeps it
        // at 64.
        wrappers.sweepAt = std::max<std::size_t>(64, 2 * wrappers.map.size());
    }
    // operator[] inserts an empty slot on first use; the pointer returned stays valid until a
    // sweep or the thread's exit removes the entry.
    auto& slot = wrappers.map[{handle, typeTag}];
    if (!slot) {
        slot.reset(make());
        slot->m_hObject = handle;
    }
    return slot.get();
}

namespace {

// Builds a fresh object for a stock id, or returns nullptr for an id it does not know.
std::shared_ptr<GdiObject> MakeStock(int which)
{
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_shared<BrushObj>();
        b->style = style;
        b->color = c;
        return b;
    };
    auto pen = [](int style, COLORREF c) {
        auto p = std::make_shared<PenObj>();
        p->style = style;
        p->color = c;
        return p;
    };
    auto font = [](int height, int weight, const char* face, BYTE pitch) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfPitchAndFamily = pitch;
        // lf is zero-filled and at most LF_FACESIZE - 1 bytes are copied, so the face name is
        // always terminated.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        return MakeFont(lf);
    };
    switch (which) {
        case WHITE_BRUSH:
            return brush(BS_SOLID, RGB(255, 255, 255));
        case LTGRAY_BRUSH:
            return brush(BS_SOLID, RGB(192, 192, 192));
        case GRAY_BRUSH:
            return brush(BS_SOLID, RGB(128, 128, 128));
        case DKGRAY_BRUSH:
            return brush(BS_SOLID, RGB(64, 64, 64));
        case BLACK_BRUSH:
            return brush(BS_SOLID, RGB(0, 0, 0));
        case NULL_BRUSH:
            return brush(BS_NULL, 0);
        case DC_BRUSH:
            return brush(BS_SOLID, RGB(255, 255, 255));
        case WHITE_PEN:
            return pen(PS_SOLID, RGB(255, 255, 255));
        case BLACK_PEN:
            return pen(PS_SOLID, 0);
        case NULL_PEN:
            return pen(PS_NULL, 0);
        case DC_PEN:
            return pen(PS_SOLID, 0);
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            return font(16, FW_NORMAL, "Monospace", FIXED_PITCH | FF_MODERN);
        case ANSI_VAR_FONT:
        case DEVICE_DEFAULT_FONT:
        case SYSTEM_FONT:
            return font(16, FW_BOLD, "Sans Serif", VARIABLE_PITCH | FF_SWISS);
        case DEFAULT_GUI_FONT:
            return font(-11, FW_NORMAL, "Sans Serif", VARIABLE_PITCH | FF_SWISS);
        case DEFAULT_PALETTE: {
            auto p = std::make_shared<PaletteObj>();
            p->entries.assign(StaticColours(), StaticColours() + 20);
            return p;
        }
        default:
            return nullptr;
    }
}

}  // namespace

// Twenty palette entries, each with its flags byte zero; DEFAULT_PALETTE copies all twenty.
const PALETTEENTRY* StaticColours()
{
    static const PALETTEENTRY colours[20] = {
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
        {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
        {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
        {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};
    return colours;
}

HGDIOBJ StockObject(int which)
{
    static std::mutex lock;
    static HGDIOBJ stock[DC_PEN + 1] = {};
    // Ids are checked against DC_PEN, and any id outside 0..DC_PEN returns nullptr.
    if (which < 0 || which > DC_PEN) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    // Creation happens once under the lock; an in-range id that MakeStock does not know leaves its
    // slot null and returns nullptr on every call.
    if (!stock[which]) {
        auto o = MakeStock(which);
        if (!o) return nullptr;
        // With this flag, DeleteObject reports success but leaves the object registered, so the
        // stock handle stays usable.
        o->stock = true;
        stock[which] = static_cast<HGDIOBJ>(Register(std::move(o)));
    }
    return stock[which];
}

}  // namespace platform::gdi

using namespace platform::gdi;

HGDIOBJ GetStockObject(int which)
{
    return StockObject(which);
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto o = Find(object);
    // Unknown handles, DCs and metafiles give FALSE.
    if (!o || o->kind == Kind::DC || o->kind == Kind::MetaFile) return FALSE;
    if (o->stock) return TRUE;
    // A bitmap still selected into a DC cannot be deleted.
    if (o->kind == Kind::Bitmap && static_cast<BitmapObj&>(*o).selectedIn.load() != nullptr) return FALSE;
    return Unregister(object) ? TRUE : FALSE;
}

int GetObject(HGDIOBJ object, int size, void* buffer)
{
    auto o = Find(object);
    if (!o) return 0;
    // With no buffer, the lambda returns the bytes needed; otherwise it copies min(size, bytes).
    // For example, size 8 with a 16-byte structure copies 8 and returns 8.
    auto copy = [&](const void* data, int bytes) {
        if (!buffer) return bytes;
        const int n = std::min(size, bytes);
        if (n <= 0) return 0;
        std::memcpy(buffer, data, static_cast<size_t>(n));
        return n;
    };
    switch (o->kind) {
        case Kind::Bitmap: {
            const auto& b = static_cast<const BitmapObj&>(*o);
            DIBSECTION ds{};
            ds.dsBm = {0,
                       b.width,
                       b.height,
                       static_cast<LONG>(b.stride),
                       1,
                       static_cast<WORD>(b.bitCount),
                       b.isDib ? b.bits : nullptr};
            // A bitmap that is not a DIB, or a buffer too small for a DIBSECTION, receives only
            // the BITMAP part.
            if (!b.isDib || size < int(sizeof(DIBSECTION))) return copy(&ds.dsBm, sizeof(BITMAP));
            // Height is negated for a top-down bitmap, and the image size is stride times height:
            // stride 400 and height 100 give 40000.
            ds.dsBmih = {40,
                         b.width,
                         b.topDown ? -b.height : b.height,
                         1,
                         static_cast<WORD>(b.bitCount),
                         b.compression,
                         static_cast<DWORD>(b.stride * b.height),
                         0,
                         0,
                         static_cast<DWORD>(b.colors.size()),
                         0};
            std::memcpy(ds.dsBitfields, b.masks, sizeof(ds.dsBitfields));
            ds.dshSection = b.section;
            ds.dsOffset = b.sectionOffset;
            return copy(&ds, sizeof(DIBSECTION));
        }
        case Kind::Pen: {
            const auto& p = static_cast<const PenObj&>(*o);
            LOGPEN lp{static_cast<UINT>(p.style), {p.width, 0}, p.color};
            return copy(&lp, sizeof(LOGPEN));
        }
        case Kind::Brush: {
            const auto& b = static_cast<const BrushObj&>(*o);
            LOGBRUSH lb{b.style, b.color, static_cast<std::uintptr_t>(b.hatch)};
            return copy(&lb, sizeof(LOGBRUSH));
        }
        case Kind::Font:
            return copy(&static_cast<const FontObj&>(*o).log, sizeof(LOGFONT));
        case Kind::Palette: {
            // A palette reports only its entry count, as a WORD.
            const WORD n = static_cast<WORD>(static_cast<const PaletteObj&>(*o).entries.size());
            return copy(&n, sizeof(WORD));
        }
        default:
            return 0;
    }
}

CGdiObject::~CGdiObject()
{
    // The destructor deletes whatever handle is still attached, so a wrapper that must not own its
    // handle has to be detached first.
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (!object) return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    // The handle is cleared even when the delete fails.
    const BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

BOOL CGdiObject::CreateStockObject(int which)
{
    // A stock handle deleted later by the destructor is left registered, because DeleteObject
    // returns TRUE for stock objects without removing them.
    m_hObject = ::GetStockObject(which);
    return m_hObject != nullptr;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object)
{
    // Tag 0 gives the plain CGdiObject wrapper its own slot, apart from typed wrappers of the same
    // handle.
    return GdiFromHandle<CGdiObject>(object, 0);
}

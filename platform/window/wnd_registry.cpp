#include "platform/window/wnd.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/window/window_internal.h"

namespace platform {

WindowData* DataOf(const CWnd* wnd)
{
    return wnd ? wnd->m_data.get() : nullptr;
}

// --- handle registry -------------------------------------------------------------------------
namespace {

struct Registry {
    std::mutex mutex;
    std::map<HWND, CWnd*> windows;  // handles grow with creation, so this is creation order
    // The same windows by handle for the lookups, which every message and every walk of the
    // stacking order makes: they cost the same however many windows exist.
    std::unordered_map<HWND, CWnd*> byHandle;
    // Windows by the parent or owner they were given, so that finding a window's children
    // (every new dialog does, for its tab order) costs the same however many windows exist.
    // Each list is sorted by handle, which is creation order: the idle pass and every routed
    // command walk these lists, so they are kept flat.
    std::unordered_map<HWND, std::vector<HWND>> related;
    // The windows made without WS_CHILD, in creation order: what a walk of the top-level
    // windows (each activation, placement, broadcast, idle pass) looks at, not every child
    // of them.
    std::vector<HWND> topLevel;
    std::uintptr_t next = 0x10000;
};

Registry& Windows()
{
    static Registry* registry = new Registry;  // outlives every thread that may still ask
    return *registry;
}

// Windows that left the registry or moved to another object: while the count stays, every
// object looked up before is alive and still the one of its handle.
std::atomic<std::uint64_t> g_removals{0};

// The lists are sorted by handle, which is creation order.
void InsertSorted(std::vector<HWND>& list, HWND hwnd)
{
    const auto at = std::lower_bound(list.begin(), list.end(), hwnd);
    if (at == list.end() || *at != hwnd) list.insert(at, hwnd);
}

void EraseSorted(std::vector<HWND>& list, HWND hwnd)
{
    const auto at = std::lower_bound(list.begin(), list.end(), hwnd);
    if (at != list.end() && *at == hwnd) list.erase(at);
}

}  // namespace

HWND RegisterHandle(CWnd* wnd)
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    HWND hwnd = reinterpret_cast<HWND>(r.next);
    r.next += 0x10;  // handles are never reused
    r.windows[hwnd] = wnd;
    r.byHandle[hwnd] = wnd;
    if (const WindowData* data = DataOf(wnd); data && !(data->style & WS_CHILD)) r.topLevel.push_back(hwnd);
    return hwnd;
}

void UnregisterHandle(HWND hwnd)
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    r.windows.erase(hwnd);
    r.byHandle.erase(hwnd);
    r.related.erase(hwnd);
    EraseSorted(r.topLevel, hwnd);
    g_removals.fetch_add(1, std::memory_order_relaxed);
}

void NoteChildStyle(HWND hwnd, bool child)
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    if (child)
        EraseSorted(r.topLevel, hwnd);
    else if (r.byHandle.count(hwnd))
        InsertSorted(r.topLevel, hwnd);
}

void NoteRelated(HWND hwnd, HWND to)
{
    if (!hwnd || !to) return;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    InsertSorted(r.related[to], hwnd);
}

void ForgetRelated(HWND hwnd, HWND from)
{
    if (!hwnd || !from) return;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.related.find(from);
    if (it == r.related.end()) return;
    EraseSorted(it->second, hwnd);
    if (it->second.empty()) r.related.erase(it);
}

std::vector<HWND> RelatedWindows(HWND to)
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.related.find(to);
    if (it == r.related.end()) return {};
    return it->second;
}

void RebindHandle(HWND hwnd, CWnd* wnd)
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    r.windows[hwnd] = wnd;
    r.byHandle[hwnd] = wnd;
    g_removals.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t WindowRemovals()
{
    return g_removals.load(std::memory_order_relaxed);
}

CWnd* LookupWindow(HWND hwnd)
{
    if (!hwnd) return nullptr;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    auto it = r.byHandle.find(hwnd);
    return it == r.byHandle.end() ? nullptr : it->second;
}

std::vector<CWnd*> LookupWindows(const std::vector<HWND>& handles)
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    std::vector<CWnd*> windows(handles.size(), nullptr);
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (auto it = r.byHandle.find(handles[i]); it != r.byHandle.end()) windows[i] = it->second;
    return windows;
}

std::vector<HWND> AllWindows()
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    std::vector<HWND> all;
    all.reserve(r.windows.size());
    for (const auto& entry : r.windows) all.push_back(entry.first);
    return all;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> result;
    for (const WindowObject& window : TopLevelWindowObjects()) result.push_back(window.hwnd);
    return result;
}

std::vector<WindowObject> TopLevelWindowObjects()
{
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    std::vector<WindowObject> result;
    result.reserve(r.topLevel.size());
    for (HWND h : r.topLevel) {
        if (auto it = r.byHandle.find(h); it != r.byHandle.end() && DataOf(it->second))
            result.push_back({h, it->second});
    }
    return result;
}

namespace {

// The children among the windows noted with `parent` as parent or owner; the caller holds the lock.
template <class F>
void VisitChildren(Registry& r, HWND parent, F&& visit)
{
    const auto it = r.related.find(parent);
    if (it == r.related.end()) return;
    for (HWND h : it->second) {
        const auto found = r.byHandle.find(h);
        if (found == r.byHandle.end()) continue;
        const WindowData* data = DataOf(found->second);
        if (data && (data->style & WS_CHILD) && data->parent == parent && !visit(h, found->second)) return;
    }
}

}  // namespace

std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> result;
    for (const WindowObject& child : ChildWindowObjects(parent)) result.push_back(child.hwnd);
    return result;
}

std::vector<WindowObject> ChildWindowObjects(HWND parent)
{
    std::vector<WindowObject> result;
    if (!parent) return result;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    VisitChildren(r, parent, [&](HWND h, CWnd* wnd) {
        result.push_back({h, wnd});
        return true;
    });
    return result;
}

CWnd* FindChildWindow(HWND parent, int id)
{
    if (!parent) return nullptr;
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    CWnd* found = nullptr;
    VisitChildren(r, parent, [&](HWND, CWnd* wnd) {
        if (DataOf(wnd)->id == id) found = wnd;
        return !found;
    });
    return found;
}

}  // namespace platform

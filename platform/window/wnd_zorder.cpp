#include "platform/window/wnd.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QGuiApplication>

#include "platform/window/nonclient.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget_internal.h"

// --- stacking order of top-level windows -------------------------------------------------------
// The platform keeps the order itself (the window manager's is not readable everywhere, and
// not at all headless) and hands each change on to Qt with raise(). Two rules hold after
// every change: topmost windows lie above the others, and an owned window lies above its
// owner (so a dialog stays above the window it disables while it is modal).
namespace platform {
namespace {

std::vector<HWND>& Order()  // top first
{
    static auto* order = new std::vector<HWND>;
    return *order;
}

/// Qt's raise, where the platform has a window manager to ask (headless ones only complain).
void RaiseNative(QWidget* widget)
{
    if (QGuiApplication::platformName() != "offscreen") widget->raise();
}

const WindowData* DataOfHandle(HWND hwnd)
{
    return DataOf(LookupWindow(hwnd));
}

bool Topmost(HWND hwnd)
{
    const WindowData* data = DataOfHandle(hwnd);
    return data && (data->exStyle & WS_EX_TOPMOST);
}

HWND OwnerOf(HWND hwnd)
{
    const WindowData* data = DataOfHandle(hwnd);
    return data ? data->owner : nullptr;
}

/// Whether hwnd or a window owning it (in turn) is topmost.
bool OwnedByTopmost(HWND hwnd)
{
    for (std::size_t depth = 0; hwnd && depth <= Order().size(); ++depth, hwnd = OwnerOf(hwnd))
        if (Topmost(hwnd)) return true;
    return false;
}

/// Of each window in the list, whether it is topmost and its owner, read in one visit of the
/// handle registry rather than a lookup each.
struct Stacking {
    std::vector<char> topmost;
    std::vector<HWND> owners;
};

Stacking StackingOf(const std::vector<HWND>& order)
{
    Stacking stacking;
    stacking.topmost.resize(order.size());
    stacking.owners.resize(order.size());
    const std::vector<CWnd*> windows = LookupWindows(order);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (const WindowData* data = DataOf(windows[i])) {
            stacking.topmost[i] = (data->exStyle & WS_EX_TOPMOST) != 0;
            stacking.owners[i] = data->owner;
        }
    return stacking;
}

/// Moves each owned window of the list just above its owner where it has fallen below it;
/// `owners` goes along. A chain of owners is at most as long as the list, so the passes end.
void RaiseOwnedAboveOwners(std::vector<HWND>& order, std::vector<HWND>& owners)
{
    // Owners and places are found once, not for every window again.
    std::unordered_map<HWND, std::size_t> at;
    at.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
    for (std::size_t pass = 0; pass <= order.size(); ++pass) {
        bool moved = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!owners[i]) continue;
            const auto owner = at.find(owners[i]);
            if (owner == at.end() || owner->second > i) continue;
            const auto from = static_cast<std::ptrdiff_t>(owner->second), to = static_cast<std::ptrdiff_t>(i);
            std::rotate(order.begin() + from, order.begin() + to, order.begin() + to + 1);
            std::rotate(owners.begin() + from, owners.begin() + to, owners.begin() + to + 1);
            for (std::size_t k = owner->second; k <= i; ++k) at[order[k]] = k;
            moved = true;
        }
        if (!moved) break;
    }
}

void Normalise()
{
    std::vector<HWND>& order = Order();
    Stacking stacking = StackingOf(order);
    // Topmost windows first, each group keeping its order.
    std::vector<std::size_t> places(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) places[i] = i;
    std::stable_partition(places.begin(), places.end(),
                          [&](std::size_t i) { return stacking.topmost[i] != 0; });
    std::vector<HWND> owners(order.size()), partitioned(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        partitioned[i] = order[places[i]];
        owners[i] = stacking.owners[places[i]];
    }
    order.swap(partitioned);
    RaiseOwnedAboveOwners(order, owners);
}

/// Where a window that is neither topmost nor owned by one goes when it comes to the top: below
/// the topmost windows and the windows they own (in turn), which the order keeps first.
std::vector<HWND>::iterator BelowTopmostWindows(std::vector<HWND>& order)
{
    return std::partition_point(order.begin(), order.end(), OwnedByTopmost);
}

/// The top-level windows that hwnd owns, and those they own in turn, but for the topmost ones
/// and theirs: those lie among the topmost windows, where a window coming to the top leaves them.
std::vector<HWND> OwnedWindowsInTurn(HWND hwnd)
{
    std::vector<HWND> owned;
    std::unordered_set<HWND> seen{hwnd};
    for (std::size_t next = 0; next <= owned.size(); ++next) {
        const HWND owner = next == 0 ? hwnd : owned[next - 1];
        for (HWND h : RelatedWindows(owner)) {
            const WindowData* data = DataOfHandle(h);
            if (!data || data->owner != owner || (data->style & WS_CHILD) ||
                (data->exStyle & WS_EX_TOPMOST) || !seen.insert(h).second)
                continue;
            owned.push_back(h);
        }
    }
    return owned;
}

/// Brings a window that is neither topmost nor owned by one to the top, with the windows it
/// owns (in turn) above it, as a whole pass over the order would, but looking at these
/// windows only: an activation costs the same however many windows are open. False when the
/// window is not such a window.
bool BringOwnerTreeToTop(HWND hwnd)
{
    if (OwnedByTopmost(hwnd)) return false;
    const std::vector<HWND> owned = OwnedWindowsInTurn(hwnd);
    std::vector<HWND>& order = Order();
    // The tree in the order's order, the window first as it has come to the top; its windows
    // then rise above their owners as the whole pass would move them, the rest keeping theirs.
    std::vector<HWND> tree{hwnd};
    if (!owned.empty()) {
        const std::unordered_set<HWND> members(owned.begin(), owned.end());
        for (HWND h : order)
            if (members.count(h)) tree.push_back(h);
        std::erase_if(order, [&](HWND h) { return members.count(h) != 0; });
    }
    std::erase(order, hwnd);
    if (tree.size() > 1) {
        std::vector<HWND> owners(tree.size());
        for (std::size_t i = 1; i < tree.size(); ++i) owners[i] = OwnerOf(tree[i]);
        RaiseOwnedAboveOwners(tree, owners);
    }
    order.insert(BelowTopmostWindows(order), tree.begin(), tree.end());
    return true;
}

/// Raises the Qt windows from hwnd upwards, so the window manager stacks them as the list does.
void ApplyFrom(HWND hwnd)
{
    if (QGuiApplication::platformName() == "offscreen") return;  // nothing to raise
    const std::vector<HWND>& order = Order();
    const auto at = std::find(order.begin(), order.end(), hwnd);
    if (at == order.end()) return;
    for (auto it = std::make_reverse_iterator(at + 1); it != order.rend(); ++it) {
        const WindowData* data = DataOfHandle(*it);
        if (data && data->widget && !OuterOf(*data)->isHidden()) RaiseNative(OuterOf(*data));
    }
}

}  // namespace

void ZOrderAdd(HWND hwnd)
{
    std::vector<HWND>& order = Order();
    const WindowData* data = DataOfHandle(hwnd);
    // The list keeps its two rules after every change, and a new window owns none yet: at the
    // top lie the topmost windows with the windows they own (in turn); a topmost window goes
    // first, a window owned by one just above its owner, and one that is neither just below
    // them, above every other window and so above its owner. Placing it so costs a search of
    // the order, not a look at every window.
    if (data && (data->exStyle & WS_EX_TOPMOST)) {
        order.insert(order.begin(), hwnd);
        return;
    }
    if (data && !OwnedByTopmost(data->owner)) {
        order.insert(BelowTopmostWindows(order), hwnd);
        return;
    }
    const auto owner = data ? std::find(order.begin(), order.end(), data->owner) : order.end();
    if (owner != order.end()) {
        order.insert(owner, hwnd);
        return;
    }
    // Unknown to the registry, or its topmost owner not in the list yet: a whole pass places it.
    order.insert(order.begin(), hwnd);
    Normalise();
}

void ZOrderRemove(HWND hwnd)
{
    std::erase(Order(), hwnd);
}

void ZOrderPlace(HWND hwnd, HWND insertAfter)
{
    std::vector<HWND>& order = Order();
    if (std::find(order.begin(), order.end(), hwnd) == order.end() || insertAfter == hwnd) return;
    if (insertAfter == HWND_TOP && BringOwnerTreeToTop(hwnd)) {
        ApplyFrom(hwnd);
        return;
    }
    std::erase(order, hwnd);
    if (insertAfter == HWND_BOTTOM) {
        order.push_back(hwnd);
    } else if (const auto other = std::find(order.begin(), order.end(), insertAfter);
               insertAfter != HWND_TOP && other != order.end()) {
        order.insert(other + 1, hwnd);
    } else {
        order.insert(order.begin(), hwnd);
    }
    Normalise();
    const WindowData* data = DataOfHandle(hwnd);
    if (insertAfter == HWND_BOTTOM && order.back() == hwnd && data && data->widget) {
        if (QGuiApplication::platformName() != "offscreen") OuterOf(*data)->lower();
    } else
        ApplyFrom(hwnd);
}

void NoteActivated(HWND hwnd)
{
    const std::vector<HWND>& order = Order();
    // Activation by the window manager: only when it changes something, or raising the
    // owned windows would activate it again.
    if (!order.empty() && order.front() == hwnd) return;
    ZOrderPlace(hwnd, HWND_TOP);
}

HWND TopLevelWindowOf(const QWidget* widget)
{
    if (!widget) return nullptr;
    HWND hwnd = nullptr;
    if (const auto* outer = dynamic_cast<const OuterWidget*>(widget))
        hwnd = outer->Handle();
    else if (const auto* generic = dynamic_cast<const WindowWidget*>(widget))
        hwnd = generic->Handle();
    if (!hwnd) {
        // A Qt control of the platform's own as a window: rare, so a walk.
        for (HWND h : TopLevelWindows()) {
            const WindowData* data = DataOfHandle(h);
            if (data && data->widget && OuterOf(*data) == widget) return h;
        }
        return nullptr;
    }
    const WindowData* data = DataOfHandle(hwnd);
    return data && data->widget && !(data->style & WS_CHILD) && OuterOf(*data) == widget ? hwnd : nullptr;
}

ActiveNote NoteActiveWindow()
{
    const HWND hwnd = TopLevelWindowOf(QApplication::activeWindow());
    const std::vector<HWND>& order = Order();
    if (!hwnd || std::find(order.begin(), order.end(), hwnd) == order.end()) return {};
    return {hwnd, OwnerOf(hwnd)};
}

namespace {

/// A window that can take the activation: shown on the screen, not minimised, enabled.
bool CanTakeActivation(HWND hwnd)
{
    const WindowData* data = DataOfHandle(hwnd);
    if (!data || !data->widget || (data->style & (WS_CHILD | WS_DISABLED))) return false;
    const QWidget* outer = OuterOf(*data);
    return !outer->isHidden() && !outer->isMinimized() && !outer->testAttribute(Qt::WA_DontShowOnScreen);
}

/// Whether hwnd is leaving or one of the windows it owns, which go with it.
bool GoesWith(HWND hwnd, HWND leaving)
{
    for (std::size_t depth = 0; hwnd && depth <= Order().size(); ++depth, hwnd = OwnerOf(hwnd))
        if (hwnd == leaving) return true;
    return false;
}

/// The window that takes over from the active one: its owner when it can, else the topmost
/// window that can, none of them leaving.
HWND NextActive(const ActiveNote& active, HWND leaving)
{
    if (active.owner && !GoesWith(active.owner, leaving) && CanTakeActivation(active.owner))
        return active.owner;
    for (HWND h : Order())
        if (h != active.hwnd && !GoesWith(h, leaving) && CanTakeActivation(h)) return h;
    return nullptr;
}

void Activate(HWND next)
{
    // Its activation raises it only above the windows that are no longer shown: among the
    // shown ones it keeps its place.
    if (const WindowData* data = next ? DataOfHandle(next) : nullptr; data && data->widget)
        OuterOf(*data)->activateWindow();
}

}  // namespace

void ActivateNextBeforeHiding(HWND leaving)
{
    // Asked before the window goes, so that the window manager never has to pick one.
    const ActiveNote active = NoteActiveWindow();
    if (active.hwnd && GoesWith(active.hwnd, leaving)) Activate(NextActive(active, leaving));
}

void ActivateNextIfGone(const ActiveNote& note)
{
    if (!note.hwnd) return;
    if (const WindowData* data = DataOfHandle(note.hwnd)) {
        const QWidget* outer = data->widget ? OuterOf(*data) : nullptr;
        if (outer && !outer->isHidden() && !outer->isMinimized()) return;  // still shown
    }
    // Another of the program's windows was activated meanwhile: it stays so.
    if (QWidget* active = QApplication::activeWindow(); active && !active->isHidden()) {
        const ActiveNote now = NoteActiveWindow();
        if (now.hwnd && now.hwnd != note.hwnd) return;
    }
    Activate(NextActive(note, note.hwnd));
}

namespace {

/// The windows of the order noted as owned by (or children of) `owner`, top first: found
/// through the registry's relations, not by a look at every window.
std::vector<HWND> RelatedInOrder(HWND owner)
{
    const std::vector<HWND> related = RelatedWindows(owner);
    if (related.empty()) return {};
    const std::unordered_set<HWND> members(related.begin(), related.end());
    std::vector<HWND> result;
    for (HWND h : Order())
        if (members.count(h)) result.push_back(h);
    return result;
}

}  // namespace

void HideOwnedWindows(HWND owner)
{
    for (HWND h : RelatedInOrder(owner)) {
        CWnd* wnd = LookupWindow(h);
        WindowData* data = DataOf(wnd);
        if (!data || data->owner != owner || !data->widget || OuterOf(*data)->isHidden()) continue;
        Dispatch(wnd, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
        if (LookupWindow(h) != wnd) continue;
        OuterOf(*data)->hide();
        data->hiddenWithOwner = true;
        HideOwnedWindows(h);
    }
}

void ShowOwnedWindows(HWND owner)
{
    const std::vector<HWND> order = RelatedInOrder(owner);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {  // bottom first keeps their order
        CWnd* wnd = LookupWindow(*it);
        WindowData* data = DataOf(wnd);
        if (!data || data->owner != owner || !data->hiddenWithOwner || !data->widget) continue;
        data->hiddenWithOwner = false;
        Dispatch(wnd, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
        if (LookupWindow(*it) != wnd) continue;
        QWidget* outer = OuterOf(*data);
        outer->setAttribute(Qt::WA_ShowWithoutActivating, true);
        outer->show();
        RaiseNative(outer);
        ShowOwnedWindows(*it);
    }
}

std::vector<HWND> TopLevelZOrder()
{
    return Order();
}

void SetShownOffScreen(HWND hwnd, bool offScreen)
{
    const WindowData* data = DataOfHandle(hwnd);
    if (!data || !data->widget || (data->style & WS_CHILD)) return;
    QWidget* outer = OuterOf(*data);
    if (outer->testAttribute(Qt::WA_DontShowOnScreen) == offScreen) return;
    // The attribute counts when the window is shown: a shown one is shown again.
    const bool shown = !outer->isHidden();
    if (shown) outer->hide();
    outer->setAttribute(Qt::WA_DontShowOnScreen, offScreen);
    if (shown) outer->show();
}

bool IsShownOffScreen(HWND hwnd)
{
    const WindowData* data = DataOfHandle(hwnd);
    return data && data->widget && OuterOf(*data)->testAttribute(Qt::WA_DontShowOnScreen);
}

}  // namespace platform

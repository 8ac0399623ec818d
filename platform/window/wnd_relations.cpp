/*
 * Gives windows their relations: parent, owner, top-level ancestor, siblings and dialog ids. These
 * are read from each window's data and from the handle registry. A child window's parent is the
 * parent of its Qt widget. A top-level window reports its owner as its parent instead. SetParent
 * and SetOwner keep the registry's relation notes in step with the data, forgetting the old
 * relation before noting the new one.
 */
#include "platform/window/wnd.h"

#include <algorithm>

#include <QTimer>

#include "platform/window/nonclient.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"

using namespace platform;

// --- relations ---------------------------------------------------------------------------------------
CWnd* CWnd::GetParent() const
{
    if (!m_data) return nullptr;
    // A child answers with its parent and a top-level window with its owner, both resolved through
    // LookupWindow.
    return LookupWindow((m_data->style & WS_CHILD) ? m_data->parent : m_data->owner);
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    // Called off the UI thread, the same call runs on the UI thread and its result comes back
    // here.
    if (!IsUiThread()) return CallOnUiThread([&] { return SetParent(pWndNewParent); });
    if (!m_data || !m_data->widget) return nullptr;
    CWnd* previous = GetParent();
    if (m_data->style & WS_CHILD) {
        // A child cannot be left without a parent: a null or widgetless new parent changes nothing
        // and returns null.
        if (!pWndNewParent || !pWndNewParent->GetWidget()) return nullptr;
        // Qt's setParent hides the widget, so its visibility and geometry are saved here and put
        // back after the move.
        const bool visible = !m_data->widget->isHidden();
        const QRect geometry = m_data->widget->geometry();
        m_data->widget->setParent(pWndNewParent->GetWidget());
        m_data->widget->setGeometry(geometry);
        if (visible) m_data->widget->show();
        // When owner and parent are one handle, the note is kept, since it still stands for the
        // owner.
        if (m_data->owner != m_data->parent) ForgetRelated(m_hWnd, m_data->parent);
        m_data->parent = pWndNewParent->m_hWnd;
        NoteRelated(m_hWnd, m_data->parent);
    } else {
        if (m_data->owner != m_data->parent) ForgetRelated(m_hWnd, m_data->owner);
        // The owner becomes the top-level ancestor of the given window, so passing a child makes
        // its top-level window the owner.
        m_data->owner = pWndNewParent ? pWndNewParent->GetTopLevelParent()->m_hWnd : nullptr;
        NoteRelated(m_hWnd, m_data->owner);
    }
    return previous;
}

CWnd* CWnd::GetOwner() const
{
    if (!m_data) return nullptr;
    if (m_data->owner) return LookupWindow(m_data->owner);
    return GetParent();
}

void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    if (!m_data) return;
    // Unlike SetParent, the handle is stored as given, without climbing to a top-level window.
    if (m_data->owner != m_data->parent) ForgetRelated(m_hWnd, m_data->owner);
    m_data->owner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
    NoteRelated(m_hWnd, m_data->owner);
}

CWnd* CWnd::GetTopLevelParent() const
{
    const CWnd* wnd = this;
    // Climbs only through child windows and stops at a parent the registry does not know, so the
    // result is never null; a window without data returns itself.
    while (wnd->m_data && (wnd->m_data->style & WS_CHILD)) {
        CWnd* parent = LookupWindow(wnd->m_data->parent);
        if (!parent) break;
        wnd = parent;
    }
    return const_cast<CWnd*>(wnd);
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    if (!m_data) return nullptr;
    if (nCmd == GW_OWNER) return LookupWindow(m_data->owner);
    if (nCmd == GW_CHILD) {
        const auto children = ChildWindows(m_hWnd);
        return children.empty() ? nullptr : LookupWindow(children.front());
    }
    // Top-level windows in their stacking order, the topmost first.
    const auto siblings = (m_data->style & WS_CHILD) ? ChildWindows(m_data->parent) : TopLevelZOrder();
    const auto it = std::find(siblings.begin(), siblings.end(), m_hWnd);
    switch (nCmd) {
        case GW_HWNDFIRST:
            return siblings.empty() ? nullptr : LookupWindow(siblings.front());
        case GW_HWNDLAST:
            return siblings.empty() ? nullptr : LookupWindow(siblings.back());
        case GW_HWNDNEXT:
            // Next means one step further down the list; a window missing from its own sibling
            // list has neither a next nor a previous one.
            return it == siblings.end() || it + 1 == siblings.end() ? nullptr : LookupWindow(*(it + 1));
        case GW_HWNDPREV:
            return it == siblings.begin() || it == siblings.end() ? nullptr : LookupWindow(*(it - 1));
        default:
            return nullptr;
    }
}

int CWnd::GetDlgCtrlID() const
{
    return m_data ? m_data->id : 0;
}

int CWnd::SetDlgCtrlID(int nID)
{
    if (!m_data) return 0;
    const int previous = m_data->id;
    m_data->id = nID;
    return previous;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    // A frame routes every command to its pane by id, each button of its bars on each idle
    // pass: one visit of the registry, nothing made.
    return FindChildWindow(m_hWnd, nID);
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    // Follows pWnd's parents while each is a child, so indirect descendants count too; the walk
    // ends at a top-level window or an unknown parent.
    for (const CWnd* wnd = pWnd; wnd && wnd->m_data && (wnd->m_data->style & WS_CHILD);) {
        if (wnd->m_data->parent == m_hWnd) return TRUE;
        wnd = LookupWindow(wnd->m_data->parent);
    }
    return FALSE;
}

namespace {

// The screen as a window: only its rectangle is of use.
class DesktopWnd : public CWnd {
public:
    DesktopWnd() { m_hWnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10)); }
};

}  // namespace

CWnd::CWnd(HWND special) : m_hWnd(special) {}

// Each of these carries only its special handle, which is the only member the constructor sets.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd* CWnd::GetDesktopWindow()
{
    // Made on the first call and never deleted, so the pointer stays valid until the program
    // exits.
    static DesktopWnd* desktop = new DesktopWnd;
    return desktop;
}

#include "platform/frame/frame_wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "platform/frame/re_bar.h"
#include "platform/resources/resources.h"
#include "platform/string_table.h"
#include "platform/window/nonclient.h"

namespace {

/// Sets menu items from the command states (the update pass of a popup).
class CMenuCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        ::EnableMenuItem(m_menu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int nCheck) override
    {
        ::CheckMenuItem(m_menu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetText(LPCTSTR lpszText) override
    {
        const UINT state = ::GetMenuState(m_menu, m_nIndex, MF_BYPOSITION);
        ::ModifyMenu(m_menu, m_nIndex,
                     MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), m_nID,
                     lpszText);
    }
    HMENU m_menu = nullptr;
};

/// System commands are not the frame's to grey.
constexpr UINT kFirstSystemCommand = 0xF000;

}  // namespace

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd()
{
    // Menus set with SetMenu belong to whoever made them; the frame owns only what it loaded.
    if (m_hMenuDefault) ::DestroyMenu(m_hMenuDefault);
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    if (lpszMenuName) {
        m_hMenuDefault = ::LoadMenu(nullptr, lpszMenuName);
        if (!m_hMenuDefault) return FALSE;
        m_hMenu = m_hMenuDefault;
    }
    const bool useDefault = rect.left == CW_USEDEFAULT;
    const int x = useDefault ? CW_USEDEFAULT : rect.left;
    const int y = useDefault ? CW_USEDEFAULT : rect.top;
    const int width = useDefault ? CW_USEDEFAULT : rect.right - rect.left;
    const int height = useDefault ? CW_USEDEFAULT : rect.bottom - rect.top;
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, width, height,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, m_hMenu, pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    CString title;
    if (platform::FindString(nIDResource, title)) {
        const int end = title.Find('\n');
        if (end >= 0) title = title.Left(end);
    }
    const bool haveMenu = platform::FindMenuResource(nIDResource) != nullptr;
    if (!Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd,
                haveMenu ? MAKEINTRESOURCE(nIDResource) : nullptr, 0, pContext))
        return FALSE;
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CWnd::PreCreateWindow(cs)) return FALSE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    BuildMenuBar();
    auto* context = static_cast<CCreateContext*>(lpCreateStruct ? lpCreateStruct->lpCreateParams : nullptr);
    if (!OnCreateClient(lpCreateStruct, context)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*)
{
    return TRUE;
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    if (nCmdShow == -1) nCmdShow = IsWindowVisible() ? SW_SHOWNORMAL : SW_SHOW;
    ShowWindow(nCmdShow);
    BringWindowToTop();
}

void CFrameWnd::OnSize(UINT nType, int, int)
{
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd) return;
    RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
}

void CFrameWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT, LPRECT lpRectParam,
                               LPCRECT lpRectClient, BOOL bStretch)
{
    CRect area;
    if (lpRectClient)
        area = *lpRectClient;
    else
        GetClientRect(area);
    CWnd* leftOver = nullptr;
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        const UINT id = static_cast<UINT>(child->GetDlgCtrlID());
        if (id == nIDLeftOver) leftOver = child;
        auto* bar = dynamic_cast<CControlBar*>(child);
        // The style, not the widget: bars of a frame not shown yet are laid out too.
        if (!bar || id < nIDFirst || id > nIDLast || !(bar->GetStyle() & WS_VISIBLE)) continue;
        const DWORD align = bar->GetBarStyle() & CBRS_ALIGN_ANY;
        const bool horizontal = (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0 || align == 0;
        const CSize size = bar->CalcFixedLayout(bStretch, horizontal ? TRUE : FALSE);
        CRect place = area;
        if (align & CBRS_ALIGN_BOTTOM) {
            place.top = std::max(area.top, area.bottom - size.cy);
            area.bottom = place.top;
        } else if (align & CBRS_ALIGN_LEFT) {
            place.right = std::min(area.right, area.left + size.cx);
            area.left = place.right;
        } else if (align & CBRS_ALIGN_RIGHT) {
            place.left = std::max(area.left, area.right - size.cx);
            area.right = place.left;
        } else {
            place.bottom = std::min(area.bottom, area.top + size.cy);
            area.top = place.bottom;
        }
        if (!lpRectParam) bar->MoveWindow(place);
    }
    if (lpRectParam) {
        *lpRectParam = area;
        return;
    }
    if (leftOver) leftOver->MoveWindow(area);
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !pBar->GetSafeHwnd()) return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // A bar inside a re-bar leaves its band empty; the re-bar closes the gap.
    if (auto* rebar = dynamic_cast<CReBar*>(pBar->GetParent())) rebar->LayoutBands();
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    return dynamic_cast<CControlBar*>(GetDlgItem(static_cast<int>(nID)));
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu)
{
    return SetMenuHandle(pMenu ? pMenu->m_hMenu : nullptr);
}

BOOL CFrameWnd::SetMenuHandle(HMENU hMenu)
{
    if (hMenu && !::IsMenu(hMenu)) return FALSE;
    // The menu shown before belongs to whoever set it, except the frame's own default menu.
    m_hMenu = hMenu;
    BuildMenuBar();
    RecalcLayout();
    return TRUE;
}

CMenu* CFrameWnd::GetMenu() const
{
    return CMenu::FromHandle(m_hMenu);
}

void CFrameWnd::DrawMenuBar()
{
    BuildMenuBar();
    RecalcLayout();
}

namespace {

/// Empties a Qt menu or menu bar of its items and of the popups it made for them, which
/// clear() leaves in place: a bar built again and again must not gather hidden popups. They
/// go later, as one of them may be opening right now.
void ClearMenuWidget(QWidget* menu)
{
    const auto made = menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    if (auto* bar = qobject_cast<QMenuBar*>(menu))
        bar->clear();
    else if (auto* popup = qobject_cast<QMenu*>(menu))
        popup->clear();
    for (QMenu* popup : made) popup->deleteLater();
}

// A bar item that opens a popup carries the popup's menu data and place until its Qt menu is made.
constexpr char kPopupHandle[] = "tvxPopup";
constexpr char kPopupIndex[] = "tvxPopupIndex";

/// Makes the Qt menus of a frame's menu bar when the user first reaches for the bar. Each
/// hidden popup is a top-level widget of its own, and the toolkit walks every top-level
/// widget of the program whenever a window is activated: a frame that is opened and never
/// has its menus used should not make opening every later window slower. The menus are
/// made before the toolkit sees the press or key that opens one, so it then opens, moves
/// between and closes them as it always does.
class MenuBarPopupMaker : public QObject {
public:
    MenuBarPopupMaker(QMenuBar* bar, HWND frame) : QObject(bar), m_bar(bar), m_frame(frame)
    {
        bar->installEventFilter(this);
        // The button that shows the items a narrow bar has no room for opens them too.
        for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QMenu*>(child)) child->installEventFilter(this);
        // Alt, which gives the keys to the bar, reaches the window the bar is in.
        if (QWidget* window = bar->window(); window != bar) {
            m_window = window;
            window->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window) {
            // Made while no item of the bar is current: making them later, once Alt has
            // lit an item, would put it out again.
            if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Alt || key == Qt::Key_Meta) MakePopups();
            }
            return false;
        }
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:  // the keys of the bar's keyboard mode
                MakePopups();
                return false;
            case QEvent::Shortcut: {  // Alt and a letter
                if (!MakePopups()) return false;
                // Items that gain a menu make the bar take its letters anew, so this event names
                // one that is gone: the same keys reach the bar again, as it is now.
                const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
                if (keys.isEmpty()) return false;
                const QKeyCombination key = keys[0];
                QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
                QCoreApplication::sendEvent(m_bar, &press);
                QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
                QCoreApplication::sendEvent(m_bar, &release);
                return true;
            }
            default:
                return false;
        }
    }

private:
    /// Returns whether any was made.
    bool MakePopups()
    {
        bool made = false;
        for (QAction* item : m_bar->actions()) {
            const QVariant handle = item->property(kPopupHandle);
            if (!handle.isValid() || item->menu()) continue;
            auto* popup = reinterpret_cast<HMENU>(handle.value<quintptr>());
            const int index = item->property(kPopupIndex).toInt();
            auto* qmenu = new QMenu(item->text(), m_bar);
            item->setMenu(qmenu);
            made = true;
            const HWND self = m_frame;
            // The items are built when the popup opens, after the update pass has set their states.
            QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [self, qmenu, popup, index] {
                if (!IsWindow(self) || !::IsMenu(popup)) return;
                ::SendMessage(self, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                              MAKELPARAM(static_cast<WORD>(index), 0));
                if (!::IsMenu(popup)) return;
                ClearMenuWidget(qmenu);
                platform::FillQtMenu(qmenu, popup);
                for (QAction* action : qmenu->findChildren<QAction*>()) {
                    if (action->menu() || action->isSeparator() || action->property("tvxWired").toBool())
                        continue;
                    action->setProperty("tvxWired", true);
                    const UINT id = action->data().toUInt();
                    QObject::connect(action, &QAction::triggered, qmenu, [self, id] {
                        ::PostMessage(self, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
                    });
                }
            });
        }
        return made;
    }

    QMenuBar* m_bar;
    QWidget* m_window = nullptr;
    HWND m_frame;
};

}  // namespace

void CFrameWnd::BuildMenuBar()
{
    if (!GetWidget()) return;
    if (!m_menuBar) {
        auto* bar = new QMenuBar;
        bar->setNativeMenuBar(false);
        if (!platform::SetMenuStrip(m_hWnd, bar)) {
            delete bar;  // a frame that is a child window has no room for a menu bar
            return;
        }
        m_menuBar = bar;
        m_menuBarItems.clear();
        new MenuBarPopupMaker(bar, m_hWnd);
    }
    std::vector<MenuBarItem> items;
    const bool hasItems = m_hMenu && ::IsMenu(m_hMenu) && ::GetMenuItemCount(m_hMenu) > 0;
    const int count = hasItems ? ::GetMenuItemCount(m_hMenu) : 0;
    for (int i = 0; i < count; ++i) {
        MenuBarItem item;
        item.state = ::GetMenuState(m_hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        CMenu::FromHandle(m_hMenu)->GetMenuString(static_cast<UINT>(i), item.text, MF_BYPOSITION);
        item.popup = ::GetSubMenu(m_hMenu, i);
        item.id = item.popup ? 0 : ::GetMenuItemID(m_hMenu, i);
        items.push_back(item);
    }
    // The popups' items are built when they open, so a bar whose own items are as they were
    // shows the menu as it is now: it is not built again (frames redraw their bar often).
    if (hasItems && items == m_menuBarItems && !m_menuBar->isHidden()) return;
    m_menuBarItems = items;
    ClearMenuWidget(m_menuBar);
    if (!hasItems) {
        m_menuBar->hide();
        platform::SetMenuStrip(m_hWnd, m_menuBar);  // the client area takes the strip's room
        return;
    }
    const HWND self = m_hWnd;
    for (int i = 0; i < count; ++i) {
        const MenuBarItem& item = items[std::size_t(i)];
        const bool enabled = !(item.state & (MF_GRAYED | MF_DISABLED));
        HMENU popup = item.popup;
        // A popup's state carries its item count in the high byte, which may hold the
        // separator bit: only an item without a popup can be a separator.
        if (!popup && (item.state & MF_SEPARATOR)) continue;
        if (!popup) {
            QAction* action = m_menuBar->addAction(QString::fromUtf8(item.text.c_str()));
            const UINT id = item.id;
            action->setData(id);
            action->setEnabled(enabled);
            QObject::connect(action, &QAction::triggered, m_menuBar, [self, id] {
                ::PostMessage(self, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
            });
            continue;
        }
        // Its Qt menu is made when the user first reaches for the bar.
        QAction* action = m_menuBar->addAction(QString::fromUtf8(item.text.c_str()));
        action->setEnabled(enabled);
        action->setProperty(kPopupHandle, QVariant::fromValue(reinterpret_cast<quintptr>(popup)));
        action->setProperty(kPopupIndex, i);
    }
    m_menuBar->show();
    platform::SetMenuStrip(m_hWnd, m_menuBar);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pPopupMenu || !pPopupMenu->m_hMenu) return;
    CMenuCmdUI ui;
    ui.m_menu = pPopupMenu->m_hMenu;
    ui.m_pOther = pPopupMenu;
    ui.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
        ui.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(ui.m_nIndex));
        if (ui.m_nID == 0 || ui.m_nID == static_cast<UINT>(-1)) continue;  // separators and popups
        ui.DoUpdate(this, m_bAutoMenuEnable && ui.m_nID < kFirstSystemCommand);
        // A handler may have removed items.
        ui.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd) return;
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE)) UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName)
{
    CString text = m_strTitle;
    if ((GetStyle() & FWS_ADDTOTITLE) && lpszDocName && *lpszDocName) {
        if (GetStyle() & FWS_PREFIXTITLE) {
            text = lpszDocName;
            text += " - ";
            text += m_strTitle;
        } else {
            text += " - ";
            text += lpszDocName;
        }
    }
    CString current;
    GetWindowText(current);
    if (current != text) SetWindowText(text);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The client pane (a view) gets commands first, then the frame, then the application.
    CWnd* pane = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
    if (pane && pane->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::PostNcDestroy()
{
    m_menuBar = nullptr;  // went with the widget
    delete this;
}

// --- menu bar functions on handles -------------------------------------------------------------------

BOOL SetMenu(HWND hWnd, HMENU hMenu)
{
    auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hWnd));
    return frame ? frame->SetMenuHandle(hMenu) : FALSE;
}

HMENU GetMenu(HWND hWnd)
{
    auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hWnd));
    return frame ? frame->GetMenuHandle() : nullptr;
}

BOOL DrawMenuBar(HWND hWnd)
{
    auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hWnd));
    if (!frame) return FALSE;
    frame->DrawMenuBar();
    return TRUE;
}

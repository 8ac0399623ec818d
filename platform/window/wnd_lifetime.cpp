/*
 * Creates and destroys the Qt widgets behind CWnd objects and binds them to handles. CreateEx
 * checks the class and the parent, fills a WindowData, registers the handle, and builds the client
 * widget; top-level generic windows get an outer widget around it. It then places the window and
 * dispatches WM_CREATE before showing it. DestroyWindowNow undoes this in a fixed order:
 * WM_DESTROY, related windows newest first, timers, WM_NCDESTROY, detaching the widgets,
 * unregistering the handle, and finally PostNcDestroy. Any dispatched handler may destroy the
 * window, so each step after a dispatch checks LookupWindow(hwnd) against the object again.
 */
#include "platform/window/wnd.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "platform/last_error.h"
#include "platform/window/app_hooks.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget_internal.h"

// Win32 error codes given to SetLastError for an unknown window class and for a child created
// without a parent.
constexpr DWORD kErrorCannotFindWindowClass = 1407;
constexpr DWORD kErrorChildWithoutParent = 1406;

using namespace platform;

// --- CCmdTarget-level glue of CWnd ---------------------------------------------------------------
const platform::MessageMap* CWnd::GetThisMessageMap()
{
    // The table holds only a zeroed entry; the map links to CCmdTarget's map as its base.
    static const platform::MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const platform::MessageMap map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}
const platform::MessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

CWnd::CWnd() = default;

// A window still alive when its object is destroyed is torn down first, through the same path as
// DestroyWindow.
CWnd::~CWnd()
{
    if (m_hWnd) DestroyWindowNow(this);
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    // The desktop handle is tested first and answered with the desktop object itself.
    if (hWnd && hWnd == GetDesktopWindow()->m_hWnd) return GetDesktopWindow();
    return LookupWindow(hWnd);
}

QWidget* CWnd::GetWidget() const
{
    return m_data ? m_data->widget.data() : nullptr;
}

// --- creation ----------------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

// Top-level windows become Qt::Tool with WS_EX_TOOLWINDOW and Qt::Window otherwise. They are
// frameless when the style asks for no window-manager frame and stay on top with WS_EX_TOPMOST.
// Children remain plain widgets inside parentWidget.
QWidget* CWnd::CreateWidget(const CREATESTRUCT& cs, QWidget* parentWidget)
{
    Qt::WindowFlags flags = Qt::Widget;
    if (!(cs.style & WS_CHILD)) {
        flags = (cs.dwExStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
        if (!HasWindowManagerFrame(static_cast<DWORD>(cs.style))) flags |= Qt::FramelessWindowHint;
        if (cs.dwExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    }
    return new WindowWidget(m_hWnd, parentWidget, flags);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (!IsUiThread()) {
        // Windows belong to the user-interface thread; a worker's request is carried there.
        return CallOnUiThread([&] {
            return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth, nHeight,
                            hWndParent, nIDorHMenu, lpParam);
        });
    }
    // An object holds one window at a time.
    if (m_hWnd) return FALSE;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        SetLastError(ERROR_INVALID_FUNCTION);  // no windows before the application exists
        return FALSE;
    }
    // The fields follow CREATESTRUCT's declared order, which lists size and position backwards:
    // cy, cx, y, x.
    CREATESTRUCT cs{lpParam,
                    nullptr,
                    nIDorHMenu,
                    hWndParent,
                    nHeight,
                    nWidth,
                    y,
                    x,
                    static_cast<LONG>(dwStyle),
                    lpszWindowName,
                    lpszClassName,
                    dwExStyle};
    // PreCreateWindow may change cs, so the class, style and parent below are read from cs and not
    // from the arguments.
    if (!PreCreateWindow(cs)) return FALSE;
    // A null class name falls back to the AfxWnd class.
    const WindowClass* windowClass = FindWindowClass(cs.lpszClass ? cs.lpszClass : "AfxWnd");
    if (!windowClass) {
        SetLastError(kErrorCannotFindWindowClass);
        return FALSE;
    }
    const DWORD style = static_cast<DWORD>(cs.style);
    CWnd* parent = cs.hwndParent ? LookupWindow(cs.hwndParent) : nullptr;
    if (cs.hwndParent && !parent) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(kErrorChildWithoutParent);
        return FALSE;
    }

    auto data = std::make_unique<WindowData>();
    data->text = cs.lpszName ? cs.lpszName : "";
    data->windowClass = *windowClass;
    // Visible, minimised and maximised are not kept as style bits; ShowWindow acts on them at the
    // end.
    data->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    data->exStyle = cs.dwExStyle;
    if (style & WS_CHILD) {
        data->parent = parent->m_hWnd;
        // For a child the menu handle carries the control id.
        data->id = static_cast<int>(reinterpret_cast<std::intptr_t>(cs.hMenu));
    } else if (parent) {
        data->owner = parent->GetTopLevelParent()->m_hWnd;  // owners are always top-level
    }
    m_data = std::move(data);
    // The handle exists only from this point on. NoteRelated records the parent and the owner so
    // that destruction can find this window from them.
    m_hWnd = RegisterHandle(this);
    NoteRelated(m_hWnd, m_data->parent);
    NoteRelated(m_hWnd, m_data->owner);

    QWidget* widget = CreateWidget(cs, (style & WS_CHILD) ? parent->GetWidget() : nullptr);
    m_data->widget = widget;
    // generic is set only when CreateWidget returned a WindowWidget; any other widget gets a
    // ControlEventFilter instead and no outer widget.
    m_data->generic = dynamic_cast<WindowWidget*>(widget);
    if (!m_data->generic) {
        m_data->eventFilter = std::make_unique<ControlEventFilter>(m_hWnd);
        widget->installEventFilter(m_data->eventFilter.get());
    }
    if (!(style & WS_CHILD) && m_data->generic) {
        // The client part goes inside an outer part that holds the non-client strips.
        auto* outer = new OuterWidget(m_hWnd, widget->windowFlags());
        outer->SetClient(widget);
        if (HasPopupFrame(style)) outer->SetBorder(GetSystemMetrics(SM_CXPOPUPFRAME));
        m_data->outer = outer;
    }
    QWidget* frame = OuterOf(*m_data);
    frame->setEnabled(!(style & WS_DISABLED));
    // A child made without WS_VISIBLE stays hidden when its parent is shown later (a Qt
    // child that was never hidden would appear with its parent).
    if ((style & WS_CHILD) && !(style & WS_VISIBLE)) frame->hide();
    // Only top-level windows get a title and a place in the z-order list, which ZOrderRemove
    // undoes on destruction.
    if (!(style & WS_CHILD)) {
        frame->setWindowTitle(QString::fromUtf8(m_data->text.c_str()));
        ZOrderAdd(m_hWnd);
    }

    int left = cs.x, top = cs.y, width = cs.cx, height = cs.cy;
    if (!(style & WS_CHILD)) {
        // Shared by all windows: default positions step 24 pixels down and right per window and
        // return to the corner after 8, so the ninth default window, with cascade 8, lands back at
        // offset 0.
        static int cascade = 0;
        const QRect screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect(0, 0, 1024, 768);
        if (left == CW_USEDEFAULT) {
            left = screen.left() + 24 * (cascade % 8);
            top = screen.top() + 24 * (cascade % 8);
            ++cascade;
        }
        if (width == CW_USEDEFAULT) {
            // The default size is three quarters of the available screen area, so 1920x1040 gives
            // 1440x780. The height takes its default only together with the width.
            width = screen.width() * 3 / 4;
            height = screen.height() * 3 / 4;
        }
        // WM_GETMINMAXINFO is the first message the window receives; if its handler destroys the
        // window, creation fails.
        if (!ApplyTrackSizes(this, width, height)) return FALSE;
    } else {
        // Children default to the parent's top-left corner and zero size.
        if (left == CW_USEDEFAULT) left = top = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }
    frame->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    if (m_data->outer) m_data->outer->Layout();  // a hidden widget hears of its new size only when shown
    if (m_data->generic) {
        // Scroll bars asked for by WS_HSCROLL or WS_VSCROLL are set up from the stored scroll
        // state before WM_CREATE.
        for (int bar : {static_cast<int>(SB_HORZ), static_cast<int>(SB_VERT)})
            if (style & (bar == static_cast<int>(SB_HORZ) ? WS_HSCROLL : WS_VSCROLL))
                m_data->generic->SetScrollBar(bar, m_data->scroll[bar], true);
    }
    // The whole client area starts invalid with an erase pending, so the first paint draws all of
    // it.
    m_data->invalid = QRegion(QRect(QPoint(0, 0), ClientSize(*m_data)));
    m_data->erasePending = true;

    const HWND hwnd = m_hWnd;
    // A WM_CREATE result of -1 refuses creation; the half-made window is destroyed unless the
    // handler already did so.
    if (Dispatch(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (LookupWindow(hwnd) == this) DestroyWindowNow(this);
        return FALSE;
    }
    if (LookupWindow(hwnd) != this) return FALSE;
    // NoteGeometry may send WM_SIZE and WM_MOVE, whose handlers can destroy the window, so the
    // handle is checked again.
    NoteGeometry(this);
    if (LookupWindow(hwnd) != this) return FALSE;
    // Maximised wins over minimised when both bits are given.
    if (style & WS_VISIBLE)
        ShowWindow((style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                   : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                           : SW_SHOW);
    return LookupWindow(hwnd) == this;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(nID)), lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext)
{
    // Create always makes a child window and uses no extended style.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

// --- destruction ---------------------------------------------------------------------------------------
BOOL DestroyWindowNow(CWnd* wnd)
{
    WindowData* data = DataOf(wnd);
    // The destroying flag stops re-entry: destroying the window again while it is already going
    // returns FALSE.
    if (!wnd->m_hWnd || !data || data->destroying) return FALSE;
    data->destroying = true;
    const HWND hwnd = wnd->m_hWnd;
    // Only top-level windows note the active window and hand activation on before hiding;
    // ActivateNextIfGone uses that note at the end.
    const ActiveNote active = (data->style & WS_CHILD) ? ActiveNote{} : NoteActiveWindow();
    if (!(data->style & WS_CHILD)) ActivateNextBeforeHiding(hwnd);
    ForgetInputWindow(hwnd, data->widget);
    AbortModalLoop(*data);

    // WM_DESTROY is sent while the window and its children still exist.
    Dispatch(wnd, WM_DESTROY, 0, 0);
    // Children and owned windows go before the window itself, newest first.
    std::vector<HWND> all = RelatedWindows(hwnd);
    // The list is a copy, and each entry is looked up again and checked to still be a child or an
    // owned window, since destroying one may already have destroyed others.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        CWnd* other = LookupWindow(*it);
        const WindowData* otherData = DataOf(other);
        if (other && otherData && (otherData->parent == hwnd || otherData->owner == hwnd))
            DestroyWindowNow(other);
    }
    for (auto& [id, timer] : data->timers) {
        timer.first->stop();
        timer.first.release()->deleteLater();  // it may be the timer whose handler runs now
    }
    data->timers.clear();
    // WM_NCDESTROY is the last message dispatched to the window.
    Dispatch(wnd, WM_NCDESTROY, 0, 0);

    QWidget* widget = OuterOf(*data);
    if (data->generic) data->generic->Detach();
    if (data->outer) data->outer->Detach();
    if (!(data->style & WS_CHILD)) ZOrderRemove(hwnd);
    if (data->dragEnd) {
        data->dragEnd->stop();
        data->dragEnd.release()->deleteLater();  // its timeout may be what runs now
    }
    if (data->eventFilter) {
        static_cast<ControlEventFilter*>(data->eventFilter.get())->Detach();
        if (data->widget) data->widget->removeEventFilter(data->eventFilter.get());
    }
    ForgetRelated(hwnd, data->parent);
    ForgetRelated(hwnd, data->owner);
    // From here on LookupWindow(hwnd) no longer yields this object, which is what callers test to
    // learn that a window went.
    UnregisterHandle(hwnd);
    wnd->m_hWnd = nullptr;
    // The data is moved out so that m_data is already null for code reached from hiding or
    // deleting the widget, while the data itself stays alive until the widget has been dealt with.
    std::unique_ptr<WindowData> gone = std::move(wnd->m_data);
    if (widget) {
        widget->hide();
        // Inside a Qt event the widget may still be on the stack; delete it once that is over.
        if (EventDepth() > 0)
            widget->deleteLater();
        else
            delete widget;
    }
    gone.reset();
    ActivateNextIfGone(active);
    if (GetAppHooks().windowDestroyed) GetAppHooks().windowDestroyed(wnd);
    wnd->PostNcDestroy();  // may delete wnd
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    // A request from another thread is carried to the user-interface thread, as creation is.
    if (!IsUiThread()) return CallOnUiThread([this] { return DestroyWindow(); });
    return DestroyWindowNow(this);
}

void CWnd::OnNcDestroy()
{
    Default();
}

// Takes over a window held by another CWnd: its data moves here and the handle is rebound to this
// object. This fails when the handle is unknown, already belongs to this object, or this object
// has a window of its own. The old object is left with no handle, and PreSubclassWindow runs only
// after the switch.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    CWnd* previous = LookupWindow(hWnd);
    if (!previous || previous == this || m_hWnd) return FALSE;
    m_data = std::move(previous->m_data);
    previous->m_hWnd = nullptr;
    m_hWnd = hWnd;
    RebindHandle(hWnd, this);
    PreSubclassWindow();
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    // The window cannot live without an object here, so it stays with this one.
    return nullptr;
}

/*
 * Emulates the Win32 timer, mouse-capture, keyboard-focus, activation and key-state calls on top
 * of Qt. Capture, focus and the window under the cursor are kept as three plain HWND globals and
 * read back through LookupWindow. Window timers are QTimers stored in each window's data under
 * their id; timers with no window live in a separate map of their own. SetTimer, KillTimer and
 * SetFocus carry a call made on another thread over to the user-interface thread. Because a
 * dispatched handler may destroy windows, results are looked up again after each dispatch, and
 * ForgetInputWindow must run when a window goes so that none of the globals keeps its handle.
 */
#include "platform/window/wnd.h"

#include <algorithm>
#include <map>
#include <memory>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "platform/kernel/threads.h"
#include "platform/last_error.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"
#include "platform/qt_types_internal.h"

namespace platform {

namespace {

// These hold handles, not objects, so each reader goes through LookupWindow to reach the window.
HWND g_capture = nullptr;
HWND g_focus = nullptr;
HWND g_cursorWindow = nullptr;

}  // namespace

HWND CursorWindow()
{
    return g_cursorWindow;
}
void SetCursorWindow(HWND hwnd)
{
    g_cursorWindow = hwnd;
}

// Clears every global that names hwnd; for capture it also lets go of Qt's mouse grab, but only
// when a widget is passed.
void ForgetInputWindow(HWND hwnd, QWidget* widget)
{
    if (g_capture == hwnd) {
        g_capture = nullptr;
        if (widget) widget->releaseMouse();
    }
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_cursorWindow == hwnd) g_cursorWindow = nullptr;
}

}  // namespace platform

using namespace platform;

// --- timers, capture, focus -------------------------------------------------------------------------------
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    if (!IsUiThread()) return CallOnUiThread([&] { return SetTimer(nIDEvent, nElapse, lpfnTimer); });
    if (!m_data) return 0;
    // Setting an id that is already in use replaces its timer: the old QTimer is stopped and
    // dropped before the new one is stored under the same key.
    KillTimer(nIDEvent);
    auto timer = std::make_unique<QTimer>();
    // An elapse of zero becomes 1 ms, so the timer does not fire on every pass of the event loop.
    timer->setInterval(static_cast<int>(std::max<UINT>(nElapse, 1)));
    const HWND hwnd = m_hWnd;
    // The lambda captures the handle rather than this and checks IsWindow first, so a tick after
    // the window went does nothing. With a callback, the callback is called directly and an
    // exception is reported instead of escaping into Qt's event loop; without one, WM_TIMER goes
    // through the queued dispatch with the cursor position in the message.
    QObject::connect(timer.get(), &QTimer::timeout, [hwnd, nIDEvent, lpfnTimer] {
        if (!IsWindow(hwnd)) return;
        if (lpfnTimer) {
            try {
                lpfnTimer(hwnd, WM_TIMER, nIDEvent, GetTickCount());
            } catch (const std::exception& error) {
                ReportHandlerFailure(error.what());
            }
            return;
        }
        POINT pt{};
        GetCursorPos(&pt);
        DispatchQueued(MSG{hwnd, WM_TIMER, nIDEvent, 0, GetTickCount(), pt});
    });
    timer->start();
    m_data->timers[nIDEvent] = {std::move(timer), lpfnTimer};
    // An id of 0 still returns 1, so the caller sees success, since zero means failure; the timer
    // itself stays stored under 0.
    return nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    if (!IsUiThread()) return CallOnUiThread([&] { return KillTimer(nIDEvent); });
    if (!m_data) return FALSE;
    auto it = m_data->timers.find(nIDEvent);
    if (it == m_data->timers.end()) return FALSE;
    it->second.first->stop();
    // Erasing the unique_ptr would delete the QTimer at once, so ownership is released first and
    // the deletion is left to the event loop.
    it->second.first.release()->deleteLater();  // the handler of this very timer may be running
    m_data->timers.erase(it);
    return TRUE;
}

namespace {

// Timers of the user-interface thread that belong to no window (SetTimer with a null window).
std::map<UINT_PTR, std::unique_ptr<QTimer>>& ThreadTimers()
{
    // Allocated once and never freed, so the map stays usable however static destruction is
    // ordered.
    static auto* timers = new std::map<UINT_PTR, std::unique_ptr<QTimer>>;
    return *timers;
}

}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (hWnd) {
        CWnd* wnd = LookupWindow(hWnd);
        if (!wnd) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        return wnd->SetTimer(nIDEvent, uElapse, lpTimerFunc);
    }
    // With no window there is nobody to receive WM_TIMER, so a callback is required.
    if (!lpTimerFunc) return 0;
    if (!IsUiThread())
        return CallOnUiThread([&] { return ::SetTimer(nullptr, nIDEvent, uElapse, lpTimerFunc); });
    // nIDEvent is ignored for windowless timers: each call takes the next number, the first being
    // 0x7F01, and numbers are never reused.
    static UINT_PTR next = 0x7F00;  // well apart from the small ids windows use
    const UINT_PTR id = ++next;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(static_cast<int>(std::max<UINT>(uElapse, 1)));
    QObject::connect(timer.get(), &QTimer::timeout, [id, lpTimerFunc] {
        try {
            lpTimerFunc(nullptr, WM_TIMER, id, GetTickCount());
        } catch (const std::exception& error) {
            ReportHandlerFailure(error.what());
        }
    });
    timer->start();
    ThreadTimers()[id] = std::move(timer);
    return id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (hWnd) {
        CWnd* wnd = LookupWindow(hWnd);
        return wnd ? wnd->KillTimer(uIDEvent) : FALSE;
    }
    if (!IsUiThread()) return CallOnUiThread([&] { return ::KillTimer(nullptr, uIDEvent); });
    auto it = ThreadTimers().find(uIDEvent);
    if (it == ThreadTimers().end()) return FALSE;
    it->second->stop();
    it->second.release()->deleteLater();  // its own callback may be the caller
    ThreadTimers().erase(it);
    return TRUE;
}

// The new capture is recorded before any message goes out. The old widget's grab is released only
// when it is a different widget, and the old window gets WM_CAPTURECHANGED with the new handle in
// lParam.
CWnd* CWnd::SetCapture()
{
    const HWND previous = g_capture;
    g_capture = m_hWnd;
    // The capture itself is ours (window_widget.cpp redirects the mouse); Qt's grab only
    // helps where the platform offers one.
    if (QWidget* w = GetWidget(); w && w->isVisible() && QGuiApplication::platformName() != "offscreen")
        w->grabMouse();
    if (previous && previous != m_hWnd) {
        if (CWnd* old = LookupWindow(previous)) {
            if (old->GetWidget() && old->GetWidget() != GetWidget()) old->GetWidget()->releaseMouse();
            Dispatch(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
        }
    }
    // Looked up after the dispatch, so this is null if the old window's WM_CAPTURECHANGED handler
    // destroyed it.
    return LookupWindow(previous);
}

CWnd* CWnd::GetCapture()
{
    return LookupWindow(g_capture);
}

CWnd* CWnd::SetFocus()
{
    if (!IsUiThread()) return CallOnUiThread([&] { return SetFocus(); });
    const HWND previous = g_focus;
    if (!m_data) return nullptr;
    if (m_data->widget) m_data->widget->setFocus(Qt::OtherFocusReason);
    // Nothing is sent when this window already has focus. Otherwise the old window gets
    // WM_KILLFOCUS with the new handle first; WM_SETFOCUS, carrying the old handle, is then
    // skipped if that handler destroyed this window or moved focus elsewhere.
    if (previous != m_hWnd) {
        g_focus = m_hWnd;
        if (CWnd* old = LookupWindow(previous))
            Dispatch(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
        if (LookupWindow(g_focus) == this) Dispatch(this, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return LookupWindow(previous);
}

CWnd* CWnd::GetFocus()
{
    return LookupWindow(g_focus);
}

CWnd* CWnd::GetActiveWindow()
{
    return LookupWindow(TopLevelWindowOf(QApplication::activeWindow()));
}

CWnd* CWnd::SetActiveWindow()
{
    CWnd* previous = GetActiveWindow();
    if (!m_data || !m_data->widget) return previous;
    // Only top-level windows take part in the z-order list; a child just has its outer widget
    // activated.
    if (!(m_data->style & WS_CHILD)) ZOrderPlace(m_hWnd, HWND_TOP);
    OuterOf(*m_data)->activateWindow();
    return previous;
}

BOOL CWnd::SetForegroundWindow()
{
    if (!m_data || !m_data->widget) return FALSE;
    // Acts on the top-level parent even when it is called on a child, and returns TRUE even when
    // that parent has no widget.
    CWnd* top = GetTopLevelParent();
    if (WindowData* data = DataOf(top); data && data->widget) {
        ZOrderPlace(top->m_hWnd, HWND_TOP);
        OuterOf(*data)->activateWindow();
    }
    return TRUE;
}

void CWnd::BringWindowToTop()
{
    if (!m_data || !m_data->widget) return;
    if (m_data->style & WS_CHILD)
        m_data->widget->raise();
    else
        ZOrderPlace(m_hWnd, HWND_TOP);
}

// An lParam of 0 tells the old window that capture went to no window. Returns TRUE even when
// nothing had capture.
BOOL ReleaseCapture()
{
    const HWND previous = g_capture;
    g_capture = nullptr;
    if (CWnd* old = LookupWindow(previous)) {
        if (old->GetWidget()) old->GetWidget()->releaseMouse();
        Dispatch(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    return g_capture;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    *lpPoint = platform::ToPoint(QCursor::pos());
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    QCursor::setPos(x, y);
    return TRUE;
}

// Only the down bit is ever set, read from Qt's current modifiers and mouse buttons; the toggle
// bit stays clear, and any other key reads as up.
short GetKeyState(int nVirtKey)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    bool down = false;
    switch (nVirtKey) {
        case VK_SHIFT:
            down = modifiers & Qt::ShiftModifier;
            break;
        case VK_CONTROL:
            down = modifiers & Qt::ControlModifier;
            break;
        case VK_MENU:
            down = modifiers & Qt::AltModifier;
            break;
        case VK_LBUTTON:
            down = buttons & Qt::LeftButton;
            break;
        case VK_RBUTTON:
            down = buttons & Qt::RightButton;
            break;
        case VK_MBUTTON:
            down = buttons & Qt::MiddleButton;
            break;
        default:
            break;
    }
    return down ? static_cast<short>(0x8000) : 0;
}

// No separate asynchronous state is kept, so this gives the same answer as GetKeyState.
short GetAsyncKeyState(int nVirtKey)
{
    return GetKeyState(nVirtKey);
}

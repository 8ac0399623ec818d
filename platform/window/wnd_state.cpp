/*
 * Reads and changes a window's state: style bits, visibility, show state, enabling and text. The
 * stored style never holds the visible, minimised or maximised bits. GetStyle adds them from the
 * outer Qt widget, and ModifyStyle strips them again after comparing. Changes that touch widgets
 * are moved to the UI thread and turned into Qt calls, with WM_SHOWWINDOW and WM_ENABLE dispatched
 * on the way. A dispatched message can leave the handle no longer mapped to this object, so
 * ShowWindow checks this after each one before going on.
 */
#include "platform/window/wnd.h"

#include <algorithm>

#include "platform/last_error.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget_internal.h"

using namespace platform;

// --- state
// ---------------------------------------------------------------------------------------------------
DWORD CWnd::GetStyle() const
{
    if (!m_data) return 0;
    DWORD style = m_data->style;
    // These three bits come from the live Qt state, not from the stored style.
    if (QWidget* w = OuterOf(*m_data)) {
        if (!w->isHidden()) style |= WS_VISIBLE;
        if (w->isMinimized()) style |= WS_MINIMIZE;
        if (w->isMaximized()) style |= WS_MAXIMIZE;
    }
    return style;
}

DWORD CWnd::GetExStyle() const
{
    return m_data ? m_data->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    if (!IsUiThread()) return CallOnUiThread([&] { return ModifyStyle(dwRemove, dwAdd, nFlags); });
    if (!m_data) return FALSE;
    const DWORD before = GetStyle();
    const DWORD after = (before & ~dwRemove) | dwAdd;
    // Nothing changes, so nothing is stored, sent or shown and the result is FALSE.
    if (before == after) return FALSE;
    // The Qt-derived bits are stripped before storing; a change to WS_VISIBLE is carried out below
    // through ShowWindow.
    m_data->style = after & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    if ((before ^ after) & WS_CHILD) NoteChildStyle(m_hWnd, (after & WS_CHILD) != 0);
    // Only the Qt widget's enabled state follows here; no WM_ENABLE is dispatched, unlike
    // EnableWindow.
    if ((before ^ after) & WS_DISABLED) OuterOf(*m_data)->setEnabled(!(after & WS_DISABLED));
    if (m_data->outer && ((before ^ after) & (WS_CAPTION | WS_THICKFRAME | WS_POPUP))) {
        // The frame follows the style: a caption the window manager draws, or the platform's
        // sizing border of a captionless popup.
        QWidget* outer = m_data->outer;
        // The window is framed when both bits of WS_CAPTION are set or it is not a popup: WS_POPUP
        // alone gives frameless, while WS_POPUP with WS_CAPTION gives framed.
        const bool framed = (after & WS_CAPTION) == WS_CAPTION || !(after & WS_POPUP);
        // The flag is touched only when it disagrees, since setting it hides the window, which is
        // then shown again if it was shown.
        if (outer->windowFlags().testFlag(Qt::FramelessWindowHint) == framed) {
            const bool shown = !outer->isHidden();
            outer->setWindowFlag(Qt::FramelessWindowHint, !framed);  // hides the window
            if (shown) outer->show();
        }
        const int border = HasPopupFrame(after) ? GetSystemMetrics(SM_CXPOPUPFRAME) : 0;
        if (border != m_data->outer->Border()) m_data->outer->SetBorder(border);
        NoteGeometry(this);
        // m_data is checked again after NoteGeometry: a cleared m_data means the window is gone,
        // and nothing more is done.
        if (!m_data) return TRUE;
    }
    if ((before ^ after) & WS_VISIBLE) ShowWindow((after & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    // Any nFlags are added to a SetWindowPos that moves, sizes, restacks and activates nothing.
    if (nFlags)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    // Only the stored extended style changes, apart from the optional SetWindowPos; no Qt call
    // follows from the bits themselves.
    if (!m_data) return FALSE;
    const DWORD before = m_data->exStyle;
    const DWORD after = (before & ~dwRemove) | dwAdd;
    if (before == after) return FALSE;
    m_data->exStyle = after;
    if (nFlags)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!IsUiThread()) return CallOnUiThread([&] { return ShowWindow(nCmdShow); });
    if (!m_data || !m_data->widget) return FALSE;
    QWidget* widget = OuterOf(*m_data);
    // The handle is kept so that, after each dispatched message, LookupWindow can tell whether
    // this object still stands for it.
    const HWND hwnd = m_hWnd;
    const bool wasVisible = !widget->isHidden();
    const bool topLevel = !(m_data->style & WS_CHILD);
    m_data->hiddenWithOwner = false;  // the program decides from now on
    if (nCmdShow == SW_HIDE) {
        if (wasVisible) {
            // The active window is noted before hiding, so ActivateNextIfGone can pass activation
            // on if this window or one it owns was active.
            const ActiveNote active = topLevel ? NoteActiveWindow() : ActiveNote{};
            if (topLevel) ActivateNextBeforeHiding(hwnd);
            Dispatch(this, WM_SHOWWINDOW, FALSE, 0);
            if (LookupWindow(hwnd) == this) widget->hide();
            if (topLevel) HideOwnedWindows(hwnd);
            ActivateNextIfGone(active);
        }
        // The result is the earlier visibility: hiding a hidden window dispatches nothing and
        // returns FALSE.
        return wasVisible;
    }
    if (!wasVisible) {
        Dispatch(this, WM_SHOWWINDOW, TRUE, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window.
        if (LookupWindow(hwnd) != this) return FALSE;
        // A window the program placed (or left where it was made) appears with its frame,
        // the window manager's caption included, on the screen.
        const bool restored = nCmdShow != SW_SHOWMINIMIZED && nCmdShow != SW_MINIMIZE &&
                              nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_SHOWMAXIMIZED;
        if (topLevel && restored) {
            KeepOnWorkArea(this);
            if (LookupWindow(hwnd) != this) return FALSE;
        }
    }
    // The attribute stays on the widget, so it is set for the no-activate commands and cleared for
    // every other command.
    widget->setAttribute(Qt::WA_ShowWithoutActivating, nCmdShow == SW_SHOWNA ||
                                                           nCmdShow == SW_SHOWNOACTIVATE ||
                                                           nCmdShow == SW_SHOWMINNOACTIVE);
    // Child windows ignore the minimise, maximise and restore forms and are simply shown.
    switch (topLevel ? nCmdShow : SW_SHOW) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            widget->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            widget->showMaximized();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT: {
            // Qt puts back the rectangle it knew, and that notes itself as the normal one:
            // the platform's own comes back after it.
            const QRect normal = m_data->normalRect;
            widget->showNormal();
            if (topLevel && LookupWindow(hwnd) == this) RestoreNormalRect(*m_data, normal);
            break;
        }
        default:
            widget->show();
            break;
    }
    // The window went away during the show, so only the earlier visibility is returned.
    if (LookupWindow(hwnd) != this) return wasVisible;
    if (topLevel) {
        const bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                              nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_MINIMIZE;
        // A newly shown window comes to the top even with a no-activate command; an already
        // visible one moves only when activated.
        if (activate || !wasVisible) ZOrderPlace(hwnd, HWND_TOP);
    }
    NoteGeometry(this);
    // Owned windows hidden together with this one come back, unless it was shown minimised.
    if (LookupWindow(hwnd) == this && topLevel && !widget->isMinimized()) ShowOwnedWindows(hwnd);
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    // Both the outer and the inner widget must be visible; Qt's isVisible is false while any
    // ancestor is hidden.
    return m_data && m_data->widget && OuterOf(*m_data)->isVisible() && m_data->widget->isVisible();
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_data && !(m_data->style & WS_DISABLED);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!IsUiThread()) return CallOnUiThread([&] { return EnableWindow(bEnable); });
    if (!m_data || !m_data->widget) return FALSE;
    const BOOL wasDisabled = (m_data->style & WS_DISABLED) != 0;
    if (bEnable)
        m_data->style &= ~WS_DISABLED;
    else
        m_data->style |= WS_DISABLED;
    OuterOf(*m_data)->setEnabled(bEnable != FALSE);
    // WM_ENABLE goes out only on a real change: for example, disabled (1) and enabling (1) match
    // and the message is sent, while enabling an enabled window sends nothing.
    if (wasDisabled == (bEnable != FALSE)) Dispatch(this, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    // The result is the earlier disabled state, not success.
    return wasDisabled;
}

BOOL CWnd::IsIconic() const
{
    return m_data && m_data->widget && OuterOf(*m_data)->isMinimized();
}
BOOL CWnd::IsZoomed() const
{
    return m_data && m_data->widget && OuterOf(*m_data)->isMaximized();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString));
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    // A zero or negative size copies nothing and sends no message.
    if (nMaxCount <= 0) return 0;
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                          reinterpret_cast<LPARAM>(lpszStringBuf)));
}

void CWnd::GetWindowText(CString& rString) const
{
    const int length = GetWindowTextLength();
    // There is one byte more than the length, for the terminator. The buffer is then cut to the
    // count WM_GETTEXT reports, and a negative count gives an empty string. For example, length 5
    // gives a buffer of 6, a limit of 6, 5 copied and a final size of 5.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowText(buffer.data(), length + 1);
    buffer.resize(static_cast<std::size_t>(std::max(copied, 0)));
    rString = CString(std::move(buffer));
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
}

CString CWnd::GetClassName() const
{
    return m_data ? m_data->windowClass.name : CString();
}

void CWnd::ApplyWindowText(const CString& text)
{
    // Only top-level windows show their text as a Qt window title.
    if (m_data && m_data->widget && !(m_data->style & WS_CHILD))
        OuterOf(*m_data)->setWindowTitle(QString::fromUtf8(text.c_str()));
}

CString CWnd::ReadWindowText() const
{
    return m_data ? m_data->text : CString();
}

int GetWindowTextA(HWND hWnd, LPTSTR lpString, int nMaxCount)
{
    if (nMaxCount <= 0) return 0;
    return static_cast<int>(
        SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

BOOL SetWindowTextA(HWND hWnd, LPCTSTR lpString)
{
    // An unknown handle fails with ERROR_INVALID_WINDOW_HANDLE set, and no message is sent.
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Success is a nonzero result from WM_SETTEXT.
    return SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0;
}

/*
 * Routes window messages for CWnd. Sending runs the handler at once on the UI thread, moving the
 * call there from other threads, while posting queues a MSG for the UI thread to deliver later.
 * WindowProc tries OnWndMsg first, which sends commands and notifications through OnCommand or
 * OnNotify into the OnCmdMsg chain and other messages through the message map, and falls back to
 * DefWindowProc for default behaviour. Handles are resolved through the registry on each delivery,
 * so a handle whose window was destroyed is skipped or fails with ERROR_INVALID_WINDOW_HANDLE. The
 * same file also assigns ids to registered message names and searches and enumerates top-level
 * windows.
 */
#include "platform/window/wnd.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <strings.h>

#include <QPainter>

#include "platform/window/app_hooks.h"
#include "platform/kernel/threads.h"
#include "platform/last_error.h"
#include "platform/window/cursor.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget_internal.h"
#include "platform/menu/system_menu.h"

using namespace platform;

// --- messages ----------------------------------------------------------------------------------------------
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Forwards to the free SendMessage below with this window's handle, so a call from another
    // thread is moved to the UI thread and a destroyed window sets ERROR_INVALID_WINDOW_HANDLE.
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Goes through the free PostMessage: the message is handled later on the UI thread, after this
    // call has returned.
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Delivers depth first: each child, and with bDeep all of that child's descendants, is handled
// before the next sibling.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    // Every idle pass walks every shown window so: the children come with their objects in
    // one visit of the registry, and a child is looked up again only once a handler has
    // destroyed a window.
    const std::vector<WindowObject> children = ChildWindowObjects(m_hWnd);
    // While this counter stays the same, every object in children is still alive and still bound
    // to its handle.
    const std::uint64_t removals = WindowRemovals();
    for (auto [child, wnd] : children) {
        if (WindowRemovals() != removals) wnd = LookupWindow(child);
        // A child destroyed by an earlier handler is skipped.
        if (!wnd) continue;
        Dispatch(wnd, message, wParam, lParam);
        // Recursion happens only if the child still maps to the same object, so an object
        // destroyed or rebound by its own handler is never walked.
        if (bDeep && (WindowRemovals() == removals || LookupWindow(child) == wnd))
            wnd->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

LRESULT CWnd::Default()
{
    MSG msg;
    // With no message being handled, the call answers 0.
    if (!CurrentMessage(msg)) return 0;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // A handled message keeps the result its handler stored; anything else gets the default
    // answer.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Returns TRUE only when some handler took the message; on FALSE *pResult is left untouched.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        // A null lParam has no NMHDR to read, and OnNotify dereferences it, so the message is
        // refused here.
        if (!lParam) return FALSE;
        LRESULT result = 0;
        if (!OnNotify(wParam, lParam, &result)) return FALSE;
        *pResult = result;
        return TRUE;
    }
    const MessageMapEntry* entry = FindMessageEntry(message);
    if (!entry) return FALSE;
    // The result starts at 0, so a map handler that sets nothing answers 0.
    DispatchArgs args{message, wParam, lParam, 0, nullptr, 0};
    entry->thunk(this, args);
    *pResult = args.result;
    return TRUE;
}

namespace {

// Answers only "is it enabled", as a click on a menu item needs to know.
class EnabledProbe : public CCmdUI {
public:
    // Starts true, so a command with no update handler, or one whose handler never calls Enable,
    // counts as enabled.
    bool enabled = true;
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
    }
    // Check marks and text do not affect whether a command runs.
    void SetCheck(int) override {}
    void SetText(LPCTSTR) override {}
};

}  // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word of wParam is the command id and the high word is the notification code.
    const UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    if (lParam == 0) {
        // A menu command or accelerator: a command its update handler disabled does not run.
        EnabledProbe probe;
        probe.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        // Returns TRUE, so a disabled command counts as handled and never falls through to
        // DefWindowProc.
        if (!probe.enabled) return TRUE;
        // Whatever the high word held, for example 1 for an accelerator, the command is routed as
        // CN_COMMAND.
        code = CN_COMMAND;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    // OnWndMsg refuses a null lParam before calling this.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    NotifyArgs notify{header, pResult};
    // Packs the notification code into the low word and WM_NOTIFY (0x4E) into the high word: code
    // -2 becomes 0xFFFE and gives 0x004EFFFE.
    return OnCmdMsg(static_cast<UINT>(header->idFrom),
                    static_cast<int>(MAKELONG(static_cast<WORD>(header->code), WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The window's own handlers take the first turn.
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Top-level windows (frames, dialogs) let the application have commands nobody took.
    const AppHooks& app = GetAppHooks();
    const bool isCommand = nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI;
    // Only command and update-UI codes reach the application, and only from a created window
    // without WS_CHILD; everything else answers FALSE.
    if (app.onCmdMsg && isCommand && m_hWnd && !(GetStyle() & WS_CHILD))
        return app.onCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    // The base class takes no messages, so a walk continues past it.
    return FALSE;
}

// Offers the message to its target window and then to each parent while the window is a child,
// stopping at the first window that returns TRUE, after hWndStop, or at a handle that has no
// object.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND hwnd = pMsg->hwnd; hwnd;) {
        CWnd* wnd = LookupWindow(hwnd);
        if (!wnd) break;
        if (wnd->PreTranslateMessage(pMsg)) return TRUE;
        // A PreTranslateMessage may have destroyed its window, so wnd is not read again once its
        // handle has left the registry.
        if (hwnd == hWndStop || !LookupWindow(hwnd)) break;
        const WindowData* data = DataOf(wnd);
        // A window without WS_CHILD ends the walk even if it has an owner.
        hwnd = data && (data->style & WS_CHILD) ? data->parent : nullptr;
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    NoteDefaultReached(m_hWnd, message);
    WindowData* data = m_data.get();
    // A window with no data answers 0 to every message.
    if (!data) return 0;
    const bool child = data->style & WS_CHILD;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_SETTEXT:
            // A null lParam clears the text.
            data->text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : "";
            ApplyWindowText(data->text);
            return TRUE;
        case WM_GETTEXT: {
            // A zero-size buffer leaves no room even for the terminator.
            if (wParam == 0 || !lParam) return 0;
            const CString text = ReadWindowText();
            // Copies at most wParam - 1 characters and always terminates: "Hello world" into a
            // 5-byte buffer gives "Hell" and returns 4.
            const auto count = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), wParam - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), count);
            reinterpret_cast<char*>(lParam)[count] = '\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH:
            return ReadWindowText().GetLength();
        case WM_ERASEBKGND: {
            PaintTarget* target = data->paintTarget;
            // Erases only while painting and when the class has a background; 0 tells PaintPending
            // that the WM_PAINT handler must still erase.
            if (!target || !data->windowClass.background) return 0;
            std::unique_lock<std::recursive_mutex> lock;  // workers may be drawing on the surface
            if (data->generic) lock = std::unique_lock(data->generic->SurfaceMutex());
            target->painter->fillRect(target->surface->rect(), ToQColor(*data->windowClass.background));
            return 1;
        }
        case WM_NCPAINT:
            PaintDefaultFrame(this);
            return 0;
        case WM_NCHITTEST:
            return NonClientHitTest(
                this, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        case WM_SETCURSOR: {
            if (child) {
                CWnd* parent = LookupWindow(data->parent);
                // A parent that answers TRUE decides the cursor; otherwise the class cursor is
                // used over the client area.
                if (parent && Dispatch(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            }
            if (LOWORD(lParam) == HTCLIENT && m_data && m_data->windowClass.cursor)
                ::SetCursor(m_data->windowClass.cursor);
            return FALSE;
        }
        case WM_SYSCOMMAND:
            // The low four bits of the system command are masked off before matching.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    ShowWindow(SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(SW_MAXIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(SW_RESTORE);
                    break;
                case SC_CLOSE:
                    // Closing goes through WM_CLOSE, so a handler can refuse; the default destroys
                    // the window.
                    SendMessage(WM_CLOSE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(DragIconOf(this));
        case WM_SETICON:
            // wParam ICON_BIG selects the large icon; any other value selects the small one.
            return reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG));
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(GetIcon(wParam == ICON_BIG));
        case WM_SYSKEYDOWN:
            if (wParam == VK_SPACE) ShowSystemMenu(GetTopLevelParent());
            return 0;
        case WM_MOUSEWHEEL:
        case WM_CONTEXTMENU:
        case WM_HELP:
            // Not handled here: the parent may want it.
            if (child) {
                // A child returns its parent's answer; a top-level window answers 0.
                if (CWnd* parent = LookupWindow(data->parent))
                    return Dispatch(parent, message, wParam, lParam);
            }
            return 0;
        default:
            return 0;
    }
}

// --- free functions ----------------------------------------------------------------------------------------
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reaches every top-level window that has an object, and returns TRUE whatever the handlers
    // answered.
    if (hWnd == HWND_BROADCAST) {
        platform::RunOnUiThread([&] {
            for (HWND h : TopLevelWindows())
                if (CWnd* wnd = LookupWindow(h)) Dispatch(wnd, message, wParam, lParam);
        });
        return TRUE;
    }
    if (!IsUiThread()) {
        // Checked before moving to the UI thread, so a stale handle fails at once.
        if (!IsWindow(hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LRESULT result = 0;
        bool delivered = false;
        platform::RunOnUiThread([&] {
            // Looked up again because the window may be destroyed before the call runs on the UI
            // thread.
            if (CWnd* wnd = LookupWindow(hWnd)) {
                delivered = true;
                result = Dispatch(wnd, message, wParam, lParam);
            }
        });
        if (!delivered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return result;
    }
    CWnd* wnd = LookupWindow(hWnd);
    if (!wnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return Dispatch(wnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_COPYDATA cannot be posted and fails with ERROR_INVALID_PARAMETER.
    if (message == WM_COPYDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINT pt{};
    // The cursor position is read only on the UI thread; from other threads the MSG carries (0,0).
    if (IsUiThread()) GetCursorPos(&pt);
    // Time and position are taken when the message is posted, not when it is delivered.
    const MSG msg{hWnd, message, wParam, lParam, GetTickCount(), pt};
    if (hWnd == HWND_BROADCAST) {
        // The list of top-level windows is taken on arrival, so a window created in between also
        // receives the message.
        platform::PostToUiThread([msg] {
            for (HWND h : TopLevelWindows()) {
                MSG one = msg;
                one.hwnd = h;
                DispatchQueued(one);
            }
        });
        return TRUE;
    }
    // Broadcasts skip this check.
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Checked again on arrival: a window destroyed meanwhile drops the message.
    platform::PostToUiThread([msg] { DispatchQueued(msg); });
    return TRUE;
}

// Posts like PostMessage, but release runs on the UI thread in place of delivery when the window
// is gone on arrival; on a FALSE return release is never called, so the caller still owns whatever
// the parameters refer to.
BOOL platform::PostMessageOwning(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 std::function<void()> release)
{
    if (hWnd == HWND_BROADCAST || message == WM_COPYDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT pt{};
    if (IsUiThread()) GetCursorPos(&pt);
    const MSG msg{hWnd, message, wParam, lParam, GetTickCount(), pt};
    platform::PostToUiThread([msg, release = std::move(release)] {
        if (!IsWindow(msg.hwnd)) {
            if (release) release();
            return;
        }
        DispatchQueued(msg);
    });
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    return LookupWindow(hWnd) != nullptr;
}

UINT RegisterWindowMessage(LPCTSTR lpString)
{
    // A null or empty name yields 0 with ERROR_INVALID_PARAMETER.
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex mutex;
    // Never deleted, so it remains usable during static destruction.
    static auto* ids = new std::map<std::string, UINT>;
    static UINT next = kFirstRegisteredMessage;
    std::string key(lpString);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));  // names ignore case
    std::lock_guard lock(mutex);
    if (auto it = ids->find(key); it != ids->end()) return it->second;
    // Once the id range is used up, new names get 0 while names registered earlier still get their
    // ids.
    if (next > kLastRegisteredMessage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Ids are handed out in order of first registration.
    return (*ids)[key] = next++;
}

HWND FindWindow(LPCTSTR lpClassName, LPCTSTR lpWindowName)
{
    if (!IsUiThread()) return platform::CallOnUiThread([&] { return FindWindow(lpClassName, lpWindowName); });
    for (HWND h : TopLevelWindows()) {
        const WindowData* data = DataOf(LookupWindow(h));
        // Windows being destroyed are skipped.
        if (!data || data->destroying) continue;
        // A null class or title matches any window; the class is compared ignoring case, the title
        // exactly.
        if (lpClassName && ::strcasecmp(data->windowClass.name, lpClassName) != 0) continue;
        if (lpWindowName && data->text != lpWindowName) continue;
        // The first match in creation order wins.
        return h;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc) return FALSE;
    if (!IsUiThread()) return platform::CallOnUiThread([&] { return EnumWindows(proc, lParam); });
    for (HWND h : TopLevelWindows()) {
        const WindowData* data = DataOf(LookupWindow(h));
        if (!data || data->destroying) continue;
        // A FALSE from proc stops the walk and becomes the return value.
        if (!proc(h, lParam)) return FALSE;
    }
    return TRUE;
}

DWORD GetMessageTime()
{
    // Returns the current tick count, not the time at which the current message was posted.
    return GetTickCount();
}

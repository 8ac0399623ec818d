/*
 * Tests the layer that maps Win32-style CWnd windows, handles and messages onto Qt widgets. Small
 * subclasses with message maps log what they receive, either into their own vectors or, through
 * g_log and LogScope, into one log shared by several windows, so the order across windows can be
 * checked. The tests drive the windows through API calls, or send synthetic Qt events straight to
 * their widgets and check the messages that come out. The cases cover handle lifetime and
 * relations, destruction order, dead handles, geometry, show and enable state, broadcasts, timers,
 * input and capture, closing, painting through paint targets and shared surfaces, pictures let go
 * by inactive windows, scroll bars, pre-translation and windows backed by Qt controls.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/gdi/surface_internal.h"
#include "platform/gdi/window_dc.h"
#include "platform/last_error.h"
#include "platform/qt_types_internal.h"
#include "platform/window/cursor.h"
#include "platform/window/paint_target_internal.h"
#include "platform/window/wnd.h"
#include "tests/support/recording_splash.h"
#include "tests/support/ui_helpers.h"

using tarvenix::test::GrabWindow;
using tarvenix::test::ImagesEqual;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;

namespace {

// Null outside a LogScope, so Log drops lines from windows whose creation or destruction falls
// outside one.
std::vector<std::string>* g_log = nullptr;

// Writes only while a LogScope is active.
void Log(const std::string& line)
{
    if (g_log) g_log->push_back(line);
}

// Records the life-cycle messages of a window under a name.
class LoggingWnd : public CWnd {
public:
    // The name prefixes every shared log line, so lines from several windows can be told apart.
    explicit LoggingWnd(std::string name) : m_name(std::move(name)) {}
    // Per-window log of size, move, show, enable and timer messages, kept apart from the shared
    // g_log.
    std::vector<std::string> messages;

protected:
    // Returning 0 lets creation go on; RefusingCreate returns -1 to make it fail.
    int OnCreate(LPCREATESTRUCT cs)
    {
        // lpszName is null for a window created with a null title, so an empty string is logged
        // instead.
        Log(m_name + " create " + (cs->lpszName ? cs->lpszName : ""));
        return 0;
    }
    void OnDestroy() { Log(m_name + " destroy"); }
    // Calls the base handler after logging, so the default end-of-life handling, which clears the
    // handle and leads to PostNcDestroy, still runs.
    void OnNcDestroy()
    {
        Log(m_name + " ncdestroy");
        CWnd::OnNcDestroy();
    }
    // The type is SIZE_RESTORED (0), SIZE_MINIMIZED (1) or SIZE_MAXIMIZED (2);
    // ShowCodesVisibilityEnablingAndState checks these codes in that order.
    void OnSize(UINT type, int cx, int cy)
    {
        messages.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" +
                           std::to_string(cy));
    }
    void OnMove(int x, int y) { messages.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
    void OnShowWindow(BOOL show, UINT) { messages.push_back(show ? "show" : "hide"); }
    void OnEnable(BOOL enable) { messages.push_back(enable ? "enable" : "disable"); }
    void OnTimer(UINT_PTR id) { messages.push_back("timer " + std::to_string(id)); }
    // Bounds tracking sizes to 100x50 through 400x300, so MoveWindow(60, 70, 1000, 10) ends at
    // 400x50.
    void OnGetMinMaxInfo(MINMAXINFO* info)
    {
        info->ptMinTrackSize = POINT{100, 50};
        info->ptMaxTrackSize = POINT{400, 300};
    }
    DECLARE_MESSAGE_MAP()

private:
    std::string m_name;
};

BEGIN_MESSAGE_MAP(LoggingWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_NCDESTROY()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_SHOWWINDOW()
    ON_WM_ENABLE()
    ON_WM_TIMER()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

// Owns itself, as viewers and tool dialogs do.
class SelfDeletingWnd : public LoggingWnd {
public:
    // Must be heap-allocated, since PostNcDestroy deletes it. deleted must outlive the window,
    // because the destructor writes through it after the object is gone.
    explicit SelfDeletingWnd(bool* deleted) : LoggingWnd("self"), m_deleted(deleted) {}
    // Sets the flag so the test can see the deletion without touching the deleted object.
    ~SelfDeletingWnd() override { *m_deleted = true; }
    void PostNcDestroy() override { delete this; }

private:
    bool* m_deleted;
};

// Refuses creation, so CreateEx must return false and leave no handle.
class RefusingCreate : public CWnd {
protected:
    int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RefusingCreate, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

struct LogScope {
    // Points g_log at its own lines for its lifetime and clears it again; two scopes alive at once
    // would leave the inner one's destructor clearing the outer's log.
    std::vector<std::string> lines;
    LogScope() { g_log = &lines; }
    ~LogScope() { g_log = nullptr; }
};

// Without WS_VISIBLE by default, so windows start hidden. The rectangle makes a 200x150 window at
// (50, 40), which the first size and move messages in the geometry test show.
BOOL MakeTopLevel(CWnd& wnd, const char* title, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* owner = nullptr)
{
    return wnd.CreateEx(0, nullptr, title, style, CRect(50, 40, 250, 190), owner, 0);
}

}  // namespace

TEST(Window, HandlesRelationsAndControlIds)
{
    LoggingWnd frame("frame"), child("child"), grandchild("grandchild"), owned("owned");
    ASSERT_TRUE(MakeTopLevel(frame, "Frame"));
    ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(5, 6, 105, 56), &frame, 59904));
    ASSERT_TRUE(grandchild.Create(nullptr, nullptr, WS_VISIBLE, CRect(1, 1, 11, 11), &child, 7));
    // Owned by a child; the owner recorded is the child's top-level window, which is the frame.
    ASSERT_TRUE(MakeTopLevel(owned, "Owned", WS_POPUP | WS_CAPTION, &child));

    EXPECT_EQ(CWnd::FromHandle(frame.GetSafeHwnd()), &frame);
    EXPECT_TRUE(IsWindow(child.GetSafeHwnd()));
    EXPECT_EQ(child.GetParent(), &frame);
    EXPECT_EQ(grandchild.GetTopLevelParent(), &frame);
    EXPECT_EQ(owned.GetOwner(), &frame);  // an owner is always a top-level window
    EXPECT_EQ(owned.GetTopLevelParent(), &owned);
    EXPECT_EQ(child.GetDlgCtrlID(), 59904);
    EXPECT_EQ(frame.GetDlgItem(59904), &child);
    EXPECT_EQ(frame.GetDlgItem(7), nullptr);  // only direct children
    EXPECT_TRUE(frame.IsChild(&grandchild));
    // An owned window is no child, even though its owner chain leads to the frame.
    EXPECT_FALSE(frame.IsChild(&owned));
    EXPECT_EQ(frame.GetWindow(GW_CHILD), &child);
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    // A window created with a null class name gets the default class AfxWnd.
    EXPECT_EQ(frame.GetClassName(), "AfxWnd");
}

TEST(Window, DestroyingAWindowTakesChildrenAndOwnedWindowsAndMayDeleteTheObject)
{
    LogScope log;
    bool deleted = false;
    LoggingWnd frame("frame"), child("child"), owned("owned");
    // On the heap because it deletes itself in PostNcDestroy.
    auto* self = new SelfDeletingWnd(&deleted);
    ASSERT_TRUE(MakeTopLevel(frame, "Frame"));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 1));
    ASSERT_TRUE(MakeTopLevel(owned, "Owned", WS_POPUP, &frame));
    ASSERT_TRUE(self->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), &child, 2));
    const HWND frameHandle = frame.GetSafeHwnd(), selfHandle = self->GetSafeHwnd();
    // Drops the creation lines so only destruction is compared.
    log.lines.clear();

    EXPECT_TRUE(frame.DestroyWindow());
    // The frame gets WM_DESTROY first. Its owned window is then destroyed completely, and children
    // get WM_DESTROY top-down. WM_NCDESTROY runs bottom-up, ending with the frame.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"frame destroy", "owned destroy", "owned ncdestroy",
                                                   "child destroy", "self destroy", "self ncdestroy",
                                                   "child ncdestroy", "frame ncdestroy"}));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(frameHandle));
    EXPECT_FALSE(IsWindow(selfHandle));
    // The object outlives its window with a null handle; the stale handle maps to no object, and a
    // second DestroyWindow fails.
    EXPECT_EQ(frame.GetSafeHwnd(), nullptr);
    EXPECT_EQ(CWnd::FromHandle(frameHandle), nullptr);
    EXPECT_FALSE(frame.DestroyWindow());

    // Handles are never reused, so a stale one cannot reach a newer window.
    LoggingWnd later("later");
    ASSERT_TRUE(MakeTopLevel(later, "Later"));
    // The stale handles must differ from the new window's, otherwise a message to one could reach
    // the other.
    EXPECT_NE(later.GetSafeHwnd(), frameHandle);
    EXPECT_NE(later.GetSafeHwnd(), selfHandle);
}

TEST(Window, MessagesToADestroyedWindowAreDroppedAndFail)
{
    LoggingWnd wnd("gone");
    ASSERT_TRUE(MakeTopLevel(wnd, "Gone"));
    const HWND handle = wnd.GetSafeHwnd();
    ASSERT_TRUE(PostMessage(handle, WM_TIMER, 9, 0));  // queued before the window goes
    wnd.DestroyWindow();
    PumpEvents();
    // The timer message queued before destruction is dropped when it comes up, never dispatched to
    // the gone window.
    EXPECT_EQ(std::count(wnd.messages.begin(), wnd.messages.end(), "timer 9"), 0);

    // Cleared first, so the check after the call sees an error set by that call.
    SetLastError(0);
    // SendMessage to a dead handle returns 0 and sets ERROR_INVALID_WINDOW_HANDLE; PostMessage
    // fails with the same error.
    EXPECT_EQ(SendMessage(handle, WM_TIMER, 1, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(PostMessage(handle, WM_TIMER, 1, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Window, APostedRecordIsReleasedOnlyWhenItsWindowWentFirst)
{
    int released = 0;
    LoggingWnd kept("kept");
    ASSERT_TRUE(MakeTopLevel(kept, "Kept"));
    // The record delivered to kept has its release callback left uncalled. Only the one dropped
    // with gone below is released, which is why released ends at 1.
    ASSERT_TRUE(platform::PostMessageOwning(kept.GetSafeHwnd(), WM_TIMER, 4, 0, [&] { ++released; }));
    LoggingWnd gone("gone");
    ASSERT_TRUE(MakeTopLevel(gone, "Gone"));
    const HWND handle = gone.GetSafeHwnd();
    ASSERT_TRUE(platform::PostMessageOwning(handle, WM_TIMER, 5, 0, [&] { ++released; }));
    // Destroyed with its posted record still queued; pumping then drops the message and calls its
    // release callback once.
    gone.DestroyWindow();
    PumpEvents();
    EXPECT_EQ(std::count(kept.messages.begin(), kept.messages.end(), "timer 4"), 1);
    EXPECT_EQ(released, 1);
    // Nothing is queued, and nothing released, for a handle that names no window.
    EXPECT_FALSE(platform::PostMessageOwning(handle, WM_TIMER, 6, 0, [&] { ++released; }));
    PumpEvents();
    EXPECT_EQ(released, 1);
    kept.DestroyWindow();
}

TEST(Window, CreationFailsWhenOnCreateRefuses)
{
    RefusingCreate wnd;
    // OnCreate returning -1 makes CreateEx fail and leaves the object without a handle.
    EXPECT_FALSE(wnd.CreateEx(0, nullptr, "no", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    CWnd orphan;
    SetLastError(0);
    // WS_CHILD without a parent fails and sets a nonzero last error.
    EXPECT_FALSE(orphan.CreateEx(0, nullptr, "child", WS_CHILD, CRect(0, 0, 1, 1), nullptr, 0));
    EXPECT_NE(GetLastError(), 0u);
    // A class name never registered also makes creation fail.
    EXPECT_FALSE(orphan.CreateEx(0, "No Such Class", "x", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
}

TEST(Window, AChildMadeHiddenStaysHiddenWhenItsParentIsShownLater)
{
    CWnd parent, hidden, visible;
    // This CreateEx overload takes position and size separately, plus the parent as a handle.
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr));
    ASSERT_TRUE(hidden.CreateEx(0, nullptr, "", WS_CHILD, 0, 0, 20, 20, parent.GetSafeHwnd(), nullptr));
    ASSERT_TRUE(visible.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 30, 0, 20, 20, parent.GetSafeHwnd(),
                                 nullptr));
    parent.ShowWindow(SW_SHOW);
    // A child made without WS_VISIBLE stays hidden when its parent is shown, while its visible
    // sibling appears.
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_TRUE(visible.IsWindowVisible());
    hidden.ShowWindow(SW_SHOW);
    EXPECT_TRUE(hidden.IsWindowVisible());
    hidden.DestroyWindow();
    visible.DestroyWindow();
    parent.DestroyWindow();
}

TEST(Window, GeometryMessagesAndCoordinates)
{
    LoggingWnd frame("frame"), child("child");
    ASSERT_TRUE(MakeTopLevel(frame, "Frame"));
    // Creation sends WM_SIZE and then WM_MOVE: 250 - 50 by 190 - 40 gives 200x150 at (50, 40).
    EXPECT_EQ(frame.messages, (std::vector<std::string>{"size 0 200x150", "move 50,40"}));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(10, 20, 60, 50), &frame, 1));
    frame.messages.clear();

    frame.MoveWindow(60, 70, 300, 200);
    EXPECT_EQ(frame.messages, (std::vector<std::string>{"size 0 300x200", "move 60,70"}));
    frame.MoveWindow(60, 70, 1000, 10);  // clamped by WM_GETMINMAXINFO
    CRect client;
    frame.GetClientRect(&client);
    // The width of 1000 is cut to the 400 maximum and the height of 10 raised to the 50 minimum.
    // The client rect equals the window size, as GetWindowRect below also shows 400x50.
    EXPECT_EQ(client, CRect(0, 0, 400, 50));
    EXPECT_EQ(frame.GetWidget()->window()->maximumSize(),
              QSize(400, 300));  // the user's resizing keeps to them too
    frame.SetWindowPos(nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CRect outer;
    frame.GetWindowRect(&outer);
    // SWP_NOSIZE keeps 400x50 while moving the window to (5, 6).
    EXPECT_EQ(outer, CRect(5, 6, 405, 56));

    CRect childRect;
    child.GetWindowRect(&childRect);
    // The child's (10, 20) inside the frame's (5, 6) gives (15, 26); its 50x30 size gives (65,
    // 56).
    EXPECT_EQ(childRect, CRect(15, 26, 65, 56));
    frame.ScreenToClient(&childRect);
    EXPECT_EQ(childRect, CRect(10, 20, 60, 50));
    CPoint p(3, 4);
    child.ClientToScreen(&p);
    // (3, 4) in the child plus the child's origin (15, 26) gives (18, 30).
    EXPECT_EQ(p, CPoint(18, 30));
    child.SetWindowPos(nullptr, 0, 0, 20, 30, SWP_NOMOVE | SWP_NOZORDER);
    child.GetWindowRect(&childRect);
    // SWP_NOMOVE keeps the corner (15, 26); the new 20x30 size makes (35, 56).
    EXPECT_EQ(childRect, CRect(15, 26, 35, 56));
}

TEST(Window, ShowCodesVisibilityEnablingAndState)
{
    LoggingWnd frame("frame"), child("child");
    ASSERT_TRUE(MakeTopLevel(frame, "Frame"));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 1));
    // The style keeps WS_VISIBLE, yet IsWindowVisible also needs every parent to be shown.
    EXPECT_FALSE(child.IsWindowVisible());  // its frame is still hidden
    EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
    frame.messages.clear();

    // ShowWindow returns whether the window was visible before, so false for the first show and
    // true for the minimize after it.
    EXPECT_FALSE(frame.ShowWindow(SW_SHOW));
    EXPECT_TRUE(frame.IsWindowVisible());
    EXPECT_TRUE(child.IsWindowVisible());
    EXPECT_TRUE(frame.ShowWindow(SW_MINIMIZE));
    EXPECT_TRUE(frame.IsIconic());
    frame.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(frame.IsIconic());
    frame.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(frame.IsZoomed());
    frame.ShowWindow(SW_RESTORE);
    frame.ShowWindow(SW_HIDE);
    EXPECT_FALSE(frame.IsWindowVisible());
    frame.ShowWindow(SW_SHOWNA);
    EXPECT_TRUE(frame.IsWindowVisible());

    // Collapses the log for comparison: move lines are skipped, each line is cut to 6 characters,
    // and repeats in a row are merged. For example "size 1 200x150" becomes "size 1".
    std::vector<std::string> kinds;
    for (const std::string& m : frame.messages) {
        if (m.rfind("move", 0) == 0) continue;
        const std::string kind = m.substr(0, 6);
        if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    }
    // show for SW_SHOW, size 1 for minimize, size 0 for restore, size 2 for maximize, size 0 for
    // restore, hide, then show for SW_SHOWNA.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"show", "size 1", "size 0", "size 2", "size 0", "hide", "show"}));

    frame.messages.clear();
    // EnableWindow sets or clears WS_DISABLED and sends WM_ENABLE both ways.
    frame.EnableWindow(FALSE);
    EXPECT_FALSE(frame.IsWindowEnabled());
    EXPECT_TRUE(frame.GetStyle() & WS_DISABLED);
    frame.EnableWindow(TRUE);
    EXPECT_EQ(frame.messages, (std::vector<std::string>{"disable", "enable"}));
}

TEST(Window, BroadcastReachesEveryTopLevelWindowAndRegisteredIdsAreStable)
{
    // Registered messages get ids in the range between kFirstRegisteredMessage and
    // kLastRegisteredMessage.
    const UINT control = RegisterWindowMessage("Tarvenix - Viewer Control Message");
    EXPECT_GE(control, kFirstRegisteredMessage);
    EXPECT_LE(control, kLastRegisteredMessage);
    // Names compare without regard to case, so differently cased text gets the same id.
    EXPECT_EQ(RegisterWindowMessage("tarvenix - viewer control message"), control);
    EXPECT_NE(RegisterWindowMessage("Another Message"), control);
    // An empty name gets 0, not an id.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    UINT fromWorker = 0;
    // A worker thread gets the same id, so the registry is shared across threads.
    std::thread([&] { fromWorker = RegisterWindowMessage("Tarvenix - Viewer Control Message"); }).join();
    EXPECT_EQ(fromWorker, control);

    struct Listener : CWnd {
        int count = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // Registering the name again returns the same id, so the handler can compare against
            // it each time.
            if (message == RegisterWindowMessage("Tarvenix - Viewer Control Message")) ++count;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    Listener a, b, child;
    ASSERT_TRUE(MakeTopLevel(a, "A"));
    // b is an owned popup but still a top-level window, so the broadcast reaches it; the child
    // gets none.
    ASSERT_TRUE(MakeTopLevel(b, "B", WS_POPUP, &a));
    ASSERT_TRUE(child.Create(nullptr, nullptr, 0, CRect(0, 0, 1, 1), &a, 1));
    // A sent broadcast is delivered before SendMessage returns; the posted one below only arrives
    // once events are pumped.
    EXPECT_TRUE(SendMessage(HWND_BROADCAST, control, 2, 0));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(child.count, 0);
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, control, 3, 0));
    EXPECT_TRUE(PumpUntil([&] { return a.count == 2 && b.count == 2; }));
}

namespace {

// What a library sends at start-up: the text without its terminating zero.
void SendSplashText(HWND sender, std::uintptr_t kind, const char* text)
{
    // Returns quietly when no top-level window has that class and title, as the first call in
    // FindWindowAndCopyData relies on.
    HWND splash = FindWindow("Terralume Splash Window", "Splash Screen");
    if (!splash || !IsWindow(splash)) return;
    // cbData is strlen, so the terminating zero is not sent; lpData is non-const in
    // COPYDATASTRUCT, hence the const_cast.
    COPYDATASTRUCT data{kind, static_cast<DWORD>(std::strlen(text)), const_cast<char*>(text)};
    // The sender travels in wParam and comes out as the recorded sender handle, null for the first
    // message.
    SendMessage(splash, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data));
}

}  // namespace

TEST(Window, FindWindowAndCopyData)
{
    SendSplashText(nullptr, 1, "PaneKit Module Initializing...");  // no splash: nothing happens
    // Registers the class name so windows can be created with it below.
    AfxRegisterClass("Terralume Splash Window", 0);
    tarvenix::test::RecordingSplash splash, decoy;
    CWnd sender, child;
    // The decoy shares the class but not the title; sender shares the title but has the default
    // class; child shares both but is a child window.
    ASSERT_TRUE(
        decoy.CreateEx(0, "Terralume Splash Window", "Other Title", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    ASSERT_TRUE(splash.CreateEx(0, "Terralume Splash Window", "Splash Screen", WS_POPUP, CRect(0, 0, 1, 1),
                                nullptr, 0));
    ASSERT_TRUE(
        sender.CreateEx(0, nullptr, "Splash Screen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1, 1), nullptr, 0));
    ASSERT_TRUE(child.Create("Terralume Splash Window", "Splash Screen", 0, CRect(0, 0, 1, 1), &sender, 1));

    // The class compares without regard to case, and only top-level windows are searched, so the
    // child with the same class and title is not found.
    EXPECT_EQ(FindWindow("terralume splash window", "Splash Screen"), splash.GetSafeHwnd());
    EXPECT_EQ(FindWindow(nullptr, "Other Title"), decoy.GetSafeHwnd());
    // A null title matches any title; AfxWnd is only the sender's class among these windows.
    EXPECT_EQ(FindWindow("AfxWnd", nullptr), sender.GetSafeHwnd());
    EXPECT_EQ(FindWindow("Terralume Splash Window", "No Such Title"), nullptr);

    SendSplashText(nullptr, 1, "PaneKit Module Initializing...");
    SendSplashText(sender.GetSafeHwnd(), 0, "Main Dialog Initialized...");
    const std::vector<tarvenix::test::RecordingSplash::Text> expected = {
        {1, "PaneKit Module Initializing...", nullptr},
        {0, "Main Dialog Initialized...", sender.GetSafeHwnd()}};
    // Each record holds kind, text without a terminator, and sender; the decoy receives nothing,
    // because only the exact title was found.
    EXPECT_EQ(splash.received, expected);
    EXPECT_TRUE(decoy.received.empty());

    // The record would not outlive a post, so posting it is refused.
    COPYDATASTRUCT data{1, 1, const_cast<char*>("x")};
    // The record lives on the stack and would be gone before a posted message arrived, so posting
    // WM_COPYDATA fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(PostMessage(splash.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    splash.DestroyWindow();
    // A destroyed window is no longer found.
    EXPECT_EQ(FindWindow("Terralume Splash Window", "Splash Screen"), nullptr);
}

TEST(Window, TimersTickUntilKilled)
{
    LoggingWnd wnd("timers");
    ASSERT_TRUE(MakeTopLevel(wnd, "Timers"));
    wnd.messages.clear();
    // SetTimer returns the id it was given.
    EXPECT_EQ(wnd.SetTimer(1, 1), 1u);
    EXPECT_EQ(wnd.SetTimer(2, 1), 2u);
    auto count = [&](const std::string& line) {
        return std::count(wnd.messages.begin(), wnd.messages.end(), line);
    };
    EXPECT_TRUE(PumpUntil([&] { return count("timer 1") >= 3 && count("timer 2") >= 1; }));
    EXPECT_TRUE(wnd.KillTimer(1));
    // Killing a timer twice, or one never set, returns false.
    EXPECT_FALSE(wnd.KillTimer(1));
    EXPECT_FALSE(wnd.KillTimer(77));
    const auto firstCount = count("timer 1");
    const auto secondCount = count("timer 2");
    // Timer 2 ticks five more times while timer 1's count stays put, which shows KillTimer stopped
    // only that timer.
    EXPECT_TRUE(PumpUntil([&] { return count("timer 2") >= secondCount + 5; }));
    EXPECT_EQ(count("timer 1"), firstCount);

    int calls = 0;
    // The callback must be a captureless lambda to convert to a timer procedure, so it reaches
    // calls through this static pointer.
    static int* s_calls = nullptr;
    s_calls = &calls;
    wnd.SetTimer(3, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        // Checks the id, so only ticks of timer 3 count.
        if (id == 3) ++*s_calls;
    });
    EXPECT_TRUE(PumpUntil([&] { return calls >= 2; }));
    wnd.DestroyWindow();  // stops its timers
    const int afterDestroy = calls;
    PumpEvents();
    EXPECT_EQ(calls, afterDestroy);
}

namespace {

class InputWnd : public CWnd {
public:
    std::vector<std::string> log;
    // Null by default, and then OnSetCursor leaves the choice to the base handler.
    HCURSOR cursor = nullptr;

protected:
    void OnLButtonDown(UINT flags, CPoint p)
    {
        log.push_back("ldown " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                      std::to_string(p.y));
    }
    void OnRButtonUp(UINT flags, CPoint p)
    {
        log.push_back("rup " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnMouseMove(UINT flags, CPoint p)
    {
        log.push_back("move " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                      std::to_string(p.y));
    }
    BOOL OnMouseWheel(UINT, short delta, CPoint)
    {
        log.push_back("wheel " + std::to_string(delta));
        return TRUE;
    }
    void OnKeyDown(UINT key, UINT, UINT) { log.push_back("keydown " + std::to_string(key)); }
    void OnChar(UINT ch, UINT, UINT) { log.push_back("char " + std::to_string(ch)); }
    // Returning TRUE after SetCursor stops further cursor handling, so this window's cursor stays.
    BOOL OnSetCursor(CWnd*, UINT hit, UINT message)
    {
        if (!cursor) return CWnd::OnSetCursor(nullptr, hit, message);
        ::SetCursor(cursor);
        return TRUE;
    }
    void OnCaptureChanged(CWnd*) { log.push_back("capture lost"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(InputWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_SETCURSOR()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void Send(CWnd& wnd, QEvent&& event)
{
    // sendEvent delivers the event to the widget at once, so the logs can be checked straight
    // after each call.
    QCoreApplication::sendEvent(wnd.GetWidget(), &event);
}

QMouseEvent Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Uses the same point for local and window positions, which holds for events sent straight to
    // the widget under test.
    return QMouseEvent(type, QPointF(at), QPointF(at), button, buttons, modifiers);
}

}  // namespace

TEST(Window, QtInputBecomesMessagesWithKeyStateFlags)
{
    InputWnd wnd;
    ASSERT_TRUE(MakeTopLevel(wnd, "Input", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    Send(wnd, Mouse(QEvent::MouseButtonPress, {12, 34}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier));
    Send(wnd, Mouse(QEvent::MouseMove, {13, 35}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier));
    Send(wnd, Mouse(QEvent::MouseButtonRelease, {14, 36}, Qt::RightButton, Qt::NoButton));
    QWheelEvent wheel(QPointF(5, 5), QPointF(55, 45), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    Send(wnd, std::move(wheel));
    Send(wnd, QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))));
    Send(wnd, QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    // ldown flags 5 are MK_LBUTTON (1) plus MK_SHIFT (4); move 9 is MK_LBUTTON plus MK_CONTROL
    // (8); rup 0 because no button is held after the release. The wheel passes the angle delta of
    // -120. Escape gives key 27 and char 27; A gives VK 65 and char 97 from its text "a".
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"ldown 5 12,34", "move 9 13,35", "rup 0 14,36", "wheel -120",
                                                 "keydown 27", "char 27", "keydown 65", "char 97"}));
}

TEST(Window, CaptureRedirectsTheMouseAndCursorsFollowSetCursor)
{
    InputWnd frame, other;
    ASSERT_TRUE(MakeTopLevel(frame, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    ASSERT_TRUE(other.Create(nullptr, nullptr, WS_VISIBLE, CRect(100, 50, 150, 100), &frame, 1));
    frame.cursor = LoadCursor(nullptr, IDC_CROSS);
    ASSERT_NE(frame.cursor, nullptr);
    // LoadCursor returns the same handle on every call for a system cursor.
    EXPECT_EQ(LoadCursor(nullptr, IDC_CROSS), frame.cursor);

    Send(frame, Mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton));
    // The handle set in WM_SETCURSOR shows as the widget's cursor shape and as GetCursor().
    EXPECT_EQ(frame.GetWidget()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(GetCursor(), frame.cursor);
    // Over the child, the parent's WM_SETCURSOR answer counts first.
    Send(other, Mouse(QEvent::MouseMove, {1, 1}, Qt::NoButton, Qt::NoButton));
    EXPECT_EQ(other.GetWidget()->cursor().shape(), Qt::CrossCursor);

    frame.log.clear();
    other.log.clear();
    // SetCapture returns the previous capture, null here.
    EXPECT_EQ(frame.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &frame);
    Send(other, Mouse(QEvent::MouseButtonPress, {2, 3}, Qt::LeftButton, Qt::LeftButton));
    EXPECT_TRUE(other.log.empty());
    // The press at (2, 3) in the child, which sits at (100, 50) in the frame, reaches the
    // capturing frame as (102, 53) in frame coordinates, with flags 1 for MK_LBUTTON.
    EXPECT_EQ(frame.log, (std::vector<std::string>{"ldown 1 102,53"}));
    // Taking the capture returns the old holder, and the frame gets WM_CAPTURECHANGED.
    EXPECT_EQ(other.SetCapture(), &frame);
    EXPECT_EQ(frame.log.back(), "capture lost");
    // Releasing sends WM_CAPTURECHANGED to the holder, here the child.
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(other.log.back(), "capture lost");
}

namespace {

// Counts every close request and lets the base handler destroy the window only when allowClose is
// set.
class ClosingWnd : public CWnd {
public:
    bool allowClose = false;
    int asked = 0;

protected:
    void OnClose()
    {
        ++asked;
        if (allowClose) CWnd::OnClose();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClosingWnd, CWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

}  // namespace

TEST(Window, ClosingAskTheWindowAndOnlyTheDefaultDestroys)
{
    ClosingWnd wnd;
    ASSERT_TRUE(MakeTopLevel(wnd, "Close", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    wnd.GetWidget()->window()->close();  // the user's close box
    EXPECT_EQ(wnd.asked, 1);
    // The refused close leaves the window alive.
    EXPECT_TRUE(IsWindow(wnd.GetSafeHwnd()));
    wnd.allowClose = true;
    // SC_CLOSE reaches OnClose too; with allowClose set, the base handler destroys the window and
    // clears the handle.
    wnd.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(wnd.asked, 2);
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
}

namespace {

// Paints a blue square at (10, 10) over a background the class erases with the window colour.
class PaintingWnd : public CWnd {
public:
    int paints = 0;
    // The update rect of the latest paint, from the paint target.
    CRect lastUpdate;

protected:
    void OnPaint()
    {
        ++paints;
        // Non-null only while WM_PAINT is handled; it supplies the painter and the rect to update.
        // The ASSERT returns from OnPaint early if it is null.
        platform::PaintTarget* target = platform::CurrentPaintTarget(GetSafeHwnd());
        ASSERT_NE(target, nullptr);
        lastUpdate = target->updateRect;
        target->painter->fillRect(QRect(10, 10, 20, 20), QColor(0, 0, 255));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintingWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

TEST(Window, PaintsThroughThePaintTargetAndOnlyWhatIsInvalid)
{
    PaintingWnd wnd;
    // COLOR_WINDOW + 1 cast to a brush names the system colour as the class background, following
    // the Win32 convention.
    const LPCTSTR windowClass =
        AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr,
                            reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1)));
    // Registering the same parameters again returns the same class name.
    EXPECT_EQ(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr,
                                  reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1))),
              windowClass);
    ASSERT_TRUE(
        wnd.CreateEx(0, windowClass, "Paint", WS_POPUP | WS_VISIBLE, CRect(0, 0, 64, 48), nullptr, 0));
    // No paint target exists outside painting.
    EXPECT_EQ(platform::CurrentPaintTarget(wnd.GetSafeHwnd()), nullptr);  // only while painting

    QImage expected(64, 48, QImage::Format_RGB32);
    // The test expects the window colour to be white.
    expected.fill(QColor(255, 255, 255));
    QPainter(&expected).fillRect(QRect(10, 10, 20, 20), QColor(0, 0, 255));
    // Grabbing the window makes it paint; that first paint covers the whole 64x48 client area.
    EXPECT_TRUE(ImagesEqual(GrabWindow(wnd), expected, "window_paint_first"));
    EXPECT_EQ(wnd.paints, 1);
    EXPECT_EQ(wnd.lastUpdate, CRect(0, 0, 64, 48));

    // Drawing outside WM_PAINT lands on the surface and shows without a WM_PAINT.
    QImage* surface = platform::WindowSurface(wnd.GetSafeHwnd());
    ASSERT_NE(surface, nullptr);
    QPainter(surface).fillRect(QRect(40, 30, 4, 4), QColor(255, 0, 0));
    // Right and bottom are exclusive: (40, 30, 44, 34) covers the 4x4 square.
    platform::FlushWindowSurface(wnd.GetSafeHwnd(), CRect(40, 30, 44, 34));
    QPainter(&expected).fillRect(QRect(40, 30, 4, 4), QColor(255, 0, 0));
    EXPECT_TRUE(ImagesEqual(GrabWindow(wnd), expected, "window_paint_client_dc"));
    EXPECT_EQ(wnd.paints, 1);

    // An invalidated part is erased and painted again at UpdateWindow; the rest stays.
    CRect part(0, 0, 16, 16);
    // Only this 16x16 part becomes invalid; UpdateWindow erases it and paints it again, with the
    // update rect equal to the part.
    wnd.InvalidateRect(part);
    CRect update;
    EXPECT_TRUE(wnd.GetUpdateRect(&update));
    EXPECT_EQ(update, part);
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, 2);
    EXPECT_EQ(wnd.lastUpdate, part);
    // After UpdateWindow there is nothing left to update, and the red square outside the part
    // survives.
    EXPECT_FALSE(wnd.GetUpdateRect(&update));
    EXPECT_TRUE(ImagesEqual(GrabWindow(wnd), expected, "window_paint_partial"));
}

TEST(Window, HoldsNoPictureUntilShownOrDrawnOnAndThenShowsItsBackground)
{
    PaintingWnd wnd;
    const LPCTSTR windowClass = AfxRegisterWndClass(
        0, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
    ASSERT_TRUE(wnd.CreateEx(0, windowClass, "Hidden", WS_POPUP, CRect(0, 0, 64, 48), nullptr, 0));
    // The shared surface exists from creation on; its image shows whether the window holds a
    // picture.
    const auto picture = [&] { return platform::FindSharedSurface(wnd.GetSafeHwnd()); };
    ASSERT_NE(picture(), nullptr);
    // Made, sized and invalidated while hidden, a window (a tool window kept for later) holds
    // no picture.
    wnd.MoveWindow(0, 0, 80, 60);
    wnd.Invalidate();
    wnd.UpdateWindow();
    EXPECT_TRUE(picture()->image.isNull());
    EXPECT_EQ(wnd.paints, 0);

    // Shown with nothing left to paint, it shows its class background.
    wnd.ValidateRect(nullptr);
    wnd.ShowWindow(SW_SHOWNOACTIVATE);
    QImage expected(80, 60, QImage::Format_RGB32);
    // The background colour is the COLOR_BTNFACE system colour the class names.
    expected.fill(platform::ToQColor(GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(ImagesEqual(GrabWindow(wnd), expected, "window_shown_background"));
    EXPECT_EQ(picture()->image.size(), QSize(80, 60));

    // A window hidden again keeps its picture; drawing on a hidden one's DC makes one.
    wnd.ShowWindow(SW_HIDE);
    EXPECT_FALSE(picture()->image.isNull());
    PaintingWnd other;
    ASSERT_TRUE(other.CreateEx(0, windowClass, "Drawn", WS_POPUP, CRect(0, 0, 32, 24), nullptr, 0));
    // Drawing through a client DC on a hidden window makes a picture of the window's full 32x24
    // size.
    CClientDC dc(&other);
    EXPECT_EQ(platform::FindSharedSurface(other.GetSafeHwnd())->image.size(), QSize(32, 24));
}

namespace {

/// A top-level window with a painting window inside it, both large enough for their pictures
/// to be let go, and a second top-level window to hand the activation to.
struct InactiveFrame {
    PaintingWnd frame, view, other;
    QImage shown;  ///< what the view shows: a blue square on white

    // frame and the 160x120 view share a window-colour class; other exists only to take the
    // activation away. Returns whether the first grab of the view shows the expected picture.
    bool Make()
    {
        const LPCTSTR windowClass = AfxRegisterWndClass(
            0, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1)));
        if (!frame.CreateEx(0, windowClass, "Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 240), nullptr,
                            0) ||
            !view.CreateEx(0, windowClass, "View", WS_CHILD | WS_VISIBLE, CRect(20, 20, 180, 140), &frame,
                           1) ||
            !other.CreateEx(0, windowClass, "Other", WS_POPUP | WS_VISIBLE, CRect(400, 0, 460, 40), nullptr,
                            0))
            return false;
        shown = QImage(160, 120, QImage::Format_RGB32);
        shown.fill(QColor(255, 255, 255));
        QPainter(&shown).fillRect(QRect(10, 10, 20, 20), QColor(0, 0, 255));
        // The view has painted once, a blue square on white.
        return ImagesEqual(GrabWindow(view), shown, "window_inactive_first");
    }
    // True only when the surface exists and its image has been let go.
    static bool Parked(CWnd& wnd)
    {
        const auto surface = platform::FindSharedSurface(wnd.GetSafeHwnd());
        return surface && surface->image.isNull();
    }
    /// Activates the frame, then the other window; true once the frame's picture went (the
    /// pictures inside it go in the same step).
    bool Deactivate()
    {
        GrabWindow(frame);  // shown whole: the pictures are back
        if (Parked(frame) || Parked(view)) return false;
        frame.SetActiveWindow();
        // The frame has to become active first, so that activating other deactivates it.
        if (!PumpUntil([&] { return CWnd::GetActiveWindow() == &frame; })) return false;
        other.SetActiveWindow();
        // False if the frame's picture is never let go within PumpUntil's time.
        return PumpUntil([&] { return Parked(frame); });
    }
};

// Draws through GDI, outside any paint: a 4x4 red square at (60, 50). The brush is deleted and the
// DC released once drawn.
void DrawRedSquare(HWND window)
{
    HDC dc = ::GetDC(window);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT square{60, 50, 64, 54};
    FillRect(dc, &square, red);
    DeleteObject(red);
    ::ReleaseDC(window, dc);
}

}  // namespace

TEST(Window, AnInactiveWindowLetsItsPicturesGoAndPaintsThemWholeWhenNextShownReadOrDrawnOn)
{
    InactiveFrame w;
    ASSERT_TRUE(w.Make());
    // What the view shows after DrawRedSquare: its picture with the red square on top.
    QImage drawn = w.shown;
    QPainter(&drawn).fillRect(QRect(60, 50, 4, 4), QColor(255, 0, 0));

    ASSERT_TRUE(w.Deactivate());
    const int paints = w.view.paints;
    EXPECT_TRUE(InactiveFrame::Parked(w.view));
    PumpEvents();
    EXPECT_EQ(w.view.paints, paints);  // letting them go paints nothing
    EXPECT_TRUE(InactiveFrame::Parked(w.view));
    // Shown again: the same picture, painted whole once.
    EXPECT_TRUE(ImagesEqual(GrabWindow(w.view), w.shown, "window_inactive_shown_again"));
    // Grabbing repaints once, over the whole 160x120 client area.
    EXPECT_EQ(w.view.paints, paints + 1);
    EXPECT_EQ(w.view.lastUpdate, CRect(0, 0, 160, 120));

    // Read outside painting.
    ASSERT_TRUE(w.Deactivate());
    // Reading the surface outside painting brings the picture back, painted, so it equals shown.
    const QImage* read = platform::WindowSurface(w.view.GetSafeHwnd());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(ImagesEqual(*read, w.shown, "window_inactive_read"));

    // Drawn on outside painting: the drawing goes over the picture painted again, and stays.
    ASSERT_TRUE(w.Deactivate());
    // Drawing on a let-go picture first paints it again, then draws on top, so the red square
    // lands over the blue square on white.
    DrawRedSquare(w.view.GetSafeHwnd());
    PumpEvents();
    EXPECT_TRUE(ImagesEqual(GrabWindow(w.view), drawn, "window_inactive_drawn_on"));
    // A paint would not give that drawing back (a rubber band, a line drawn with XOR to be
    // taken back later): the picture stays until a paint has covered it.
    ASSERT_TRUE(w.Deactivate());
    // Kept, because a paint would lose the drawing: it stays until a paint has covered it.
    EXPECT_FALSE(InactiveFrame::Parked(w.view));
    EXPECT_TRUE(ImagesEqual(GrabWindow(w.view), drawn, "window_inactive_drawn_on_kept"));
    const CRect square(60, 50, 64, 54);
    // Painting over the square covers the drawing, so the next Deactivate can let the picture go
    // again.
    w.view.InvalidateRect(&square);
    w.view.UpdateWindow();

    // Sized while its picture is gone.
    ASSERT_TRUE(w.Deactivate());
    ASSERT_TRUE(InactiveFrame::Parked(w.view));
    // Resized while let go, the view paints whole at the new 170x130 size when next grabbed.
    w.view.MoveWindow(20, 20, 170, 130);
    QImage larger(170, 130, QImage::Format_RGB32);
    larger.fill(QColor(255, 255, 255));
    QPainter(&larger).fillRect(QRect(10, 10, 20, 20), QColor(0, 0, 255));
    EXPECT_TRUE(ImagesEqual(GrabWindow(w.view), larger, "window_inactive_sized"));
}

TEST(WorkerDC, FindingAWindowsPictureGoneDrawsNothingAndTheWindowPaintsItAgainForTheNext)
{
    InactiveFrame w;
    ASSERT_TRUE(w.Make());
    QImage drawn = w.shown;
    QPainter(&drawn).fillRect(QRect(60, 50, 4, 4), QColor(255, 0, 0));
    const HWND view = w.view.GetSafeHwnd();

    ASSERT_TRUE(w.Deactivate());
    ASSERT_TRUE(InactiveFrame::Parked(w.view));
    // A worker that finds the picture let go draws nothing; the window then paints the picture
    // back on its own thread.
    std::thread([view] { DrawRedSquare(view); }).join();
    EXPECT_TRUE(PumpUntil([&] { return !InactiveFrame::Parked(w.view); }));
    // The picture is back without the red square, since that drawing was dropped.
    EXPECT_TRUE(ImagesEqual(GrabWindow(w.view), w.shown, "window_inactive_worker_first"));
    // The next worker drawing lands, because the picture is present now.
    std::thread([view] { DrawRedSquare(view); }).join();
    PumpEvents();
    EXPECT_TRUE(ImagesEqual(GrabWindow(w.view), drawn, "window_inactive_worker_next"));

    // A picture a DC holds stays while its window is inactive.
    w.view.Invalidate();
    w.view.UpdateWindow();
    // While this DC is held, deactivation leaves the picture in place.
    HDC held = ::GetDC(view);
    ASSERT_TRUE(w.Deactivate());
    EXPECT_FALSE(InactiveFrame::Parked(w.view));
    ::ReleaseDC(view, held);
}

namespace {

class ScrollingWnd : public LoggingWnd {
public:
    ScrollingWnd() : LoggingWnd("scrolling") {}
    std::vector<std::string> scrolls;

protected:
    // Logs code and position. It moves only on SB_LINEDOWN, by 10; the position must follow the
    // handler, not the bar.
    void OnVScroll(UINT code, UINT pos, CScrollBar*)
    {
        scrolls.push_back("v " + std::to_string(code) + " " + std::to_string(pos));
        if (code == SB_LINEDOWN) SetScrollPos(SB_VERT, GetScrollPos(SB_VERT) + 10);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScrollingWnd, LoggingWnd)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

QScrollBar* Bar(CWnd& wnd, Qt::Orientation orientation)
{
    // Returns the first visible bar of that orientation among the widget's children, or null.
    for (QScrollBar* bar : wnd.GetWidget()->findChildren<QScrollBar*>())
        if (bar->orientation() == orientation && !bar->isHidden()) return bar;
    return nullptr;
}

}  // namespace

TEST(Window, OwnScrollBarsTakeTheirRoomAndReportUse)
{
    ScrollingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Scroll", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 150), nullptr, 0));
    CRect client;
    wnd.GetClientRect(&client);
    // Without WS_VSCROLL or WS_HSCROLL there are no bars, so the client area fills the window.
    EXPECT_EQ(client, CRect(0, 0, 200, 150));  // no bar style, no bars

    wnd.messages.clear();
    // Range 0 to 999, page 100, position 950. The position is clamped to 999 - 100 + 1 = 900, the
    // start of the last full page.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 950, 0};
    wnd.SetScrollInfo(SB_VERT, &info);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 900);  // the last page starts at 900
    EXPECT_TRUE(wnd.GetStyle() & WS_VSCROLL);
    wnd.GetClientRect(&client);
    // Setting a range adds WS_VSCROLL, and the bar takes its width from the client area.
    EXPECT_EQ(client, CRect(0, 0, 200 - GetSystemMetrics(SM_CXVSCROLL), 150));
    // The shrink is reported as WM_SIZE; 183 is 200 less the scroll bar width here.
    EXPECT_EQ(wnd.messages, (std::vector<std::string>{"size 0 183x150"}));

    QScrollBar* bar = Bar(wnd, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    wnd.SetScrollPos(SB_VERT, 0);
    // A single step reports SB_LINEDOWN (1) and a page step SB_PAGEDOWN (3), both with position 0.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the handler moves by 10
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);    // the handler ignores it
    EXPECT_EQ(wnd.scrolls, (std::vector<std::string>{"v 1 0", "v 3 0"}));
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 10);
    // The Qt bar shows the position the handler set, not one of its own.
    EXPECT_EQ(bar->value(), 10);

    wnd.SetScrollRange(SB_VERT, 0, 0);  // an empty range hides the bar again
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 200, 150));
    EXPECT_FALSE(wnd.GetStyle() & WS_VSCROLL);
}

namespace {

// A parent that takes Esc before its children see it (as dialogs do), and answers help
// and context menus its children leave to it.
class KeyFilterWnd : public CWnd {
public:
    std::vector<std::string> log;
    // Sees the child's key before the child does. Returning TRUE for Esc keeps it from the child,
    // so only the F1 keydown reaches the child's log.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
            log.push_back("took escape");
            return TRUE;
        }
        return CWnd::PreTranslateMessage(msg);
    }

protected:
    BOOL OnHelpInfo(HELPINFO* info)
    {
        // iCtrlId is the child's control id, 12 here.
        log.push_back("help from " + std::to_string(info->iCtrlId));
        return TRUE;
    }
    void OnContextMenu(CWnd* wnd, CPoint)
    {
        // wnd is the window the menu was asked for, the child here.
        log.push_back(std::string("menu for ") + (wnd ? "child" : "none"));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(KeyFilterWnd, CWnd)
    ON_WM_HELPINFO()
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

}  // namespace

TEST(Window, PreTranslateSeesQueuedInputFirstAndParentsGetWhatChildrenLeave)
{
    KeyFilterWnd parent;
    InputWnd child;
    ASSERT_TRUE(MakeTopLevel(parent, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 12));
    Send(child, QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))));
    Send(child, QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    Send(child, QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(3, 3), QPoint(3, 3)));
    EXPECT_EQ(parent.log, (std::vector<std::string>{"took escape", "help from 12", "menu for child"}));
    // 112 is VK_F1, which the child sees before the help request goes up to the parent.
    EXPECT_EQ(child.log, (std::vector<std::string>{"keydown 112"}));  // F1 reached the child first

    // SafeHwnd maps a null pointer to a null handle.
    EXPECT_EQ(SafeHwnd(nullptr), nullptr);
    EXPECT_EQ(SafeHwnd(&child), child.GetSafeHwnd());
}

namespace {

// A window over a Qt control, as the control classes make them: the widget is Qt's, the
// messages are still ours, and the control's own behaviour is its default handling.
class ButtonWnd : public CWnd {
public:
    bool swallowClicks = false;

protected:
    // Makes a QPushButton the window's widget. The click handler captures the handle, not this,
    // and looks the window up by handle at click time, so a click arriving after destruction finds
    // no window and sends nothing.
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* parent) override
    {
        auto* button = new QPushButton(QString::fromUtf8(cs.lpszName ? cs.lpszName : ""), parent);
        const HWND hwnd = GetSafeHwnd();
        QObject::connect(button, &QPushButton::clicked, [hwnd] {
            CWnd* self = CWnd::FromHandle(hwnd);
            // Sends the parent WM_COMMAND with the control id and BN_CLICKED, with the button's
            // handle in lParam.
            if (self && self->GetParent())
                self->GetParent()->SendMessage(
                    WM_COMMAND, MAKEWPARAM(static_cast<WORD>(self->GetDlgCtrlID()), BN_CLICKED),
                    reinterpret_cast<LPARAM>(hwnd));
        });
        return button;
    }
    // Keeps the button's text in step with SetWindowText, & marker included.
    void ApplyWindowText(const CString& text) override
    {
        static_cast<QPushButton*>(GetWidget())->setText(QString::fromUtf8(text.c_str()));
    }
    void OnLButtonDown(UINT flags, CPoint point)
    {
        // The base handler passes the press on to the Qt button; skipping it keeps the button from
        // seeing the press, so no click fires.
        if (!swallowClicks) CWnd::OnLButtonDown(flags, point);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ButtonWnd, CWnd)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class ButtonParent : public CWnd {
public:
    int clicks = 0;

protected:
    void OnApply() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

// Maps BN_CLICKED from control 1001, the button's id, to OnApply.
BEGIN_MESSAGE_MAP(ButtonParent, CWnd)
    ON_BN_CLICKED(1001, OnApply)
END_MESSAGE_MAP()

void Click(CWnd& wnd)
{
    // A press and a release at the same point, which a QPushButton takes as a click.
    Send(wnd, Mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton));
    Send(wnd, Mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton));
}

}  // namespace

TEST(Window, QtControlsAreWindowsWhoseDefaultIsTheControlsOwnBehaviour)
{
    ButtonParent parent;
    ButtonWnd button;
    ASSERT_TRUE(MakeTopLevel(parent, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    ASSERT_TRUE(button.Create(nullptr, "Apply", WS_VISIBLE, CRect(10, 10, 90, 40), &parent, 1001));
    // The text goes to the button as given, mnemonic marker included.
    button.SetWindowText("&Apply");
    EXPECT_EQ(static_cast<QPushButton*>(button.GetWidget())->text(), "&Apply");

    Click(button);
    EXPECT_EQ(parent.clicks, 1);
    button.swallowClicks = true;  // a subclass that keeps the press from the control
    // The press never reaches the button, so the parent's count stays at 1.
    Click(button);
    EXPECT_EQ(parent.clicks, 1);
}

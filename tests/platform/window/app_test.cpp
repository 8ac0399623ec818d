#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/app/win_app.h"
#include "platform/window/ui_thread.h"
#include "platform/window/wnd.h"

namespace {

class IdleWnd : public CWnd {
public:
    int updates = 0;

protected:
    LRESULT OnIdleUpdate(WPARAM disableIfNoHandler, LPARAM)
    {
        if (disableIfNoHandler) ++updates;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IdleWnd, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

/// Notes its name in a shared log each time the idle pass reaches it.
class LoggingIdleWnd : public CWnd {
public:
    LoggingIdleWnd(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    std::function<void()> onIdle;
    bool deletesItself = false;  ///< with its window, as a frame does
    void PostNcDestroy() override
    {
        if (deletesItself) delete this;
    }

protected:
    LRESULT OnIdleUpdate(WPARAM, LPARAM)
    {
        m_log.push_back(m_name);
        if (onIdle) onIdle();
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

BEGIN_MESSAGE_MAP(LoggingIdleWnd, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

class MainOwnerWnd : public CWnd {
public:
    void PostNcDestroy() override { delete this; }
};

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Test App") {}
    std::vector<std::string> log;
    IdleWnd* bar = nullptr;
    BOOL InitInstance() override
    {
        auto* owner = new MainOwnerWnd;
        if (!owner->CreateEx(0, nullptr, "TARVENIX v2.0", WS_SYSMENU, CRect(0, 0, 0, 0), nullptr, 0))
            return FALSE;
        m_pMainWnd = owner;
        return TRUE;
    }
    int ExitInstance() override
    {
        log.push_back("exit");
        return 7;
    }
};

}  // namespace

TEST(Application, RunEndsWhenTheMainWindowIsDestroyedAndIdleRefreshesCommandStates)
{
    TestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_STREQ(AfxGetAppName(), "Test App");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(AfxGetMainWnd(), app.m_pMainWnd);

    IdleWnd frame, bar, hidden;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 50, 50),
                               nullptr, 0));
    ASSERT_TRUE(bar.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 10), &frame, 1));
    ASSERT_TRUE(hidden.CreateEx(0, nullptr, "Hidden", WS_OVERLAPPEDWINDOW, CRect(0, 0, 50, 50), nullptr, 0));

    // The loop runs: once idle, the command states are refreshed; then the main window
    // goes and the loop ends with ExitInstance's code.
    platform::PostToUiThread([&] {
        platform::PostToUiThread([&] {
            if (frame.updates > 0 && bar.updates > 0)
                app.m_pMainWnd->DestroyWindow();
            else
                platform::PostToUiThread([&] { app.m_pMainWnd->DestroyWindow(); });
        });
    });
    EXPECT_EQ(app.Run(), 7);
    EXPECT_EQ(app.log, (std::vector<std::string>{"exit"}));
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_GT(frame.updates, 0);
    EXPECT_GT(bar.updates, 0);
    EXPECT_EQ(hidden.updates, 0);
}

TEST(Application, AnIdlePassReachesEachShownTopLevelWindowAndAllItsDescendantsOnceInCreationOrder)
{
    std::vector<std::string> log;
    LoggingIdleWnd frame(log, "frame"), bar(log, "bar"), button(log, "button"),
        hiddenChild(log, "hidden child"), pane(log, "pane"), hiddenFrame(log, "hidden frame"),
        hiddenBar(log, "hidden bar");
    auto* owned = new LoggingIdleWnd(log, "owned");
    owned->deletesItself = true;
    CWnd plain;  // handles nothing: its child is reached all the same
    LoggingIdleWnd underPlain(log, "under plain");
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 200, 200),
                               nullptr, 0));
    ASSERT_TRUE(bar.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 200, 20), &frame, 1));
    ASSERT_TRUE(button.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), &bar, 2));
    ASSERT_TRUE(hiddenChild.Create(nullptr, nullptr, 0, CRect(0, 20, 20, 40), &frame, 3));
    ASSERT_TRUE(plain.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 40, 200, 60), &frame, 4));
    ASSERT_TRUE(underPlain.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 20, 20), &plain, 5));
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 60, 200, 200), &frame, 6));
    // An owned window is a top-level window of its own, reached after its owner's children.
    ASSERT_TRUE(owned->CreateEx(0, nullptr, "Tool", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), &frame, 0));
    ASSERT_TRUE(
        hiddenFrame.CreateEx(0, nullptr, "Hidden", WS_OVERLAPPEDWINDOW, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_TRUE(hiddenBar.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 50, 20), &hiddenFrame, 1));

    CWinThread thread;
    EXPECT_FALSE(thread.OnIdle(0));
    const std::vector<std::string> pass{"frame",       "bar",  "button", "hidden child",
                                        "under plain", "pane", "owned"};
    EXPECT_EQ(log, pass);
    log.clear();
    EXPECT_FALSE(thread.OnIdle(1));  // later calls of the same idle time do nothing more
    EXPECT_TRUE(log.empty());

    // Handlers that destroy windows the pass has not reached yet (a child, a top-level
    // window): the pass goes on without them; a frame shown meanwhile is reached on the next pass.
    button.onIdle = [&] { pane.DestroyWindow(); };
    bar.onIdle = [&] { owned->DestroyWindow(); };
    thread.OnIdle(0);
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "bar", "button", "hidden child", "under plain"}));
    log.clear();
    button.onIdle = bar.onIdle = nullptr;
    hiddenFrame.ShowWindow(SW_SHOWNA);
    thread.OnIdle(0);
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "bar", "button", "hidden child", "under plain",
                                             "hidden frame", "hidden bar"}));
}

TEST(Application, ALoopOfItsOwnRunsTheIdlePassWhenAboutToWaitWhileItKeepsTheHook)
{
    IdleWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 50, 50),
                               nullptr, 0));
    CWinThread thread;
    const auto waitForATimer = [] {
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        while (!fired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    {
        platform::IdleWhenWaiting idle(thread);
        waitForATimer();
        EXPECT_GT(frame.updates, 0);
    }
    const int seen = frame.updates;
    waitForATimer();
    EXPECT_EQ(frame.updates, seen);
}

TEST(Application, AWaitAfterOnlyRepaintingRunsNoIdlePassAndOneAfterAMessageDoes)
{
    IdleWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 50, 50),
                               nullptr, 0));
    CWinThread thread;
    platform::IdleWhenWaiting idle(thread);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    // One turn of the loop: it is about to wait (the pass runs here when it is due), handles
    // what is pending or else waits until a worker that saw it about to wait wakes it (a
    // wake that is no event).
    const auto turn = [&] {
        std::atomic<bool> waiting{false};
        const auto seen = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                           [&waiting] { waiting = true; });
        std::thread waker([&] {
            while (!waiting) std::this_thread::yield();
            dispatcher->wakeUp();
        });
        while (!waiting) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        waker.join();
        QObject::disconnect(seen);
    };
    turn();
    turn();
    const int settled = frame.updates;
    turn();
    EXPECT_EQ(frame.updates, settled);  // a wake alone

    frame.Invalidate();
    turn();
    turn();
    EXPECT_EQ(frame.updates, settled);  // a repaint

    frame.PostMessage(WM_NULL);
    turn();
    turn();
    EXPECT_GT(frame.updates, settled);
}

#include "platform/app/win_app.h"

#include <clocale>

#include <QAbstractEventDispatcher>
#include <QApplication>

#include "platform/gdi/window_dc.h"
#include "platform/resources/resources.h"
#include "platform/window/app_hooks.h"
#include "platform/window/cursor.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"
#include "platform/window/wnd.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    CWnd* main = GetMainWnd();
    return CWnd::WalkPreTranslateTree(main ? main->GetSafeHwnd() : nullptr, pMsg);
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount > 0) return FALSE;
    // The windows come with their objects in one visit of the registry; one is looked up
    // again only once a handler has destroyed a window.
    const std::vector<platform::WindowObject> windows = platform::TopLevelWindowObjects();
    const std::uint64_t removals = platform::WindowRemovals();
    for (auto [hwnd, wnd] : windows) {
        if (platform::WindowRemovals() != removals) wnd = CWnd::FromHandle(hwnd);
        if (!wnd || !wnd->IsWindowVisible()) continue;
        wnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        if (IsWindow(hwnd)) wnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    }
    return FALSE;
}

namespace platform {

struct IdleWhenWaiting::State : QObject {
    bool busy = true;  ///< something was handled since the last pass
    bool inPass = false;
    QMetaObject::Connection idle;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Painting changes no command's state, and a window system sends a lot of it (each
        // window shown, moved or uncovered): a pass after each would walk every open window
        // for nothing. Any other event may change a state: input, messages, timers, what
        // workers hand over.
        switch (event->type()) {
            case QEvent::Paint:
            case QEvent::UpdateRequest:
            case QEvent::UpdateLater:
            case QEvent::Expose:
                break;
            default:
                if (!inPass) busy = true;
                break;
        }
        return false;
    }
};

IdleWhenWaiting::IdleWhenWaiting(CWinThread& thread) : m_state(std::make_unique<State>())
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QCoreApplication* app = QCoreApplication::instance();
    if (!dispatcher || !app) return;
    State* state = m_state.get();
    app->installEventFilter(state);
    state->idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [state, &thread] {
        if (!state->busy) return;
        state->busy = false;
        // What the pass itself sends (its windows' updates) is not news for the next one.
        state->inPass = true;
        for (LONG count = 0; thread.OnIdle(count); ++count) {
        }
        state->inPass = false;
    });
}

IdleWhenWaiting::~IdleWhenWaiting()
{
    QObject::disconnect(m_state->idle);
}

}  // namespace platform

int CWinThread::Run()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return ExitInstance();
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) gui->setQuitOnLastWindowClosed(false);
    {
        // Idle work runs each time the loop is about to wait after it has handled something
        // other than painting.
        platform::IdleWhenWaiting idle(*this);
        m_exitCode = QCoreApplication::exec();
    }
    return ExitInstance();
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// The main window going away ends the program's message loop.
void NoteWindowDestroyed(CWnd* wnd)
{
    if (g_app && g_app->m_pMainWnd == wnd) {
        g_app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

platform::AppHooks Hooks()
{
    platform::AppHooks hooks;
    hooks.preTranslateMessage = [](MSG* msg) -> BOOL {
        return g_app ? g_app->PreTranslateMessage(msg) : CWnd::WalkPreTranslateTree(nullptr, msg);
    };
    hooks.onCmdMsg = [](UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) -> BOOL {
        return g_app ? g_app->OnCmdMsg(id, code, extra, info) : FALSE;
    };
    hooks.appName = [] { return g_app ? g_app->m_pszAppName : nullptr; };
    hooks.mainWindow = [] { return AfxGetMainWnd(); };
    hooks.windowDestroyed = NoteWindowDestroyed;
    return hooks;
}

}  // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName) {
        m_appName = lpszAppName;
        m_pszAppName = m_appName.c_str();
    }
    g_app = this;
    platform::SetAppHooks(Hooks());
}

CWinApp::~CWinApp()
{
    if (g_app == this) {
        g_app = nullptr;
        platform::SetAppHooks({});
    }
}

HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const
{
    return ::LoadCursor(nullptr, lpszCursorName);
}

HCURSOR CWinApp::LoadCursor(LPCTSTR lpszCursorName) const
{
    return platform::LoadCursorResource(nullptr, lpszCursorName);
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const
{
    return ::LoadIcon(nullptr, lpszResourceName);
}

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app ? g_app->GetMainWnd() : nullptr;
}

LPCTSTR AfxGetAppName()
{
    return g_app && g_app->m_pszAppName ? g_app->m_pszAppName : "";
}

void PostQuitMessage(int nExitCode)
{
    platform::PostToUiThread([nExitCode] { QCoreApplication::exit(nExitCode); });
}

int AfxWinMain(int argc, char** argv)
{
    QApplication qt(argc, argv);
    std::setlocale(LC_ALL, "C");
    platform::InitDrawing();
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

#include "tests/app/app_fixture.h"

#include <filesystem>

#include "app/app_resources.h"
#include "app/toolbars/toolbar_ids.h"
#include "app/plugin_loader.h"
#include "platform/kernel/modules.h"
#include "tests/app/plugin_log.h"
#include "tests/support/modal_responder.h"
#include "tests/support/ui_helpers.h"

using namespace tarvenix::toolbars;

namespace apptest {

namespace {

int g_live = 0;

void OpenStandIn(const char* fileName, CWnd*, const RECT* rect)
{
    auto* viewer = new StandInViewer;
    viewer->fileName = fileName ? fileName : "";
    viewer->placed = rect != nullptr;
    // With no rectangle the window opens at (40, 200) with size 400 x 300, while `placed` stays
    // false, so tests can tell a default placement from a requested one.
    const CRect place = rect ? CRect(*rect) : CRect(40, 200, 440, 500);
    if (rect) viewer->rect = *rect;
    OpenedViewers().push_back(viewer);
    ++g_live;
    viewer->CreateEx(0, nullptr, ("Viewer " + viewer->fileName).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                     place.left, place.top, place.Width(), place.Height(), nullptr, nullptr);
}

}  // namespace

LRESULT StandInViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ViewerControlMessage()) {
        codes.push_back(static_cast<int>(wParam));
        // On the close code a set onClose runs instead of DestroyWindow, so a test can keep the
        // viewer open until it has finished its own work.
        if (wParam == kViewerClose) {
            RecordPluginEvent("viewer closes");
            if (onClose)
                onClose(*this);
            else
                DestroyWindow();
        }
        return 0;
    }
    if (message == WM_LBUTTONDOWN) ++presses;
    return CWnd::WindowProc(message, wParam, lParam);
}

void StandInViewer::PostNcDestroy()
{
    --g_live;
    auto& opened = OpenedViewers();
    std::erase(opened, this);
    // The object came from new in OpenStandIn and must not be touched after this.
    delete this;
}

std::vector<StandInViewer*>& OpenedViewers()
{
    static std::vector<StandInViewer*> opened;
    return opened;
}

std::vector<std::string> OpenedFiles()
{
    std::vector<std::string> names;
    for (StandInViewer* v : OpenedViewers()) names.push_back(v->fileName);
    return names;
}

int LiveViewers()
{
    return g_live;
}

LRESULT CountingWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ViewerControlMessage()) codes.push_back(static_cast<int>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
}

std::string BinDir()
{
    char path[4096] = {};
    GetModuleFileName(nullptr, path, sizeof(path));
    return std::filesystem::path(path).parent_path().string();
}

void AppTest::SetUp()
{
    ClearPluginLog();
    m_previousSeam = SetViewerSeam(ViewerSeam{OpenStandIn, LiveViewers});
}

void AppTest::TearDown()
{
    // The loop walks a copy because each DestroyWindow reaches PostNcDestroy, which erases from
    // OpenedViewers. onClose is cleared first so no test handler runs during teardown.
    for (StandInViewer* v : std::vector<StandInViewer*>(OpenedViewers())) {
        v->onClose = nullptr;
        if (v->GetSafeHwnd()) v->DestroyWindow();
    }
    tarvenix::test::PumpUntil([] { return LiveViewers() == 0; });
    OpenedViewers().clear();
    if (g_pGolovaDlg) {
        if (g_pGolovaDlg->GetSafeHwnd()) g_pGolovaDlg->DestroyWindow();
        delete g_pGolovaDlg;
    }
    if (CWnd* owner = Owner()) {
        if (owner->GetSafeHwnd()) owner->DestroyWindow();
    }
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    Unload3DPlugin();
    // The default plug-in name is restored so the next test starts from it.
    Set3DPluginFileName("Kelvora3Dl.dll");
    SetViewerSeam(m_previousSeam);
    tarvenix::test::PumpEvents();
}

void AppTest::Start(const char* commandLine)
{
    m_app = std::make_unique<CTarvenixApp>();
    // A fatal assertion here returns only from Start, not from the calling test.
    ASSERT_TRUE(m_app->StartWith(commandLine));
    ASSERT_NE(g_pGolovaDlg, nullptr);
    tarvenix::test::PumpEvents();
}

void AppTest::ChooseExit(int answer)
{
    // The answer is queued before the command because the exit question is shown inside
    // SendMessage.
    tarvenix::test::Responder().AnswerMessageBox(answer);
    Command().SendMessage(WM_COMMAND, ID_FILE_EXIT_PROGRAM, 0);
}

}  // namespace apptest

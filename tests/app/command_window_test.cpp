/*
 * Tests of the command window, each started through the AppTest fixture with a command line. They
 * check the row sizes per screen resolution and the window's placement, title and resizing. They
 * also check the order of viewers from the command line, the texts sent to a splash window and the
 * placement that follows, and the minimise and restore broadcast. Further tests cover the hidden
 * owner that follows the window, page selectors and scrolling, the hot-button timer, the system
 * menu, help and icon, and the buttons of the menu row and pages. Two tests swap in the real frame
 * viewer seam just for one open and save screenshots.
 */
#include <QImage>
#include <QPainter>

#include "app/app_resources.h"
#include "app/frame_viewer_seam.h"
#include "app/toolbars/toolbar_ids.h"
#include "outside/splash/splash.h"
#include "tests/app/app_fixture.h"
#include "tests/support/modal_responder.h"
#include "tests/support/recording_splash.h"
#include "tests/support/ui_helpers.h"
#include "viewer/frame/frame_viewer.h"
#include "viewer/frame/frame_viewer_ids.h"
#include "viewer/core/raster_view.h"

using namespace apptest;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::RecordingSplash;

using namespace tarvenix::toolbars;

namespace {

// The desktop window's rectangle is the whole screen; it is used for centring and for the space
// viewers fill below.
CRect Desktop()
{
    CRect desktop;
    CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
    return desktop;
}

TEST(CommandRowSizes, FollowTheScreensDotsPerInch)
{
    struct Case {
        int dpi;
        CommandRowSizes expected;
    };
    // Expected sizes are in field order mainWidth, mainHeight, pageWidth, pageHeight, and the same
    // resolution is given for both axes.
    for (const Case& c : {Case{96, {103, 38, 74, 65}}, Case{144, {138, 42, 111, 81}}}) {
        SCOPED_TRACE(c.dpi);
        const CommandRowSizes s = ComputeCommandRowSizes(c.dpi, c.dpi);
        EXPECT_EQ(s.mainWidth, c.expected.mainWidth);
        EXPECT_EQ(s.mainHeight, c.expected.mainHeight);
        EXPECT_EQ(s.pageWidth, c.expected.pageWidth);
        EXPECT_EQ(s.pageHeight, c.expected.pageHeight);
    }
}

using CommandWindow = AppTest;

TEST_F(CommandWindow, StartsAtTheTopCentredWithTheViewersOfTheCommandLineInOrder)
{
    // The program path itself holds a brace group, and the expected list shows it opens nothing:
    // only the two Open groups and the start's empty viewer do.
    Start(R"(/opt/{v2}/Tarvenix {Open "/d/a.rdp"} {Open "/d/b.rdp"})");
    // The two files first, then the empty viewer of the start, all at the default place
    // since no splash window was told.
    EXPECT_EQ(OpenedFiles(), (std::vector<std::string>{"/d/a.rdp", "/d/b.rdp", ""}));
    for (StandInViewer* v : OpenedViewers()) EXPECT_FALSE(v->placed);

    CRect rect;
    Command().GetWindowRect(&rect);
    const CRect desktop = Desktop();
    // Placed at y = 0; the window manager keeps the frame's top edge on the screen.
    EXPECT_LE(rect.top, 2);
    EXPECT_LE(rect.Width(), desktop.Width());
    // Centred with integer division: a 1920-wide desktop and a 1000-wide window give left = 460.
    EXPECT_EQ(rect.left, (desktop.Width() - rect.Width()) / 2);
    EXPECT_EQ(rect.Height(), Command().GetFixedHeight());
    // Rows: the menu row, the MAIN row and the page row, 2 pixels apart.
    const CommandRowSizes& sizes = Command().GetRowSizes();
    // The menu row, MAIN row and page row are each followed by 2 pixels, and 2 more close the sum;
    // at 96 dpi (38 and 65) with a 19-pixel menu the total is 19+2+38+2+65+2+2 = 130.
    EXPECT_EQ(rect.Height(),
              GetSystemMetrics(SM_CYMENU) + 2 + sizes.mainHeight + 2 + sizes.pageHeight + 2 + 2);
    CString title;
    Command().GetWindowText(title);
    EXPECT_EQ(title, CString("Tarvenix 2.0"));

    // The window manager's own placement counts as a drag until the window has been still.
    tarvenix::test::PumpUntil([] { return false; }, std::chrono::milliseconds(600));
    // Dragging the lower edge changes nothing; dragging the side changes the width only.
    tarvenix::test::DragWindow(Command(), HTBOTTOM, CSize(0, 60));
    CRect dragged;
    Command().GetWindowRect(&dragged);
    EXPECT_EQ(dragged.Height(), rect.Height());
    // A bottom-right drag of (-40, 50) narrows the window by 40 and leaves its height, as the
    // lower-edge drag did.
    tarvenix::test::DragWindow(Command(), HTBOTTOMRIGHT, CSize(-40, 50));
    Command().GetWindowRect(&dragged);
    EXPECT_EQ(dragged.Height(), rect.Height());
    EXPECT_EQ(dragged.Width(), rect.Width() - 40);
}

TEST_F(CommandWindow, DisableViewKeepsTheEmptyViewerAwayAndCommandsOpenIt)
{
    // DisableView suppresses the start's empty viewer; each of the two commands then opens one
    // with no file, hence two empty names.
    Start(R"(Tarvenix {DisableView})");
    EXPECT_TRUE(OpenedFiles().empty());
    EXPECT_TRUE(tarvenix::test::ClickCommand(Command(), ID_FILE_OPEN_VIEWER, false));
    EXPECT_TRUE(tarvenix::test::ClickCommand(Command(), ID_TOOL_VIEW, false));
    EXPECT_EQ(OpenedFiles(), (std::vector<std::string>{"", ""}));
    // Enter does not close the window.
    Command().SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Command().IsWindowVisible());
}

TEST_F(CommandWindow, SplashHearsBothTextsOnceAndViewersThenFillTheDesktopBelow)
{
    // The splash exists before Start so the command window finds it. Two redraws still give two
    // texts in all: "Initializing" of kind 1 with no sender, then "Initialized" of kind 0 from the
    // command window, after which m_bInitialized is 1.
    RecordingSplash splash;
    ASSERT_TRUE(splash.Make());
    Start(R"(Tarvenix {DisableView})");
    Command().RedrawWindow();
    Command().RedrawWindow();
    PumpEvents();
    ASSERT_EQ(splash.received.size(), 2u);
    EXPECT_EQ(splash.received[0].bytes, "Main Dialog Initializing...");
    EXPECT_EQ(splash.received[0].kind, 1u);
    EXPECT_EQ(splash.received[0].sender, nullptr);
    EXPECT_EQ(splash.received[1].bytes, "Main Dialog Initialized...");
    EXPECT_EQ(splash.received[1].kind, 0u);
    EXPECT_EQ(splash.received[1].sender, Command().GetSafeHwnd());
    EXPECT_EQ(Command().m_bInitialized, 1);

    Command().SendMessage(WM_COMMAND, ID_FILE_OPEN_VIEWER, 0);
    ASSERT_EQ(OpenedViewers().size(), 1u);
    CRect outer;
    Command().GetWindowRect(&outer);
    EXPECT_TRUE(OpenedViewers()[0]->placed);
    // With a splash seen, a new viewer spans the command window's width from its bottom edge to
    // the desktop's bottom.
    EXPECT_EQ(OpenedViewers()[0]->rect, CRect(outer.left, outer.bottom, outer.right, Desktop().bottom));
    splash.DestroyWindow();
}

TEST_F(CommandWindow, WithoutSplashEveryPaintLooksAgainAndViewersKeepTheirDefaultPlace)
{
    Start(R"(Tarvenix {DisableView})");
    Command().RedrawWindow();
    // Without a splash the flag stays 0, so every paint looks again; a viewer opened before that
    // paint still gets the default place.
    EXPECT_EQ(Command().m_bInitialized, 0);
    // A splash window that comes later is told at the next paint.
    RecordingSplash splash;
    ASSERT_TRUE(splash.Make());
    Command().SendMessage(WM_COMMAND, ID_FILE_OPEN_VIEWER, 0);
    EXPECT_FALSE(OpenedViewers().back()->placed);
    Command().RedrawWindow();
    ASSERT_EQ(splash.received.size(), 1u);
    EXPECT_EQ(splash.received[0].bytes, "Main Dialog Initialized...");
    splash.DestroyWindow();
}

TEST_F(CommandWindow, MinimiseAndRestoreReachEveryViewerAndEveryOtherWindow)
{
    Start(R"(Tarvenix {Open "a.rdp"} {Open "b.rdp"} {DisableView})");
    CountingWnd counter;
    // A popup window that is no viewer, to show the minimise and restore codes reach every
    // top-level window.
    ASSERT_TRUE(counter.CreateEx(0, nullptr, "counter", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));

    Command().ShowWindow(SW_MINIMIZE);
    PumpEvents();
    for (StandInViewer* v : OpenedViewers()) EXPECT_EQ(v->codes, std::vector<int>{kViewerMinimize});
    EXPECT_EQ(counter.codes, std::vector<int>{kViewerMinimize});
    // Minimising the command window minimises the hidden owner too.
    EXPECT_TRUE(Owner()->IsIconic());

    // The owner's task-bar entry brings the program back; the owner hides again.
    Owner()->ShowWindow(SW_RESTORE);
    PumpEvents();
    for (StandInViewer* v : OpenedViewers())
        EXPECT_EQ(v->codes, (std::vector<int>{kViewerMinimize, kViewerRestore}));
    EXPECT_EQ(counter.codes, (std::vector<int>{kViewerMinimize, kViewerRestore}));
    EXPECT_TRUE(Command().IsWindowVisible());
    EXPECT_FALSE(Command().IsIconic());
    EXPECT_FALSE(Owner()->IsWindowVisible());

    // A change of width is no restore: maximised viewers stay maximised.
    CRect rect;
    Command().GetWindowRect(&rect);
    Command().MoveWindow(rect.left, rect.top, rect.Width() - 30, rect.Height());
    // Still two codes: resizing sent neither code.
    EXPECT_EQ(counter.codes.size(), 2u);
    counter.DestroyWindow();
}

TEST_F(CommandWindow, TheOwnerFollowsTheCommandWindowAndStaysHidden)
{
    Start(R"(Tarvenix {DisableView})");
    CRect rect;
    Command().GetWindowRect(&rect);
    Command().MoveWindow(rect.left + 30, rect.top + 20, rect.Width(), rect.Height());
    CRect owner, client;
    Owner()->GetWindowRect(&owner);
    Command().GetClientRect(&client);
    Command().ClientToScreen(&client);
    // h sums two borders, the menu and the caption. With a 130-high window, 1-pixel borders, a 19
    // menu and a 23 caption, h is 44 and the owner's top sits 86 below the client top.
    const int h =
        2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(owner.TopLeft(), CPoint(client.left, client.top + rect.Height() - h));
    EXPECT_FALSE(Owner()->IsWindowVisible());
    CString title;
    Owner()->GetWindowText(title);
    EXPECT_EQ(title, CString("TARVENIX v2.0"));
}

TEST_F(CommandWindow, ScreenshotOfTheProgramWithAViewerBelow)
{
    RecordingSplash splash;
    ASSERT_TRUE(splash.Make());
    Start(R"(Tarvenix {DisableView})");
    Command().RedrawWindow();
    splash.DestroyWindow();
    // The viewer on the sample, as ./run.sh opens it, placed below the command window.
    const ViewerSeam fixtureSeam = SetViewerSeam(FrameViewerSeam());
    Command().OpenViewer(TARVENIX_SAMPLE_PATH);
    SetViewerSeam(fixtureSeam);
    CWnd* viewer = nullptr;
    // This waits until the sample's window exists and its active view is a raster view that is not
    // busy with a positive image width, so the picture is loaded before it is grabbed.
    ASSERT_TRUE(tarvenix::test::PumpUntil([&] {
        viewer = CWnd::FromHandle(FindWindow(nullptr, TARVENIX_SAMPLE_PATH));
        if (!viewer) return false;
        auto* shownView =
            dynamic_cast<CRasterView*>(static_cast<CFrameViewer*>(viewer)->GetViewRect()->GetActiveView());
        return shownView && !shownView->IsBusy() &&
               static_cast<CFrameViewer*>(viewer)->GetViewRect()->ImageWidth() > 0;
    }));
    PumpEvents();
    CRect command, shown;
    Command().GetWindowRect(&command);
    viewer->GetWindowRect(&shown);
    EXPECT_EQ(shown, CRect(command.left, command.bottom, command.right, Desktop().bottom));
    const CRect desktop = Desktop();
    // Both windows are drawn at their screen positions on a filled background, viewer first; the
    // save must report a non-empty path.
    QImage screen(desktop.Width(), desktop.Height(), QImage::Format_RGB32);
    screen.fill(QColor(40, 60, 90));
    {
        QPainter painter(&screen);
        painter.drawImage(shown.left, shown.top, tarvenix::test::GrabWholeWindow(*viewer));
        painter.drawImage(command.left, command.top, tarvenix::test::GrabWholeWindow(Command()));
    }
    EXPECT_FALSE(tarvenix::test::SaveTestOutput(screen, "main-program").empty());
    viewer->DestroyWindow();
}

// While Preferences is up the viewers take no input: a click on a viewer's Open button asks
// for no file, and the viewer takes clicks again once Preferences has ended.
TEST_F(CommandWindow, WhilePreferencesIsUpAViewerTakesNoClick)
{
    Start(R"(Tarvenix {DisableView})");
    const ViewerSeam fixtureSeam = SetViewerSeam(FrameViewerSeam());
    Command().OpenViewer("");
    SetViewerSeam(fixtureSeam);
    CFrameViewer* viewer = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        // The callback stores the first CFrameViewer through the LPARAM, which is the address of
        // `viewer`, and returns FALSE to stop the enumeration there.
        EnumWindows(
            [](HWND hwnd, LPARAM found) -> BOOL {
                auto* frame = dynamic_cast<CFrameViewer*>(CWnd::FromHandle(hwnd));
                if (frame) *reinterpret_cast<CFrameViewer**>(found) = frame;
                return !frame;
            },
            reinterpret_cast<LPARAM>(&viewer));
        return viewer && viewer->IsWindowVisible();
    }));
    CToolBar& bar = *viewer->GetToolBar();
    CRect open;
    bar.GetItemRect(bar.CommandToIndex(ID_VIEWER_OPEN), open);
    auto& responder = tarvenix::test::Responder();
    bool viewerEnabled = true;
    // This runs while Preferences is modal: it records whether the viewer is enabled and clicks
    // its Open button, and the queued cancel then ends Preferences. One entry in Asked means the
    // click opened no file dialog.
    responder.AnswerDialogCommand(IDCANCEL).Doing([&](CWnd&) {
        viewerEnabled = viewer->IsWindowEnabled() != FALSE;
        tarvenix::test::MouseClick(bar, open.CenterPoint());
        PumpEvents();
    });
    Command().SendMessage(WM_COMMAND, ID_PREF_COMMON, 0);
    PumpEvents();
    EXPECT_FALSE(viewerEnabled);
    EXPECT_EQ(responder.Asked().size(), 1u) << "the viewer asked for a file beneath Preferences";
    EXPECT_TRUE(viewer->IsWindowEnabled());
    // Afterwards the same click asks for a file.
    responder.CancelFile();
    tarvenix::test::MouseClick(bar, open.CenterPoint());
    EXPECT_TRUE(PumpUntil([&] { return responder.Unused() == 0; }));
    viewer->DestroyWindow();
}

}  // namespace

namespace {

TEST_F(CommandWindow, SelectorsSwitchPagesAndTheShownPageStaysAsItIs)
{
    Start(R"(Tarvenix {DisableView})");
    ASSERT_EQ(Command().GetCurrentPage(), 0);
    CToolBarWindow* files = Command().GetPageWindow(0);
    CToolBarWindow* analyse = Command().GetPageWindow(2);
    ASSERT_NE(files, nullptr);
    ASSERT_NE(analyse, nullptr);
    EXPECT_TRUE(files->IsWindowVisible());
    EXPECT_FALSE(analyse->IsWindowVisible());

    // A click on the ANALYSE selector of the MAIN row.
    CWnd* selector = Command().GetBand(1).GetContent()->GetButton(2);
    ASSERT_NE(selector, nullptr);
    CRect rect;
    selector->GetWindowRect(&rect);
    SetCursorPos(rect.CenterPoint().x, rect.CenterPoint().y);
    selector->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    selector->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PumpEvents();
    EXPECT_EQ(Command().GetCurrentPage(), 2);
    EXPECT_TRUE(analyse->IsWindowVisible());
    EXPECT_FALSE(files->IsWindowVisible());
    // The page row (band 2) now holds the analyse page window.
    EXPECT_EQ(Command().GetBand(2).GetContent(), analyse);
    EXPECT_FALSE(
        tarvenix::test::SaveTestOutput(tarvenix::test::GrabWholeWindow(Command()), "main-program-analyse")
            .empty());

    // The selector of the page shown leaves it where it was scrolled to.
    Command().GetBand(2).Scroll(IDC_PAGE_ARROW_RIGHT, 5);
    const int offset = analyse->GetOffset();
    Command().SendMessage(WM_COMMAND, ID_PAGE_ANALYSE, 0);
    EXPECT_EQ(analyse->GetOffset(), offset);
    Command().SendMessage(WM_COMMAND, ID_PAGE_UTIL, 0);
    EXPECT_EQ(Command().GetCurrentPage(), 3);
    Command().SendMessage(WM_COMMAND, ID_PAGE_MAIN, 0);  // MAIN selects nothing
    EXPECT_EQ(Command().GetCurrentPage(), 3);
}

TEST_F(CommandWindow, TheHotButtonGoesFlatOnceTheMouseHasLeftIt)
{
    Start(R"(Tarvenix {DisableView})");
    CWnd* first = Command().GetPageWindow(0)->GetButton(0);
    CWnd* second = Command().GetPageWindow(0)->GetButton(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CRect rect;
    first->GetWindowRect(&rect);
    SetCursorPos(rect.CenterPoint().x, rect.CenterPoint().y);
    // The wParam of WM_TAR_HOT is the reporting child's handle.
    Command().SendMessage(WM_TAR_HOT, reinterpret_cast<WPARAM>(first->GetSafeHwnd()), 0);
    EXPECT_EQ(Command().GetHotChild(), first);
    // The cursor is still over it: the timer keeps it.
    Command().SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(Command().GetHotChild(), first);
    // Another child reporting takes over.
    Command().SendMessage(WM_TAR_HOT, reinterpret_cast<WPARAM>(second->GetSafeHwnd()), 0);
    EXPECT_EQ(Command().GetHotChild(), second);
    // Out of the program's windows: the next tick of the timer lets it go.
    SetCursorPos(5, 590);
    Command().SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(Command().GetHotChild(), nullptr);
}

TEST_F(CommandWindow, SystemMenuHelpAndIcon)
{
    Start(R"(Tarvenix {DisableView})");
    CMenu* system = Command().GetSystemMenu(FALSE);
    ASSERT_NE(system, nullptr);
    const UINT count = system->GetMenuItemCount();
    ASSERT_GE(count, 2u);
    // The About item is the system menu's last item.
    EXPECT_EQ(system->GetMenuItemID(static_cast<int>(count) - 1), IDM_ABOUTBOX);
    CString text;
    system->GetMenuString(count - 1, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString("&About Tarvenix..."));
    // The item opens the About box.
    tarvenix::test::Responder().AnswerDialogCommand(IDOK);
    Command().SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    ASSERT_EQ(tarvenix::test::Responder().Asked().size(), 1u);
    EXPECT_EQ(tarvenix::test::Responder().Asked()[0].caption, CString("About Tarvenix"));

    // F1 asks the help for its start page; with no help folder the user is told so.
    tarvenix::test::Responder().AnswerMessageBox(IDOK);
    HELPINFO info{};
    // A zeroed HELPINFO stands for F1. With no help folder a message box owned by the command
    // window names default.htm.
    Command().SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_EQ(tarvenix::test::Responder().Asked().size(), 2u);
    EXPECT_NE(tarvenix::test::Responder().Asked()[1].text.Find("default.htm"), -1);
    EXPECT_EQ(tarvenix::test::Responder().Asked()[1].owner, Command().GetSafeHwnd());

    EXPECT_NE(Command().GetIcon(TRUE), nullptr);
    // WM_QUERYDRAGICON answers with the large icon.
    EXPECT_EQ(reinterpret_cast<HICON>(Command().SendMessage(WM_QUERYDRAGICON)), Command().GetIcon(TRUE));
}

}  // namespace

namespace {

TEST_F(CommandWindow, TheMenuRowAndThePageButtonsReachTheirCommands)
{
    Start(R"(Tarvenix {DisableView})");
    // File / Open from the menu row: an empty viewer.
    CWnd* file = Command().GetBand(0).GetContent()->GetButton(0);
    ASSERT_NE(file, nullptr);
    // The popup opens on the press; its chosen item opens the viewer before the release is sent.
    tarvenix::test::Responder().AnswerPopupMenu(ID_FILE_OPEN_VIEWER);
    file->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_TRUE(PumpUntil([] { return OpenedViewers().size() == 1; }));
    EXPECT_EQ(OpenedFiles(), std::vector<std::string>{""});
    file->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));

    // "View" on the FILES page: another one.
    CWnd* view = Command().GetPageWindow(0)->GetButton(0);
    ASSERT_NE(view, nullptr);
    CRect rect;
    view->GetWindowRect(&rect);
    SetCursorPos(rect.CenterPoint().x, rect.CenterPoint().y);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(PumpUntil([] { return OpenedViewers().size() == 2; }));
}

}  // namespace

/*
 * Drives the user interface from tests by building the input a user would give and inspecting what
 * results. The event pumps run queued work. Command helpers go through the update pass, the
 * frame's Qt menu bar and its popups, or the tool bar. Mouse and key helpers build Qt events and
 * send them synchronously to the widget under a client point or to the top-level window. Image
 * helpers grab widgets, save images under test-output and compare them exactly or within an
 * ImageTolerance. Many helpers recheck IsWindow on a saved handle between events, because a
 * handler may destroy the window partway through a sequence.
 */
#include "tests/support/ui_helpers.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <QGuiApplication>

#include "platform/gdi/window_dc.h"
#include "platform/window/cmd_target.h"
#include "platform/window/nonclient.h"

namespace tarvenix::test {

void PumpEvents()
{
    // Three rounds, because handling one event can post more; DeferredDelete is sent explicitly
    // since processEvents alone does not carry out deleteLater requests.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is checked before any pumping, so one that already holds returns at once; the
    // deadline is looked at only after a false result.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Each pass handles events for at most 10 ms, then sleeps 1 ms so work on other threads
        // can move on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ClickCommand(CWnd& target, UINT id, bool autoDisable)
{
    // The update pass decides, as for a menu; a disabled command is never sent.
    if (!platform::QueryCommandState(&target, id, autoDisable).enabled) return false;
    // SendMessage is synchronous, so the handler has run when this returns; a notification code of
    // 0 marks it as coming from a menu.
    target.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return true;
}

QMenuBar* MenuBarOf(CWnd& frame)
{
    // The menu bar is a strip of the frame's outer part, beside the client part.
    QWidget* widget = frame.GetWidget() ? frame.GetWidget()->window() : nullptr;
    // Only direct children of the top-level widget are searched.
    return widget ? widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QMenu* OpenPopupMenu()
{
    // qobject_cast gives nullptr when the active popup is some widget other than a QMenu.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Loops because closing one popup can leave another active; it stops only when none remains.
void CloseMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

namespace {

void SendButton(QWidget* widget, QPoint at, QEvent::Type type)
{
    // Qt's buttons argument is the state after the event: held for a press, none after the
    // release.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

/// The enabled item of command id in an open popup or the popups inside it; `found` tells
/// whether the popup has the item at all.
QAction* FindMenuAction(QMenu* menu, UINT id, bool& found)
{
    // Depth-first, submenus before later items. A disabled match returns nullptr from its own
    // level, but callers go on with their later items, and found stays true.
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* inner = FindMenuAction(action->menu(), id, found)) return inner;
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            found = true;
            return action->isEnabled() ? action : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

QMenu* PressMenuBarItem(CWnd& frame, int index)
{
    QMenuBar* bar = MenuBarOf(frame);
    // An index outside the bar's items returns nullptr without sending anything.
    if (!bar || index < 0 || index >= bar->actions().size()) return nullptr;
    const QPoint at = bar->actionGeometry(bar->actions()[index]).center();
    // The press alone opens the popup, so it can be read straight away.
    SendButton(bar, at, QEvent::MouseButtonPress);
    QMenu* popup = OpenPopupMenu();
    // The popup must belong to this bar item, so one left open from elsewhere is not returned.
    return popup && popup->menuAction() == bar->actions()[index] ? popup : nullptr;
}

bool ClickMenuItem(CWnd& frame, UINT id)
{
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar) return false;
    const auto tops = bar->actions();
    for (int index = 0; index < tops.size(); ++index) {
        QAction* top = tops[index];
        const QPoint at = bar->actionGeometry(top).center();
        // A bar item that is itself a command has no popup: pressing and releasing on it sends the
        // command.
        if (top->data().toUInt() == id) {  // a command of the bar itself
            if (!top->isEnabled()) return false;
            SendButton(bar, at, QEvent::MouseButtonPress);
            SendButton(bar, at, QEvent::MouseButtonRelease);
            return true;
        }
        QMenu* popup = PressMenuBarItem(frame, index);
        if (!popup) continue;  // a greyed item opens nothing
        bool found = false;
        QAction* action = FindMenuAction(popup, id, found);
        // Items directly in the popup get a real press and release; an item in a nested submenu is
        // triggered instead, since that submenu is not open to be clicked.
        if (action && popup->actions().contains(action)) {
            // Pressed and let go on the item: the menus close and the command goes.
            const QPoint on = popup->actionGeometry(action).center();
            SendButton(popup, on, QEvent::MouseButtonPress);
            SendButton(popup, on, QEvent::MouseButtonRelease);
        } else if (action) {
            action->trigger();  // an item of a popup inside the popup
        }
        // Menus are closed after each bar item tried, so the next press starts from a closed bar.
        CloseMenus();
        // A found but disabled item ends the search with false; an item not found moves on to the
        // next bar item.
        if (found) return action != nullptr;
    }
    return false;
}

bool ClickToolBarButton(CToolBar& bar, UINT id)
{
    const int index = bar.CommandToIndex(id);
    // IsButtonHidden takes the command id, while GetItemRect takes the index from CommandToIndex.
    if (index < 0 || bar.GetToolBarCtrl().IsButtonHidden(static_cast<int>(id))) return false;
    CRect r;
    bar.GetItemRect(index, r);
    // The button's centre in client coordinates, each cast to WORD to fit MAKELPARAM's 16-bit
    // halves.
    const LPARAM at = MAKELPARAM(static_cast<WORD>(r.CenterPoint().x), static_cast<WORD>(r.CenterPoint().y));
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The release is skipped when handling the press destroyed the bar's window.
    if (IsWindow(bar.GetSafeHwnd())) bar.SendMessage(WM_LBUTTONUP, 0, at);
    return true;
}

std::string SaveTestOutput(const QImage& image, const std::string& name)
{
    const std::filesystem::path folder = TestOutputDir();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / (name + ".png");
    // An empty string signals a failed save, unlike SaveActual, which returns the path either way.
    return image.save(QString::fromStdString(file.string())) ? file.string() : std::string();
}

void DragWindow(CWnd& wnd, UINT hitCode, CSize delta, int steps)
{
    CRect start;
    wnd.GetWindowRect(start);
    // A corner sets two flags; for example HTTOPLEFT sets left and top.
    const bool left = hitCode == HTLEFT || hitCode == HTTOPLEFT || hitCode == HTBOTTOMLEFT;
    const bool right = hitCode == HTRIGHT || hitCode == HTTOPRIGHT || hitCode == HTBOTTOMRIGHT;
    const bool top = hitCode == HTTOP || hitCode == HTTOPLEFT || hitCode == HTTOPRIGHT;
    const bool bottom = hitCode == HTBOTTOM || hitCode == HTBOTTOMLEFT || hitCode == HTBOTTOMRIGHT;
    const bool move = hitCode == HTCAPTION;
    // The press lies on the grabbed edge, with right and bottom one pixel inside because CRect
    // excludes them. An axis not grabbed uses the centre, and HTCAPTION presses at the top centre.
    const CPoint press(left    ? start.left
                       : right ? start.right - 1
                               : start.CenterPoint().x,
                       top || move ? start.top
                       : bottom    ? start.bottom - 1
                                   : start.CenterPoint().y);
    const HWND hwnd = wnd.GetSafeHwnd();
    // ASSERT_TRUE returns from this void function on failure, so nothing moves when the drag
    // cannot start.
    ASSERT_TRUE(platform::BeginUserDrag(hwnd, hitCode, press));
    // Fewer than one step becomes a single move to the final position.
    steps = std::max(steps, 1);
    // The loop also stops once a step has destroyed the window.
    for (int i = 1; i <= steps && IsWindow(hwnd); ++i) {
        // Offsets are cumulative from the start, so integer division never drifts: delta.cx 10
        // over 4 steps gives 2, 5, 7, 10.
        const int dx = delta.cx * i / steps, dy = delta.cy * i / steps;
        // Each proposal starts from the original rectangle, not from the previous step.
        CRect proposed = start;
        if (move) {
            proposed.OffsetRect(dx, dy);
        } else {
            if (left) proposed.left += dx;
            if (right) proposed.right += dx;
            if (top) proposed.top += dy;
            if (bottom) proposed.bottom += dy;
        }
        platform::UserDragTo(hwnd, proposed);
        PumpEvents();
    }
    if (IsWindow(hwnd)) platform::EndUserDrag(hwnd);
}

namespace {

// The widget under a client point of the window (a child widget of a Qt control, such as a
// list's viewport, gets the event as it would from a real mouse).
QWidget* TargetAt(CWnd& window, CPoint client, QPoint& local)
{
    QWidget* widget = window.GetWidget();
    if (!widget) return nullptr;
    const QPoint at(client.x, client.y);
    QWidget* target = widget->childAt(at);
    // With no child at the point, or a hidden one, the window's own widget takes the event.
    if (!target || !target->isVisible()) target = widget;
    // mapFrom converts the point into the target's own coordinates.
    local = target->mapFrom(widget, at);
    return target;
}

void SendMouse(CWnd& window, CPoint client, QEvent::Type type, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QPoint local;
    QWidget* target = TargetAt(window, client, local);
    if (!target) return;
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

void MousePress(CWnd& window, CPoint client, Qt::MouseButton button)
{
    SendMouse(window, client, QEvent::MouseButtonPress, button, button);
}

void MouseMove(CWnd& window, CPoint client, Qt::MouseButtons buttons)
{
    // A move names no button of its own; buttons tells which are held.
    SendMouse(window, client, QEvent::MouseMove, Qt::NoButton, buttons);
}

void MouseRelease(CWnd& window, CPoint client, Qt::MouseButton button)
{
    // After a release no button is held, so buttons is empty.
    SendMouse(window, client, QEvent::MouseButtonRelease, button, Qt::NoButton);
}

void MouseClick(CWnd& window, CPoint client, Qt::MouseButton button)
{
    // The handle is saved before the press, because the press can destroy the window; IsWindow on
    // it then skips the release.
    const HWND hwnd = window.GetSafeHwnd();
    MousePress(window, client, button);
    if (IsWindow(hwnd)) MouseRelease(window, client, button);
}

void MouseDoubleClick(CWnd& window, CPoint client)
{
    const HWND hwnd = window.GetSafeHwnd();
    // The order a real mouse gives: press, release, double-click, release, with Qt's double-click
    // event taking the place of the second press.
    MouseClick(window, client);
    if (IsWindow(hwnd))
        SendMouse(window, client, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    if (IsWindow(hwnd)) MouseRelease(window, client);
}

void TypeKeys(CWnd& window, const std::string& text)
{
    QWidget* widget = window.GetWidget();
    if (!widget) return;
    const HWND hwnd = window.GetSafeHwnd();
    // UTF-8 is decoded into UTF-16 units, so a character outside the Basic Multilingual Plane
    // becomes two events.
    for (const QChar c : QString::fromUtf8(text.c_str())) {
        if (!IsWindow(hwnd)) return;
        // The key code is the upper-case code point, as Qt's letter keys have, and '\b' becomes
        // Backspace; the text carries the character itself, so lower case still types lower case.
        const int key = c == QChar('\b') ? Qt::Key_Backspace : c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

void PressKey(CWnd& window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* widget = window.GetWidget();
    if (!widget) return;
    QString text;
    // Ctrl with a letter carries its control character as text: Ctrl+V gives 0x56 - 0x41 + 1 = 22.
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        text = QString(QChar(key - Qt::Key_A + 1));  // the control character the key types
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

bool PressKeyInWindow(CWnd& window, int key, Qt::KeyboardModifiers modifiers)
{
    // The outer widget includes the frame's outer strips; without one, the window's own widget is
    // used.
    QWidget* outer = platform::OuterWidgetOf(window.GetSafeHwnd());
    if (!outer) outer = window.GetWidget();
    QWindow* handle = outer ? outer->window()->windowHandle() : nullptr;
    // A window without a handle, or one not shown, gets nothing and returns false.
    if (!handle || !handle->isVisible()) return false;
    // Qt's own delivery of a key from the window system: the window hands it on to its focus.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QGuiApplication::sendEvent(handle, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QGuiApplication::sendEvent(handle, &release);
    return true;
}

QImage GrabWindow(CWnd& window)
{
    QWidget* widget = window.GetWidget();
    if (!widget) return {};
    // Converted to RGB32, the format the comparison helpers work in.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage GrabWholeWindow(CWnd& window)
{
    // Falls back to the client widget when there is no outer widget, so the grab then lacks the
    // outer strips.
    QWidget* widget = platform::OuterWidgetOf(window.GetSafeHwnd());
    if (!widget) widget = window.GetWidget();
    if (!widget) return {};
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::filesystem::path TestOutputDir()
{
    // Built from the TARVENIX_SOURCE_DIR macro, so the folder does not depend on the working
    // directory.
    return std::filesystem::path(TARVENIX_SOURCE_DIR) / "test-output";
}

namespace {

// Saves an image that did not match as test-output/<name>.png; returns the file.
std::string SaveActual(const QImage& actual, const std::string& name)
{
    const std::filesystem::path folder = TestOutputDir();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / (name + ".png");
    // The save result is ignored; the path goes into the failure message either way.
    actual.save(QString::fromStdString(file.string()));
    return file.string();
}

}  // namespace

::testing::AssertionResult ImagesEqual(const QImage& actual, const QImage& expected, const std::string& name)
{
    // Deferred, so the image is written only when a failure message is being built.
    auto saveActual = [&] { return SaveActual(actual, name); };
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << name << ": size " << actual.width() << "x" << actual.height() << ", expected "
               << expected.width() << "x" << expected.height() << "; actual image saved as " << saveActual();
    }
    // Both are converted so that every scan line holds QRgb values, whatever the inputs' formats.
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowE = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The mask drops alpha, so 0xFF123456 and 0x00123456 compare equal.
            if ((rowA[x] & 0xFFFFFF) != (rowE[x] & 0xFFFFFF)) {
                char text[128];
                std::snprintf(text, sizeof text, "first difference at (%d, %d): #%06X, expected #%06X", x, y,
                              rowA[x] & 0xFFFFFF, rowE[x] & 0xFFFFFF);
                return ::testing::AssertionFailure()
                       << name << ": " << text << "; actual image saved as " << saveActual();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesGolden(const QImage& painted, const std::string& goldenFolder,
                                         const std::string& name, ImageTolerance tolerance)
{
    // Saved on every run, pass or fail; a failure saves it a second time under name-actual.
    SaveTestOutput(painted, name);
    // test-output/ lies at the repository's root, beside the golden folders.
    const std::filesystem::path file = TestOutputDir().parent_path() / goldenFolder / (name + ".png");
    const QImage golden(QString::fromStdString(file.string()));
    if (golden.isNull()) return ::testing::AssertionFailure() << file << " is missing";
    // A default tolerance compares exactly, which reports the first differing pixel.
    if (tolerance.levels == 0 && tolerance.exceptPerMille == 0)
        return ImagesEqual(painted, golden, name + "-actual");
    return ImagesClose(painted, golden, tolerance, name + "-actual");
}

::testing::AssertionResult ImagesClose(const QImage& actual, const QImage& expected, ImageTolerance tolerance,
                                       const std::string& name)
{
    if (actual.size() != expected.size()) return ImagesEqual(actual, expected, name);  // reports the sizes
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    std::int64_t outside = 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowE = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // d is the largest of the three channel differences, so one channel off by more than
            // levels puts the pixel outside.
            const int d = std::max({std::abs(qRed(rowA[x]) - qRed(rowE[x])),
                                    std::abs(qGreen(rowA[x]) - qGreen(rowE[x])),
                                    std::abs(qBlue(rowA[x]) - qBlue(rowE[x]))});
            worst = std::max(worst, d);
            // worst tracks the largest difference over all pixels, for the message.
            if (d > tolerance.levels) ++outside;
        }
    }
    // Integer arithmetic, widened to 64 bits, avoids division and overflow: for 200x100 pixels and
    // exceptPerMille 5, up to 100 pixels may lie outside, since 100*1000 <= 5*20000.
    if (outside * 1000 <= std::int64_t(tolerance.exceptPerMille) * a.width() * a.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << name << ": " << outside << " pixels differ by more than " << tolerance.levels
           << " levels (up to " << worst << "); actual image saved as " << SaveActual(actual, name);
}

void SolidWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The fill covers the client rectangle given by GetClientRect.
    dc.FillSolidRect(&client, m_colour);
    if (m_framed) {
        // The null brush leaves the fill showing, so Rectangle draws only the outline with the
        // current pen.
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(0, 0, client.Width(), client.Height());
    }
    ++paints;
}

// Routes WM_PAINT to OnPaint and WM_LBUTTONDOWN to OnLButtonDown.
BEGIN_MESSAGE_MAP(SolidWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

}  // namespace tarvenix::test

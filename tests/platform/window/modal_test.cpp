/*
 * Tests the gateway that every modal window passes through: message boxes, dialog modal loops, and
 * the file, folder and colour pickers. Before each modal call a test queues answers on the shared
 * responder reached through Responder(). Each call takes the next answer in order and records a
 * Question holding caption, text, owner, window and type flags, so a test can check both the
 * returned id and what was asked. A missing or mismatched answer becomes a nonfatal gtest failure
 * with a fallback result, so nothing waits. RealDialogs removes the responder so real Qt boxes
 * appear; a zero-delay QTimer queued before the call then clicks them from inside the box's own
 * event loop.
 */
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/app/win_app.h"
#include "platform/resources/module_resources.h"
#include "platform/window/modal.h"
#include "platform/window/wnd.h"
#include "tests/support/modal_responder.h"
#include "tests/support/ui_helpers.h"

using tarvenix::test::Question;
using tarvenix::test::Responder;

TEST(ModalResponder, AnswersInOrderAndRecordsWhatWasAsked)
{
    // The application name given here is the caption that both a window's MessageBox and
    // AfxMessageBox get when no caption is passed, as asked[0] and asked[1] check below.
    CWinApp app("Orvane Tarvenix");
    // The owner stays hidden; only its handle matters, because the first box must record it as its
    // owner.
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Command", WS_OVERLAPPEDWINDOW, CRect(0, 0, 10, 10), nullptr, 0));
    // Answers are taken first in, first out. IDNO goes to the first box below, IDOK to the second
    // and IDRETRY to the third, and each is one of the buttons its box offers.
    Responder().AnswerMessageBox(IDNO);
    Responder().AnswerMessageBox(IDOK);
    Responder().AnswerMessageBox(IDRETRY);

    EXPECT_EQ(owner.MessageBox("Exit Tarvenix ?", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox("Error opening file !", MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "Disk full", nullptr, MB_RETRYCANCEL | MB_ICONHAND | MB_DEFBUTTON2),
              IDRETRY);

    // One Question per modal call, in call order, which is why the indices 0, 1 and 2 match the
    // three calls above.
    const std::vector<Question>& asked = Responder().Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].caption, "Orvane Tarvenix");  // a window's box without caption: the program's name
    EXPECT_EQ(asked[0].text, "Exit Tarvenix ?");
    EXPECT_EQ(asked[0].owner, owner.GetSafeHwnd());
    // Buttons() and Icon() give the two flag groups separately: MB_YESNO | MB_ICONQUESTION yields
    // MB_YESNO and MB_ICONQUESTION. The default-button group is checked through MB_DEFMASK on the
    // raw type further down.
    EXPECT_EQ(asked[0].Buttons(), MB_YESNO);
    EXPECT_EQ(asked[0].Icon(), MB_ICONQUESTION);
    EXPECT_EQ(asked[1].caption, "Orvane Tarvenix");
    EXPECT_EQ(asked[1].Icon(), MB_ICONEXCLAMATION);
    EXPECT_EQ(asked[2].caption, "Error");  // the system's default caption
    EXPECT_EQ(asked[2].type & MB_DEFMASK, MB_DEFBUTTON2);
}

TEST(ModalResponder, AnUnansweredQuestionFailsTheTestInsteadOfWaiting)
{
    // Starts at 0 so the checks below prove that MessageBox itself assigned the fallback result
    // inside the failure macro.
    int answer = 0;
    // With nothing queued the box reports a nonfatal failure naming its caption and text, and
    // returns a fallback instead of blocking. For MB_YESNOCANCEL the fallback is IDCANCEL; for the
    // MB_YESNO box below, which has no cancel button, it is IDNO.
    EXPECT_NONFATAL_FAILURE(answer = MessageBox(nullptr, "Save changes ?", "Viewer", MB_YESNOCANCEL),
                            "Nobody answered the message box \"Viewer\" saying \"Save changes ?\"");
    EXPECT_EQ(answer, IDCANCEL);
    // EXPECT_NONFATAL_FAILURE matches a substring, so the opening words of the message are enough
    // here.
    EXPECT_NONFATAL_FAILURE(answer = MessageBox(nullptr, "Exit Tarvenix ?", "Tarvenix", MB_YESNO),
                            "Nobody answered");
    EXPECT_EQ(answer, IDNO);

    Responder().AnswerMessageBox(IDYES);  // not on an OK box
    // IDYES is 6, the number quoted in the failure. The box then returns IDOK, its only button.
    EXPECT_NONFATAL_FAILURE(answer = MessageBox(nullptr, "Done", "Tool", MB_OK),
                            "Button 6 is not on the message box");
    EXPECT_EQ(answer, IDOK);

    Responder().CancelFile();  // a file answer, but a message box comes first
    // The box fails because the head of the queue is a file answer. Reset() follows so the test
    // does not end with that entry still queued.
    EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "Text", "Tool", MB_OK),
                            "The next answer is for a file dialog");
    Responder().Reset();
}

namespace {

// A modal window that ends its loop on OK only when its input is valid, as dialogs do.
class AskingWnd : public CWnd {
public:
    // When false, OnOK ignores IDOK and the loop keeps running; the test at the end of
    // ModalLoopsAreDrivenLikeTheUserWould relies on this.
    bool valid = true;
    // Written by the responder's Doing callback and read after the loop, to show that the callback
    // ran on this very window.
    int value = 0;

protected:
    // Ends the loop only when valid is set, so a queued IDOK command can leave the window open.
    void OnOK()
    {
        if (valid) EndModalLoop(IDOK);
    }
    // Always ends the loop with IDCANCEL, the result the responder falls back to when a dialog
    // refuses to close.
    void OnCancel() { EndModalLoop(IDCANCEL); }
    DECLARE_MESSAGE_MAP()
};

// Routes WM_COMMAND IDOK and IDCANCEL to the handlers, which is the path a command answer from the
// responder takes into this window.
BEGIN_MESSAGE_MAP(AskingWnd, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

}  // namespace

TEST(ModalResponder, ModalLoopsAreDrivenLikeTheUserWould)
{
    AskingWnd dialog;
    // Created without WS_VISIBLE; the responder drives the loop, so nothing needs to appear on
    // screen.
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Histogram Triming", WS_POPUP | WS_CAPTION, CRect(0, 0, 10, 10),
                                nullptr, 0));
    // The command reaches OnOK through the message map, as a button press would, and ends the
    // first loop with IDOK. Doing attaches a callback that receives the window, here setting value
    // to 3.
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& wnd) { static_cast<AskingWnd&>(wnd).value = 3; });
    // Queued behind the command answer, so the second RunModalLoop ends with IDCANCEL.
    Responder().AnswerDialogResult(IDCANCEL);
    EXPECT_EQ(dialog.RunModalLoop(), IDOK);
    EXPECT_EQ(dialog.value, 3);
    EXPECT_EQ(dialog.RunModalLoop(), IDCANCEL);
    // Each loop records one question that carries the window's caption and a pointer to the window
    // itself.
    ASSERT_EQ(Responder().Asked().size(), 2u);
    EXPECT_EQ(Responder().Asked()[0].caption, "Histogram Triming");
    EXPECT_EQ(Responder().Asked()[0].window, &dialog);

    // A dialog that refuses to close on the command fails the test and is closed anyway.
    dialog.valid = false;
    // With valid false, OnOK ignores the command. The responder reports that the window stayed
    // open after command 1 (IDOK), then closes the loop with IDCANCEL.
    Responder().AnswerDialogCommand(IDOK);
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = dialog.RunModalLoop(), "stayed open after command 1");
    EXPECT_EQ(result, IDCANCEL);

    // A loop ended before it started returns at once.
    dialog.EndModalLoop(IDABORT);
    // The result stored by EndModalLoop before the loop starts is returned at once. The queue is
    // empty and no failure is raised, so the responder was never asked.
    EXPECT_EQ(dialog.RunModalLoop(), IDABORT);
}

TEST(ModalResponder, PickersAndTheColourDialogGoThroughTheGateway)
{
    bool realDialogShown = false;
    // Fallback the gateway calls in place of a real file picker; realDialogShown stays false only
    // if the responder answered both file questions.
    auto noRealFile = [&] {
        realDialogShown = true;
        return platform::FileAnswer{};
    };
    platform::FileQuestion save;
    save.save = true;
    save.fileName = "New File.rdp";
    save.filter = "Tarvenix files (*.rdp)|*.rdp|All files (*.*)|*.*||";
    // Five answers are queued in order (file, cancelled file, folder, colour, cancelled colour),
    // and the five AskModal calls below take them in that same order.
    Responder().AnswerFile({"/data/out.rdp"});
    Responder().CancelFile();
    Responder().AnswerFolder("/data/kernels");
    Responder().AnswerColor(RGB(1, 2, 3));
    Responder().CancelColor();

    // The save question is recorded whole; Asked()[0].file is checked at the end for save and
    // fileName.
    platform::FileAnswer file = platform::AskModal(save, noRealFile);
    EXPECT_TRUE(file.ok);
    EXPECT_EQ(file.paths, (std::vector<CString>{"/data/out.rdp"}));
    // A default FileQuestion takes the cancelled answer, so ok is false.
    EXPECT_FALSE(platform::AskModal(platform::FileQuestion{}, noRealFile).ok);
    const platform::FolderAnswer folder =
        platform::AskModal(platform::FolderQuestion{}, [] { return platform::FolderAnswer{}; });
    EXPECT_EQ(folder.path, "/data/kernels");
    platform::ColorQuestion colour;
    colour.initial = RGB(9, 9, 9);
    // The first colour call takes RGB(1, 2, 3), not the question's initial colour.
    EXPECT_EQ(platform::AskModal(colour, [] { return platform::ColorAnswer{}; }).color, RGB(1, 2, 3));
    // The cancelled colour answer still carries a colour: the question's initial RGB(9, 9, 9).
    // This lets a caller read color whether or not ok is set.
    const platform::ColorAnswer kept = platform::AskModal(colour, [] { return platform::ColorAnswer{}; });
    EXPECT_FALSE(kept.ok);
    EXPECT_EQ(kept.color, RGB(9, 9, 9));

    EXPECT_FALSE(realDialogShown);
    // Five calls, five recorded questions, including the cancelled ones.
    ASSERT_EQ(Responder().Asked().size(), 5u);
    EXPECT_TRUE(Responder().Asked()[0].file.save);
    EXPECT_EQ(Responder().Asked()[0].file.fileName, "New File.rdp");
}

TEST(ModalResponder, AfxMessageBoxLoadsItsTextFromTheStringTable)
{
    // A one-entry string table with static storage, registered under a module name for as long as
    // registration lives.
    static const platform::StringEntry strings[] = {{108, "Exit Tarvenix ?"}};
    static const platform::ModuleResources resources{.module = "modal-test", .strings = strings};
    const platform::ModuleResourceRegistration registration(resources);
    Responder().AnswerMessageBox(IDYES);
    // AfxMessageBox with the id 108 looks it up in the registered table; the recorded text is the
    // loaded string, not the number.
    EXPECT_EQ(AfxMessageBox(108, MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(Responder().Asked().at(0).text, "Exit Tarvenix ?");
}

namespace {

// Without a responder the real box shows; a person (here: a queued click) picks a button.
class RealDialogs {
public:
    // Clears the responder so AskModal and MessageBox show real Qt dialogs.
    RealDialogs() { platform::SetModalResponder(nullptr); }
    // Reinstalls the shared responder in the destructor, so the following tests get it back even
    // when an ASSERT ends this test early.
    ~RealDialogs() { platform::SetModalResponder(&Responder()); }
};

// Queued before the modal call, the zero-delay timer fires inside the box's own event loop, where
// the box is the active modal widget. Title and default button are read before the click, since
// the click closes the box. Buttons are matched by their full text, including the & mnemonic
// marker.
void ClickWhenShown(const QString& buttonText, QString* seenTitle, QString* defaultText)
{
    // Captures the pointers by value; what they point at is the test's locals, which are still
    // alive because the callback runs during MessageBox.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no message box is active, the callback does nothing and the call below is left to
        // whatever else answers it.
        if (!box) return;
        *seenTitle = box->windowTitle();
        if (box->defaultButton()) *defaultText = box->defaultButton()->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == buttonText) button->click();
    });
}

}  // namespace

TEST(MessageBox, TheRealBoxMapsItsButtonsToTheirIds)
{
    RealDialogs real;
    QString title, defaultButton;
    // MB_DEFBUTTON2 on a Yes/No/Cancel box makes the second button, No, the default; that is what
    // defaultButton must read.
    ClickWhenShown("&No", &title, &defaultButton);
    EXPECT_EQ(
        MessageBox(nullptr, "Save changes ?", "Viewer", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
        IDNO);
    EXPECT_EQ(title, "Viewer");
    EXPECT_EQ(defaultButton, "&No");
    ClickWhenShown("&Retry", &title, &defaultButton);
    // With a null caption and no owner, the real box also uses the default caption Error.
    EXPECT_EQ(MessageBox(nullptr, "Disk full", nullptr, MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(title, "Error");
}

// A window disabled beneath a modal dialog, activated (as a click on it would), hands the
// activation on to the dialog, which comes to the front instead of staying hidden behind it.
namespace {

// Counts WindowActivate events on the object it filters; returning false lets every event go on to
// the window.
class ActivationCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) ++count;
        return false;
    }
};

}  // namespace

TEST(ModalLoop, AWindowDisabledBeneathTheDialogHandsItsActivationToTheDialog)
{
    // Real loops are needed here: the dialog's loop has to run for real, and a timer ends it
    // instead of a queued answer.
    RealDialogs real;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200),
                               nullptr, 0));
    AskingWnd dialog;
    ASSERT_TRUE(
        dialog.CreateEx(0, nullptr, "Palette", WS_POPUP | WS_CAPTION, CRect(20, 20, 120, 120), &owner, 0));
    // The owner's activation is seen first, so that the dialog's own at its start does not count.
    ActivationCounter ownerActivations;
    // Installed on the owner's top-level widget, where activation events arrive.
    owner.GetWidget()->window()->installEventFilter(&ownerActivations);
    bool ownerDisabled = false, ownerActivated = false, handedOn = false;
    // The zero-delay timer runs inside RunModalLoop's event loop, while the owner is disabled
    // beneath the dialog.
    QTimer::singleShot(0, [&] {
        ownerDisabled = !owner.IsWindowEnabled();
        // Activates the disabled owner, as a click on it would.
        owner.SetActiveWindow();
        // PumpUntil processes events until its condition holds; false means the owner never got
        // its activation event.
        ownerActivated = tarvenix::test::PumpUntil([&] { return ownerActivations.count > 0; });
        // The handover succeeded if Qt's focus window becomes the dialog's top-level window
        // handle.
        handedOn = tarvenix::test::PumpUntil(
            [&] { return QGuiApplication::focusWindow() == dialog.GetWidget()->window()->windowHandle(); });
        // Ending the loop from inside the timer callback makes RunModalLoop return IDOK once the
        // callback returns.
        dialog.EndModalLoop(IDOK);
    });
    EXPECT_EQ(dialog.RunModalLoop(), IDOK);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(ownerActivated);
    EXPECT_TRUE(handedOn) << "the disabled viewer stayed active above its dialog";
    // The owner is enabled again once the loop has ended.
    EXPECT_TRUE(owner.IsWindowEnabled());
    dialog.DestroyWindow();
    owner.DestroyWindow();
}

// Every modal window passes one gate: while a dialog's loop, a message box or a picker is up,
// the rest of the program is disabled and a click on it does nothing; a box over the dialog
// disables the dialog too, and the last one to end brings the rest back. A window disabled
// before stays disabled, a hidden one is left alone.
TEST(ModalGate, EveryModalWindowKeepsTheRestOfTheProgramOut)
{
    using tarvenix::test::MouseClick;
    using tarvenix::test::SolidWnd;
    // busy is disabled before the loop and must stay disabled after it; hidden is never shown and
    // must be left enabled.
    CWnd owner, busy, hidden;
    // SolidWnd counts mouse presses, which shows whether a click reached the viewer.
    SolidWnd viewer(RGB(0, 128, 0));
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Command", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 200, 100),
                               nullptr, 0));
    ASSERT_TRUE(viewer.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CRect(0, 150, 200, 300), nullptr, 0));
    ASSERT_TRUE(busy.CreateEx(0, nullptr, "Busy", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(250, 0, 400, 100),
                              nullptr, 0));
    ASSERT_TRUE(hidden.CreateEx(0, nullptr, "Hidden", WS_OVERLAPPEDWINDOW, CRect(0, 0, 50, 50), nullptr, 0));
    busy.EnableWindow(FALSE);
    AskingWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Preferences", WS_POPUP | WS_CAPTION, CRect(20, 20, 120, 120),
                                &owner, 0));

    // Defaults are the opposite of what the checks expect for owner, viewer, busy and hidden, and
    // presses starts at -1. A snapshot the callbacks never took therefore fails.
    struct Seen {
        bool owner = true, viewer = true, busy = true, hidden = false, dialog = false;
        int presses = -1;
    };
    // Snapshots every window's enabled state, plus the viewer's press count, at the moment it is
    // called.
    const auto look = [&] {
        return Seen{owner.IsWindowEnabled() != FALSE,  viewer.IsWindowEnabled() != FALSE,
                    busy.IsWindowEnabled() != FALSE,   hidden.IsWindowEnabled() != FALSE,
                    dialog.IsWindowEnabled() != FALSE, viewer.presses};
    };
    Seen underDialog, underBox, underPicker, afterBox;
    // The Doing callback runs while the dialog's loop is up, so the box and the picker below are
    // nested inside that loop.
    Responder().AnswerDialogResult(IDOK).Doing([&](CWnd&) {
        // Clicks the disabled viewer; its press count must stay 0.
        MouseClick(viewer, CPoint(50, 50));
        underDialog = look();
        // When takes a callback that runs as the box is asked, so underBox sees the state while
        // the box is up; the callback returns true.
        Responder().AnswerMessageBox(IDOK).When([&] {
            underBox = look();
            return true;
        });
        // The box is owned by the dialog, so the gate disables the dialog too while it is up.
        dialog.MessageBox("Folder not found", "Preferences", MB_OK);
        Responder().CancelFile().When([&] {
            underPicker = look();
            return true;
        });
        platform::FileQuestion file;
        // The picker is owned by the dialog as well, giving the same disabling as the box.
        file.owner = dialog.GetSafeHwnd();
        platform::AskModal(file, [] { return platform::FileAnswer{}; });
        // Taken after box and picker have ended but while the dialog's loop still runs: the dialog
        // is back, the rest still disabled.
        afterBox = look();
    });
    EXPECT_EQ(dialog.RunModalLoop(), IDOK);

    EXPECT_EQ(underDialog.presses, 0) << "the viewer took a click while the dialog was up";
    for (const Seen& seen : {underDialog, underBox, underPicker, afterBox}) {
        EXPECT_FALSE(seen.owner);
        EXPECT_FALSE(seen.viewer);
        EXPECT_FALSE(seen.busy);
        EXPECT_TRUE(seen.hidden) << "a hidden window is left alone";
    }
    EXPECT_TRUE(underDialog.dialog);
    EXPECT_FALSE(underBox.dialog) << "the box over the dialog leaves it taking input";
    EXPECT_FALSE(underPicker.dialog);
    EXPECT_TRUE(afterBox.dialog);
    // After the loop, every window the gate disabled is enabled again; busy is excluded because it
    // was disabled before.
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_TRUE(viewer.IsWindowEnabled());
    EXPECT_FALSE(busy.IsWindowEnabled()) << "disabled before, so disabled after";
    // With the gate gone, the same click now reaches the viewer.
    MouseClick(viewer, CPoint(50, 50));
    EXPECT_EQ(viewer.presses, 1);
    dialog.DestroyWindow();
    // The static_cast gives the braced list one element type, CWnd*, so the range-for can deduce
    // it.
    for (CWnd* window : {&owner, static_cast<CWnd*>(&viewer), &busy, &hidden}) window->DestroyWindow();
}

// The real box over a window the gate disabled takes input itself.
TEST(ModalGate, TheRealBoxOverItsDisabledOwnerTakesInput)
{
    // The real box is needed to check its own enabled state under the gate.
    RealDialogs real;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200),
                               nullptr, 0));
    bool ownerDisabled = false, boxEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ownerDisabled = !owner.IsWindowEnabled();
        boxEnabled = box->isEnabled();
        // A disabled box is closed with done(0) so the test can fail instead of waiting on it
        // forever.
        if (!boxEnabled) box->done(0);  // nobody could click it
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "&Yes") button->click();
    });
    // A box given an owner handle disables that owner while it is up and enables it again on
    // return.
    EXPECT_EQ(MessageBox(owner.GetSafeHwnd(), "Save changes ?", "Viewer", MB_YESNO), IDYES);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(boxEnabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

// The small shared forms: tree mirroring, the new-object dialog, the progress form, the
// hover-tracking speed button and the string holder.

#include <atomic>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/controls/list_ctrl.h"
#include "platform/forms/comctrls.h"
#include "platform/forms/extctrls.h"
#include "platform/forms/stdctrls.h"
#include "platform/resources/module_resources.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/window/nonclient.h"
#include "plugin3d/forms/button_ex.h"
#include "plugin3d/forms/class_glyphs.h"
#include "plugin3d/forms/k_new_dialog.h"
#include "plugin3d/forms/k_thread_form.h"
#include "plugin3d/forms/k_tree_mirror.h"
#include "plugin3d/forms/string_resource.h"
#include "plugin3d/model/core/k_data_branch.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "tests/support/modal_responder.h"
#include "tests/support/ui_helpers.h"

using tarvenix::test::GrabWholeWindow;
using tarvenix::test::MouseClick;
using tarvenix::test::MouseDoubleClick;
using tarvenix::test::MouseMove;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::SaveTestOutput;

namespace {

/// A branch named name with flag under parent.
TKDataBranch* Add(TKDataBranch* parent, const std::string& name, std::uint8_t flag = 0, TKData data = {})
{
    // NewNamed builds the branch from name, flag and data; with a null parent it comes back
    // unattached, so the tests keep such roots in TOwned and reach every child through them.
    TKDataBranch* child = TKDataBranch::NewNamed(name, flag, data);
    if (parent) parent->AddChild(child);
    return child;
}

// A form holding a tree view, for the mirroring tests.
constexpr TEventBinding kTreeEvents[] = {{"OnExpanding", "TreeExpanding"}};
// The tree's OnExpanding event is bound by the name "TreeExpanding", which must match the
// FORM_HANDLER entry in TTreeForm::Handlers, or the expanding log stays empty.
constexpr TControlResource kTreeControls[] = {
    {.className = "TTreeView",
     .name = "Tree",
     .bounds = {0, 0, 200, 200},
     .align = alClient,
     .events = kTreeEvents},
};
// The hover test moves the mouse to (20, 20) and then to (50, 20), points meant to land first on
// First and then on Second with no gap between them.
constexpr TControlResource kButtonControls[] = {
    {.className = "TSpeedButtonEx", .name = "First", .bounds = {10, 10, 30, 24}, .caption = "1"},
    {.className = "TSpeedButtonEx", .name = "Second", .bounds = {40, 10, 30, 24}, .caption = "2"},
};
// The string holder test expects these three lines back joined as "points 2\r\n0 0 0\r\n1 1
// 1\r\n", with CRLF after each line, the last included.
constexpr const char* kModelLines[] = {"points 2", "0 0 0", "1 1 1"};
constexpr TControlResource kResourceControls[] = {
    {.className = "TStringResource", .name = "Model", .items = kModelLines},
};
// Each layout's name is the upper-cased name of the form class that loads it: TTREEFORM for
// TTreeForm, TBUTTONFORM for TButtonForm, TRESOURCEFORM for TResourceForm.
constexpr TFormResource kForms[] = {
    {.name = "TTREEFORM", .clientWidth = 200, .clientHeight = 200, .controls = kTreeControls},
    {.name = "TBUTTONFORM", .clientWidth = 120, .clientHeight = 50, .controls = kButtonControls},
    {.name = "TRESOURCEFORM", .clientWidth = 50, .clientHeight = 50, .controls = kResourceControls},
};
// The module name only labels this set of layouts; the forms are found by the names in kForms.
constexpr platform::ModuleResources kResources{.module = "small forms test", .forms = kForms};
// A namespace-scope object, constructed before main runs, so the layouts are registered before any
// test calls a form's New.
const platform::ModuleResourceRegistration kRegistration(kResources);

// Loads the TTREEFORM layout and logs every OnExpanding the mirroring functions cause, so the
// tests can see when and on what the expanded state was applied.
class TTreeForm : public TForm {
    DECLARE_TCLASS(TTreeForm)

    TTreeView* Tree = nullptr;
    // An entry such as "Objects 2" shows that the node already had its two children when it was
    // expanded.
    std::vector<std::string> expanding;  ///< node text and its child count when asked

protected:
    TTreeForm() = default;
    // The name-to-method table that the event bindings in kTreeEvents resolve against.
    std::vector<THandler> Handlers() override { return {FORM_HANDLER(TreeExpanding)}; }
    // Runs once the layout's controls exist; before it, Tree is null and the tests could not reach
    // the tree's items.
    void Loaded() override { Tree = FindControl<TTreeView>("Tree"); }
    // The bool is left as given, so no expansion is refused.
    void TreeExpanding(TObject*, TTreeNode* node, bool&)
    {
        // Count() is read at the moment of expanding, which is what tells "children first, then
        // expand" apart from the reverse order.
        expanding.push_back(node->Text() + " " + std::to_string(node->Count()));
    }
};
// Registers TTreeForm with TForm as its base, which New and the layout lookup go through.
IMPLEMENT_TCLASS(TTreeForm, TForm)

class TButtonForm : public TForm {
    // This form adds nothing of its own; it only gives the TBUTTONFORM layout a class to load
    // into.
    DECLARE_TCLASS(TButtonForm)

protected:
    // The constructor is protected, so instances come only through New, as the tests use it.
    TButtonForm() = default;
};
IMPLEMENT_TCLASS(TButtonForm, TForm)

class TResourceForm : public TForm {
    // Only here so the TRESOURCEFORM layout, with its string holder, has a class to load into.
    DECLARE_TCLASS(TResourceForm)

protected:
    TResourceForm() = default;
};
IMPLEMENT_TCLASS(TResourceForm, TForm)

std::vector<std::string> Texts(TTreeNode* node)
{
    // Lists the direct children only, in order; grandchildren are checked by calling it on a
    // child.
    std::vector<std::string> texts;
    for (int i = 0; i < node->Count(); ++i) texts.push_back(node->Item(i)->Text());
    return texts;
}

}  // namespace

// --- tree mirroring
// -------------------------------------------------------------------------------------------
TEST(TreeMirror, ShowsDataBranchesWithTheirFlagsAndFindsNodesByData)
{
    // The form owns the tree control whose items the mirroring functions fill.
    TOwned<TTreeForm> form(TTreeForm::New(nullptr));
    TOwned<TKDataBranch> root(Add(nullptr, "root"));
    TKDataBranch* objects = Add(root.get(), "Objects", 1);
    TKDataBranch* surface = Add(objects, "Surface");
    Add(objects, "Points");
    TKDataBranch* lights = Add(root.get(), "Lights", 0);
    Add(lights, "Ambient");
    // A plain TKBranch beside the data branches; the counts below show it gets no node.
    root->AddChild(TKBranch::New(nullptr));  // not a data branch: not shown

    TTreeNodes* nodes = form->Tree->Items();
    // The root itself gets no node: its children become the top-level nodes, so there are 2 top
    // nodes and 5 in all (Objects, Surface, Points, Lights, Ambient).
    FillTreeFromBranch(root.get(), nodes);
    ASSERT_EQ(nodes->TopCount(), 2);
    EXPECT_EQ(nodes->Count(), 5);
    TTreeNode* objectsNode = nodes->TopItem(0);
    EXPECT_EQ(objectsNode->Text(), "Objects");
    EXPECT_EQ(Texts(objectsNode), (std::vector<std::string>{"Surface", "Points"}));
    // Objects was added with flag 1, so its node is expanded; Lights, with flag 0, stays folded.
    EXPECT_TRUE(objectsNode->Expanded());
    EXPECT_FALSE(nodes->TopItem(1)->Expanded());
    EXPECT_EQ(NodeBranch(objectsNode), objects);
    // The search compares each node's data with the branch pointer, which is passed as a TObject*.
    EXPECT_EQ(FindNodeByData(static_cast<TObject*>(surface), nodes), objectsNode->Item(0));
    EXPECT_EQ(FindNodeByData(nullptr, nodes), nullptr);
    EXPECT_EQ(NodeBranch(nullptr), nullptr);
    // The expanded flag is applied once the children exist.
    EXPECT_EQ(form->expanding, (std::vector<std::string>{"Objects 2"}));

    // Mirroring onto a node replaces all its children, then expands it as its new branch says.
    TOwned<TKDataBranch> other(Add(nullptr, "Cameras", 1));
    // Cameras has flag 1 and two children, so mirroring it onto a node should leave that node
    // expanded with two children.
    Add(other.get(), "Eye");
    Add(other.get(), "Top");
    TTreeNode* lightsNode = nodes->TopItem(1);
    form->expanding.clear();
    // Lights and its one child Ambient become Cameras with Eye and Top, so the tree goes from 5
    // nodes to 5 - 1 + 2 = 6.
    FillNodeFromBranch(other.get(), nodes, lightsNode);
    EXPECT_EQ(lightsNode->Text(), "Cameras");
    EXPECT_EQ(NodeBranch(lightsNode), other.get());
    EXPECT_EQ(Texts(lightsNode), (std::vector<std::string>{"Eye", "Top"}));
    EXPECT_TRUE(lightsNode->Expanded());
    EXPECT_EQ(nodes->Count(), 6);
    EXPECT_EQ(form->expanding, (std::vector<std::string>{"Cameras 2"}));
    // An expanded node mirrored from an unflagged branch folds up.
    TOwned<TKDataBranch> folded(Add(nullptr, "Folded", 0));
    Add(folded.get(), "Inside");
    // Folded has flag 0, so the node that was expanded for Cameras folds up.
    FillNodeFromBranch(folded.get(), nodes, lightsNode);
    EXPECT_FALSE(lightsNode->Expanded());
    // Puts Cameras back, so the node is expanded again before the whole tree is rebuilt.
    FillNodeFromBranch(other.get(), nodes, lightsNode);
    // Without a node, the whole tree is filled again.
    FillNodeFromBranch(root.get(), nodes, nullptr);
    // Back to the 5 nodes of the first fill, with the second top node named Lights again.
    EXPECT_EQ(nodes->Count(), 5);
    EXPECT_EQ(nodes->TopItem(1)->Text(), "Lights");
}

// Mirroring onto a node keeps the nodes already there: whatever the new branch has more or
// less, each node ends with its branch's text, data, children and expanded state, and a
// selection below the node goes up to it.
TEST(TreeMirror, MirroringOntoANodeMakesItsTreeFollowTheNewBranch)
{
    // The node "top" below is added by hand, with no data, to show that mirroring works on any
    // node, not only on ones the fill made.
    TOwned<TTreeForm> form(TTreeForm::New(nullptr));
    TTreeNodes* nodes = form->Tree->Items();
    TOwned<TKDataBranch> first(Add(nullptr, "Objects", 1));
    TKDataBranch* points = Add(first.get(), "Points", 1);
    Add(points, "Cloud");
    Add(first.get(), "Surface");
    Add(first.get(), "Lights");
    // A null branch leaves the tree empty, so "top" becomes its only top-level node.
    FillTreeFromBranch(nullptr, nodes);
    TTreeNode* top = nodes->AddObject(nullptr, "top", nullptr);
    // Top now has Points (expanded, with Cloud), Surface and Lights.
    FillNodeFromBranch(first.get(), nodes, top);
    // A grandchild is selected so the test can show where the selection goes once that node
    // disappears.
    form->Tree->SetSelected(top->Item(0)->Item(0));  // "Cloud"

    TOwned<TKDataBranch> second(Add(nullptr, "Objects", 1));
    // Points becomes Points 2 with flag 0 and children A and B in place of Cloud, so the reused
    // node must change its text, data, children and state together.
    TKDataBranch* renamed = Add(second.get(), "Points 2", 0);  // folded, with other children
    Add(renamed, "A");
    Add(renamed, "B");
    // Surface had no children and flag 0 before; now it has Inside and flag 1.
    TKDataBranch* surface = Add(second.get(), "Surface", 1);  // now with a child, expanded
    TKDataBranch* inside = Add(surface, "Inside");
    // Freed before the mirroring, so the rebuild must not read the old branches through the nodes'
    // data.
    first.reset();  // the nodes' old branches are gone, as in the administrator's rebuild
    FillNodeFromBranch(second.get(), nodes, top);
    EXPECT_EQ(form->Tree->Selected(), top);
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"Points 2", "Surface"}));
    EXPECT_EQ(Texts(top->Item(0)), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(top->Item(0)->Expanded());
    EXPECT_TRUE(top->Item(1)->Expanded());
    EXPECT_EQ(NodeBranch(top->Item(0)), renamed);
    EXPECT_EQ(NodeBranch(top->Item(1)->Item(0)), inside);
    EXPECT_EQ(FindNodeByData(static_cast<TObject*>(surface), nodes), top->Item(1));
    // Top, Points 2, A, B, Surface and Inside make 6; the old Lights node is gone.
    EXPECT_EQ(nodes->Count(), 6);

    TOwned<TKDataBranch> empty(Add(nullptr, "Nothing"));
    // A branch with no children strips top of everything below it, leaving top as the tree's only
    // node.
    FillNodeFromBranch(empty.get(), nodes, top);
    EXPECT_EQ(top->Count(), 0);
    EXPECT_EQ(nodes->Count(), 1);
}

// --- the new-object dialog
// -----------------------------------------------------------------------------------
TEST(NewDialog, LeavesAloneShowNoGroupsAndOkStaysDisabled)
{
    // Sphere and Box have no children, so the root holds entries but no groups, and the dialog has
    // nothing to list.
    TOwned<TKDataBranch> root(Add(nullptr, ""));
    Add(root.get(), "Sphere");
    Add(root.get(), "Box");
    bool checked = false;
    // The responder runs the lambda while the dialog is up and then ends it with IDCANCEL.
    Responder().AnswerDialogResult(IDCANCEL).Doing([&](CWnd& window) {
        auto& dialog = dynamic_cast<TKNewDialog&>(window);
        EXPECT_EQ(dialog.TreeView1->Items()->Count(), 0);
        EXPECT_EQ(dialog.ListView1->Count(), 0);
        EXPECT_FALSE(dialog.OkBtn->Enabled());
        checked = true;
    });
    // Chosen starts out non-null so the test can show that a cancelled Execute clears it.
    TKDataBranch* chosen = root.get();
    EXPECT_FALSE(TKNewDialog::Execute(root.get(), nullptr, chosen));
    EXPECT_EQ(chosen, nullptr);
    EXPECT_TRUE(checked);
    // The responder records the class of each modal window it answered; the last one must be the
    // dialog.
    EXPECT_EQ(Responder().Asked().back().className, "TKNewDialog");
}

TEST(NewDialog, StartsAtTheInitialGroupOrTheFirstAndADoubleClickTakesAnEntry)
{
    TOwned<TKDataBranch> root(Add(nullptr, ""));
    TKDataBranch* projects = Add(root.get(), "Projects");
    Add(projects, "Kelvora Project");
    TKDataBranch* objects = Add(root.get(), "Standart Objects");
    Add(objects, "Surface 3D");
    // Navigator 3D has no children, so it is an entry in the Standart Objects group and not a
    // group.
    TKDataBranch* navigator = Add(objects, "Navigator 3D");

    // An initial branch that is no group: the first group is selected.
    Responder().AnswerDialogResult(IDCANCEL).Doing([&](CWnd& window) {
        auto& dialog = dynamic_cast<TKNewDialog&>(window);
        EXPECT_EQ(dialog.TreeView1->Selected()->Text(), "Projects");
        EXPECT_EQ(dialog.ListView1->Count(), 1);
    });
    TKDataBranch* chosen = nullptr;
    // Navigator is no group, so the dialog falls back to the first group, Projects, whose list
    // holds its one entry.
    EXPECT_FALSE(TKNewDialog::Execute(root.get(), navigator, chosen));
    // Running Execute sets the flag on the root and on every group, so each stays set afterwards.
    EXPECT_TRUE(root->Flag() && projects->Flag() && objects->Flag());  // the whole tree expanded

    // The initial group is selected; a double-click on an entry confirms it.
    Responder().AnswerDialogResult(IDOK).Doing([&](CWnd& window) {
        auto& dialog = dynamic_cast<TKNewDialog&>(window);
        // Objects was passed as the initial branch, so its group is selected and its two entries
        // are listed, with nothing selected and OK disabled.
        EXPECT_EQ(dialog.TreeView1->Selected()->Text(), "Standart Objects");
        ASSERT_EQ(dialog.ListView1->Count(), 2);
        EXPECT_FALSE(dialog.OkBtn->Enabled());
        CRect item;
        // Item 1 is Navigator 3D, the second entry under Standart Objects; its bounds are taken
        // from the list control so the double-click lands on it.
        ASSERT_TRUE(static_cast<CListCtrl*>(dialog.ListView1->Window())->GetItemRect(1, &item, LVIR_BOUNDS));
        MouseDoubleClick(*dialog.ListView1->Window(), item.CenterPoint());
        EXPECT_TRUE(dialog.OkBtn->Enabled());
        // The double-click has already ended the modal loop, so the responder's IDOK is not what
        // chose the entry.
        EXPECT_FALSE(window.ContinueModal());  // the double-click ended it
    });
    EXPECT_TRUE(TKNewDialog::Execute(root.get(), objects, chosen));
    // The entry double-clicked is the one Execute hands back.
    EXPECT_EQ(chosen, navigator);
}

// Escape cancels the dialog as its Cancel button does; Enter takes the entry selected, as its
// default Ok button does. The keys reach the list, where the user works.
TEST(NewDialog, EscapeCancelsAndEnterTakesTheSelectedEntry)
{
    TOwned<TKDataBranch> root(Add(nullptr, ""));
    TKDataBranch* objects = Add(root.get(), "Standart Objects");
    TKDataBranch* surface = Add(objects, "Surface 3D");
    Add(objects, "Navigator 3D");
    struct Case {
        int key;
        // Set to the opposite of the expected outcome, so a key that does nothing gives the wrong
        // result and the test fails.
        int ifIgnored;  ///< what ends the dialog when the key does not
        bool taken;
    };
    // Escape is answered with IDOK if ignored and must return false; Return is answered with
    // IDCANCEL if ignored and must return true.
    for (const Case& c : {Case{Qt::Key_Escape, IDOK, false}, Case{Qt::Key_Return, IDCANCEL, true}}) {
        SCOPED_TRACE(c.key);
        bool ended = false;
        Responder().AnswerDialogResult(c.ifIgnored).Doing([&](CWnd& window) {
            auto& dialog = dynamic_cast<TKNewDialog&>(window);
            // Item 0, Surface 3D, is selected so that Enter has an entry to take.
            dialog.ListView1->SetSelected(dialog.ListView1->Item(0));
            tarvenix::test::PressKey(*dialog.ListView1->Window(), c.key);
            // Read right after the key, before the responder can end the dialog itself.
            ended = !window.ContinueModal();
        });
        TKDataBranch* chosen = nullptr;
        EXPECT_EQ(TKNewDialog::Execute(root.get(), objects, chosen), c.taken);
        EXPECT_TRUE(ended);
        EXPECT_EQ(chosen, c.taken ? surface : nullptr);
    }
}

// --- the progress form
// ------------------------------------------------------------------------------------------
namespace {

// Job bodies run on the job's thread while the test reads and sets flags on its own thread, hence
// the atomics.
struct JobHost {
    std::atomic<bool> release{false};
    std::atomic<int> progress{0};
    std::vector<int> states;  // the states reported, on the thread that reported them

    // Reports status and 40 of 0 to 100, then holds the job running until the test sets release,
    // so the form can be checked at 40 %.
    void Succeed(TKThread* thread, TKThreadParams*)
    {
        thread->SetStatusText("Working");
        // The test waits for Progress() to reach 400000, so 40 of the range 0 to 100 is kept as 40
        // % of 1000000.
        thread->SetProgressRange(0, 100, 40);
        while (!release.load()) {
            // Each pass calls Check, so a stop from Break can end the job while it waits.
            thread->Check();
            Sleep(1);
        }
        thread->SetProgressRange(0, 100, 100);
    }
    // The thrown exception makes the job end in the failed state, as the recorded states show.
    void Fail(TKThread*, TKThreadParams*) { throw EInvalidOperation("broken"); }
    // Never returns by itself; only a stop, turned into EAbort by Check, ends it.
    void WaitForStop(TKThread* thread, TKThreadParams*)
    {
        for (;;) {
            thread->Check();  // ends the job with EAbort once stopped
            Sleep(1);
        }
    }
    void OnEvent(TObject* sender, int code, std::intptr_t)
    {
        // Only state changes are logged; other event codes are ignored.
        if (code == ktevState) states.push_back(static_cast<TKThread*>(sender)->State());
    }
};

// With no Screen object there are no forms to count, so 0 is returned.
int LiveForms()
{
    return Screen ? Screen->FormCount() : 0;
}

}  // namespace

TEST(ProgressForm, EveryEndingClosesAndFreesTheForm)
{
    JobHost host;
    const TKEventHandler handler = TKEventHandler::Of<&JobHost::OnEvent>(&host);
    // Forms created elsewhere are counted here, so each ending is checked against this baseline
    // and not against 0.
    const int before = LiveForms();

    // Success, with the percentage shown and a screenshot at 40 %.
    TKThreadForm* form = RunJobInForm("Load Project From : demo.ktp", nullptr, handler,
                                      TKJob::Of<&JobHost::Succeed>(&host), false);
    // The worker has reported 40 %, the 400000 of the 1000000 the progress runs to.
    ASSERT_TRUE(PumpUntil([&] { return form->Thread()->Progress() == 400000; }));
    PumpEvents();
    EXPECT_EQ(form->PercentText(), "40%");
    EXPECT_EQ(form->TaskText->Caption(), "Working");
    form->UpdateWindow();
    EXPECT_FALSE(SaveTestOutput(GrabWholeWindow(*form), "kelvora-progress-form").empty());
    // Lets Succeed finish; the form then closes and frees itself without any call from the test.
    host.release = true;
    EXPECT_TRUE(PumpUntil([&] { return LiveForms() == before; }));

    // Failure.
    RunJobInForm("Failing", nullptr, handler, TKJob::Of<&JobHost::Fail>(&host), false);
    EXPECT_TRUE(PumpUntil([&] { return LiveForms() == before; }));

    // Break stops the job: the state becomes 5.
    form = RunJobInForm("Stopping", nullptr, handler, TKJob::Of<&JobHost::WaitForStop>(&host), false);
    // Waiting for ktsRunning makes sure Break stops a job that has started, so the state ends as
    // ktsCancelled.
    ASSERT_TRUE(PumpUntil([&] { return form->Thread()->State() == ktsRunning; }));
    CWnd& window = *form;
    // The centre of Break's bounds, in the form's client coordinates, is where the click lands.
    MouseClick(window, form->BreakBtn->BoundsRect().CenterPoint());
    EXPECT_TRUE(PumpUntil([&] { return LiveForms() == before; }));
    // Each form joined its thread when it went, so every state its worker reported is here.
    EXPECT_EQ(host.states, (std::vector<int>{ktsRunning, ktsDone, ktsIdle, ktsRunning, ktsFailed, ktsIdle,
                                             ktsRunning, ktsCancelled, ktsIdle}));
}

TEST(ProgressForm, ASynchronousJobRunsHereAndTheFormGoesAfterIt)
{
    JobHost host;
    // Set beforehand so Succeed does not wait, since the job runs on this thread and nothing else
    // could release it.
    host.release = true;
    const int before = LiveForms();
    RunJobSync("Save Project To : demo.ktp", nullptr, TKEventHandler::Of<&JobHost::OnEvent>(&host),
               TKJob::Of<&JobHost::Succeed>(&host));
    // No ktsIdle yet: the job ran on the calling thread and only these two states had been
    // reported when RunJobSync returned.
    EXPECT_EQ(host.states, (std::vector<int>{ktsRunning, ktsDone}));
    EXPECT_EQ(LiveForms(), before + 1);  // freed once the current message is done
    PumpEvents();
    EXPECT_EQ(LiveForms(), before);
}

TEST(ProgressForm, ThePercentageIsClampedAndTheFormDragsFromAnywhereButBreak)
{
    JobHost host;
    // The test resumes the thread itself at the end, so the job does not change the progress while
    // the table below is set.
    TKThreadForm* form = RunJobInForm("Clamped", nullptr, {}, TKJob::Of<&JobHost::Succeed>(&host), true);
    for (const auto& [progress, text] : std::vector<std::pair<int, std::string>>{
             {0, "0%"}, {9999, "0%"}, {10000, "1%"}, {1000000, "100%"}, {1500000, "100%"}, {-5, "0%"}}) {
        form->Thread()->SetProgress(progress);
        EXPECT_EQ(form->PercentText(), text) << progress;
    }
    const auto hit = [&](CPoint client) {
        // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
        const CPoint s = form->ClientToScreen(client);
        // The casts to WORD keep the low 16 bits, as MAKELPARAM packs them, which also carries
        // negative coordinates.
        return form->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(s.x), static_cast<WORD>(s.y)));
    };
    // An ordinary point of the form reports HTCAPTION, so a drag anywhere moves the form; Break
    // reports HTCLIENT so it still takes its clicks.
    EXPECT_EQ(hit(CPoint(100, 80)), static_cast<LRESULT>(HTCAPTION));
    EXPECT_EQ(hit(form->BreakBtn->BoundsRect().CenterPoint()), static_cast<LRESULT>(HTCLIENT));
    host.release = true;
    form->Thread()->Resume();
    EXPECT_TRUE(PumpUntil([&] { return LiveForms() == 0; }));
}

// --- the speed button with reliable hover ----------------------------------------------------------------
TEST(SpeedButtonEx, MovingStraightOntoAnotherLeavesAndEntersWithoutTheTimer)
{
    TOwned<TButtonForm> form(TButtonForm::New(nullptr));
    form->Show();
    auto* first = form->FindControl<TSpeedButtonEx>("First");
    auto* second = form->FindControl<TSpeedButtonEx>("Second");
    // Entering First makes it the hot button and starts the timer that notices the mouse leaving.
    MouseMove(*form, CPoint(20, 20));
    EXPECT_EQ(HotSpeedButton(), first);
    EXPECT_TRUE(first->MouseInControl());
    EXPECT_TRUE(SpeedButtonTimerRunning());
    MouseMove(*form, CPoint(50, 20));  // no event loop in between: the timer has not run
    EXPECT_EQ(HotSpeedButton(), second);
    EXPECT_FALSE(first->MouseInControl());
    EXPECT_TRUE(second->MouseInControl());
    // Clearing the hot button leaves Second and stops the timer, so no timer outlives the test.
    MakeSpeedButtonHot(nullptr);
    EXPECT_FALSE(second->MouseInControl());
    EXPECT_FALSE(SpeedButtonTimerRunning());
}

// --- the string holder
// ---------------------------------------------------------------------------------------
TEST(StringResource, KeepsTheLinesOfItsLayoutAndCopiesWhatItIsGiven)
{
    TOwned<TResourceForm> form(TResourceForm::New(nullptr));
    auto* model = form->FindControl<TStringResource>("Model");
    // The lines from kModelLines, each ended by CRLF.
    EXPECT_EQ(model->Data()->Text(), "points 2\r\n0 0 0\r\n1 1 1\r\n");
    TOwned<TStringList> lines(TStringList::New());
    lines->Add("one");
    model->SetData(lines.get());
    // Added after SetData; the held count staying at 1 shows SetData copied the lines rather than
    // kept the list.
    lines->Add("two");
    EXPECT_EQ(model->Data()->Count(), 1);
    // A null list empties the holder rather than leaving the earlier lines.
    model->SetData(nullptr);
    EXPECT_EQ(model->Data()->Count(), 0);
}

// --- the forms' owner and the dialog's glyphs -------------------------------------------------------------
namespace {

// Draws a 64 by 64 glyph on a magenta background: shape 0 is a circle, 1 a rectangle, 2 a cone;
// any other value gives the background alone.
QImage DrawGlyph(QColor colour, int shape)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));  // the bottom-left pixel: transparent
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(colour);
    if (shape == 0) p.drawEllipse(8, 8, 48, 48);
    if (shape == 1) p.drawRect(10, 14, 44, 36);
    if (shape == 2) {
        const QPoint cone[] = {QPoint(32, 6), QPoint(56, 54), QPoint(8, 54)};
        p.drawPolygon(cone, 3);
    }
    return image;
}
// Blue circle for the data branch class.
QImage SphereGlyph()
{
    return DrawGlyph(QColor(70, 130, 210), 0);
}
QImage SurfaceGlyph()
{
    return DrawGlyph(QColor(90, 170, 90), 1);
}
QImage LightGlyph()
{
    return DrawGlyph(QColor(240, 200, 60), 2);
}
// Each entry names a picture and the function that draws it, so LoadBitmap in GiveGlyph can find
// it by that name.
constexpr platform::ImageResource kGlyphs[] = {{0, "TEST_SPHERE_64", nullptr, SphereGlyph},
                                               {0, "TEST_SURFACE_64", nullptr, SurfaceGlyph},
                                               {0, "TEST_LIGHT_64", nullptr, LightGlyph}};
constexpr platform::ModuleResources kGlyphResources{.module = "glyph test", .bitmaps = kGlyphs};
// Registered before main runs, like the form layouts, so the pictures are there when a test loads
// them.
const platform::ModuleResourceRegistration kGlyphRegistration(kGlyphResources);

/// Gives cls the test picture name as its 64-pixel glyph.
void GiveGlyph(const char* name, TClass cls)
{
    CBitmap bitmap;
    // ASSERT in a void function returns from it on failure, so no glyph is added from a bitmap
    // that did not load.
    ASSERT_TRUE(bitmap.LoadBitmap(name));
    // A negative id means the glyph was not added, and SetClassGlyph is then not reached.
    const std::int32_t id = AddGlyph(64, &bitmap, true);
    ASSERT_GE(id, 0);
    SetClassGlyph(64, cls, id);
}

}  // namespace

TEST(PluginForms, AFormWithoutParentIsOwnedByMainWindowZero)
{
    // A parentless form that becomes main window zero once registered below.
    TOwned<TButtonForm> main(TButtonForm::New(nullptr));
    main->Show();
    RegisterMainWindow(main.get(), nullptr);
    {
        TOwned<TButtonForm> form(TButtonForm::New(nullptr));
        // Registered as main window zero, main becomes the owner of a form created with no parent.
        EXPECT_EQ(form->GetOwner(), static_cast<CWnd*>(main.get()));
        form->Show();
        // The form must come before main in the z-order list, stacked above its owner.
        const std::vector<HWND> order = platform::TopLevelZOrder();
        EXPECT_LT(std::find(order.begin(), order.end(), form->GetSafeHwnd()),
                  std::find(order.begin(), order.end(), main->GetSafeHwnd()));
        // Hiding the owner hides the owned form, and showing it brings the form back.
        main->Hide();
        EXPECT_FALSE(form->IsWindowVisible());
        main->Show();
        EXPECT_TRUE(form->IsWindowVisible());
    }
    // The inner form is already gone; once main is unregistered there is no main window zero, so a
    // new parentless form has no owner.
    UnregisterMainWindow(main.get(), nullptr);
    TOwned<TButtonForm> alone(TButtonForm::New(nullptr));
    EXPECT_EQ(alone->GetOwner(), nullptr);
}

TEST(NewDialog, ScreenshotOfGroupsWithTheirGlyphs)
{
    // Glyphs go to three classes that entries below name through TKData::OfClass; Navigator 3D
    // names none.
    GiveGlyph("TEST_SPHERE_64", TKDataBranch::StaticClass());
    GiveGlyph("TEST_SURFACE_64", TKBranch::StaticClass());
    GiveGlyph("TEST_LIGHT_64", TKThread::StaticClass());
    TOwned<TKDataBranch> root(Add(nullptr, ""));
    TKDataBranch* projects = Add(root.get(), "Projects");
    Add(projects, "Kelvora Project", 0, TKData::OfClass(TKBranch::StaticClass()));
    TKDataBranch* objects = Add(root.get(), "Standart Objects");
    Add(objects, "Sphere", 0, TKData::OfClass(TKDataBranch::StaticClass()));
    Add(objects, "Surface 3D", 0, TKData::OfClass(TKBranch::StaticClass()));
    Add(objects, "Point Light", 0, TKData::OfClass(TKThread::StaticClass()));
    Add(objects, "Navigator 3D");
    TKDataBranch* lights = Add(objects, "Lights");
    Add(lights, "Ambient", 0, TKData::OfClass(TKThread::StaticClass()));

    Responder().AnswerDialogResult(IDCANCEL).Doing([&](CWnd& window) {
        auto& dialog = dynamic_cast<TKNewDialog&>(window);
        // Four entries: Sphere, Surface 3D, Point Light and Navigator 3D; Lights has children, so
        // it is a group and appears in the tree, not the list.
        ASSERT_EQ(dialog.ListView1->Count(), 4);
        EXPECT_EQ(dialog.ListView1->Item(0)->ImageIndex(), ClassGlyphIndex64(TKDataBranch::StaticClass()));
        EXPECT_GE(dialog.ListView1->Item(0)->ImageIndex(), 0);
        // Navigator 3D names no class, so its item has no image.
        EXPECT_EQ(dialog.ListView1->Item(3)->ImageIndex(), -1);  // no glyph: no picture
        dialog.ListView1->Item(1)->SetSelected(true);
        // Selecting an entry enables OK, unlike the dialog's opening state.
        EXPECT_TRUE(dialog.OkBtn->Enabled());
        // Events are pumped so the selection is painted before the window is grabbed.
        PumpEvents();
        dialog.UpdateWindow();
        EXPECT_FALSE(SaveTestOutput(GrabWholeWindow(dialog), "kelvora-new-dialog").empty());
    });
    TKDataBranch* chosen = nullptr;
    EXPECT_FALSE(TKNewDialog::Execute(root.get(), objects, chosen));
}

// The administrator: the load history, the save question, the tree kept in step with the
// project's events, New, Delete, Load and Save as the user works them.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "platform/controls/tree_ctrl.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"
#include "platform/last_error.h"
#include "platform/menu/menu.h"
#include "platform/registry/registry.h"
#include "platform/window/modal.h"
#include "plugin3d/forms/k_administrator.h"
#include "plugin3d/forms/k_flat_caption.h"
#include "plugin3d/forms/k_load_history.h"
#include "plugin3d/forms/k_new_dialog.h"
#include "plugin3d/forms/k_tree_mirror.h"
#include "plugin3d/model/core/k_form_links.h"
#include "plugin3d/model/core/k_templates.h"
#include "tests/plugin3d/forms/admin_test_project.h"
#include "tests/support/modal_responder.h"
#include "tests/support/ui_helpers.h"

using tarvenix::test::GrabWindow;
using tarvenix::test::MouseClick;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::SaveTestOutput;
using Paths = std::vector<std::string>;

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory, an emptied stored load history and a fresh
// administrator at fixed bounds, not yet shown. Tests that need it on screen call Show or Reopen,
// and the fields at the end hold the state the helpers and the tests share.
class Administrator : public ::testing::Test {
protected:
    // The test project class is registered once for the suite, so NewProject and the New dialog
    // can make it. It is unregistered after the last test.
    static void SetUpTestSuite() { TAdminTestProject::Register(); }
    static void TearDownTestSuite() { TAdminTestProject::Unregister(); }

    void SetUp() override
    {
        // Process id and test name keep concurrent runs and separate tests out of each other's
        // files, and the removal clears whatever an interrupted earlier run left there.
        dir = fs::temp_directory_path() / ("kelvora-admin-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The history is emptied before the administrator exists, because the administrator reads
        // the stored history when it is created, as the first fixture test shows.
        WriteLoadHistory({});
        admin.reset(TKAdministrator::New(nullptr));
        admin->SetBounds(40, 40, 300, 360);
    }
    void TearDown() override
    {
        // Any running save or load is waited out before the administrator is freed. Only then are
        // listed templates removed and the templates' unit restarted, so the next test sees no
        // template.
        WaitForJob();
        admin.reset();
        if (templatesListed) {
            RegDeleteKey(HKEY_CURRENT_USER, kProjectTemplatesKey);
            FinalizeUnits(&kKTemplatesUnit, 1);
            InitializeUnits(&kKTemplatesUnit, 1);
        }
        fs::remove_all(dir);
    }

    /// A fresh administrator, shown, reading the history as it is now.
    void Reopen()
    {
        admin.reset(TKAdministrator::New(nullptr));
        admin->SetBounds(40, 40, 300, 360);
        admin->Show();
        // Pumping lets the shown window lay out its tree before the caller looks up nodes or
        // clicks.
        PumpEvents();
    }
    TAdminTestProject* NewTestProject()
    {
        EXPECT_TRUE(admin->NewProject(TAdminTestProject::StaticClass()));
        return ObjectAs<TAdminTestProject>(admin->Project());
    }
    TKCustomChangeObject* AddObject(TAdminTestProject* project, const std::string& name)
    {
        // The tree follows the project's Objects list, so tests pump events after adding to let it
        // catch up.
        TKCustomChangeObject* object = TKCustomChangeObject::New();
        object->SetName(name);
        project->Objects()->Add(object);
        return object;
    }
    void WaitForJob()
    {
        // Job() is zero when no load or save runs; the tests below see 1 during a load and 2
        // during a save. A failed ASSERT here ends only this helper, not the calling test, and
        // with the administrator already released nothing is awaited.
        if (admin) ASSERT_TRUE(PumpUntil([&] { return admin->Job() == 0; }));
    }
    std::string Saved(const std::string& name)
    {
        // The returned path doubles as the expected FileName and history entry in the tests.
        const std::string path = (dir / name).string();
        admin->SaveProjectToFile(path);
        WaitForJob();
        return path;
    }
    TTreeNode* NodeOf(TObject* object)
    {
        // The tree's nodes carry the administrator's branch objects as data, not the model
        // objects. So the object is mapped to its branch first and the node is found by that
        // branch, and with no branch the result is null.
        TKDataBranch* branch = admin->BranchOf(object);
        return branch ? FindNodeByData(static_cast<TObject*>(branch), admin->TreeView1->Items()) : nullptr;
    }
    CRect LabelRect(TTreeNode* node)
    {
        CRect rect;
        // TRUE asks the tree control for the rectangle of the item's text only, so points built
        // from it land on the label.
        static_cast<CTreeCtrl*>(admin->TreeView1->Window())->GetItemRect(node->ItemId(), &rect, TRUE);
        return rect;
    }
    /// A new project holding one object "Target", the administrator shown with the object's
    /// node in view, and the point on its label a user clicks.
    struct ShownTarget {
        TAdminTestProject* project = nullptr;
        TKCustomChangeObject* object = nullptr;
        TTreeNode* node = nullptr;
        CPoint label;
    };
    ShownTarget ShowTarget()
    {
        ShownTarget target;
        target.project = NewTestProject();
        target.object = AddObject(target.project, "Target");
        admin->Show();
        PumpEvents();
        // The objects list is expanded before the object's node is looked up, so that node is
        // shown and can be clicked.
        NodeOf(target.project->Objects())->Expand(false);
        target.node = NodeOf(target.object);
        // The click point sits four pixels inside the label's left edge at its vertical middle.
        // Tests check target.node for null before using it.
        if (target.node)
            target.label = CPoint(LabelRect(target.node).left + 4, LabelRect(target.node).CenterPoint().y);
        return target;
    }
    void ClickButton(TToolButton* button)
    {
        // A real mouse click through the toolbar window, six pixels inside the button, so a
        // disabled button takes no action, just as for a user.
        const CRect rect = admin->ToolBar1->ButtonRect(button);
        MouseClick(*admin->ToolBar1->Window(), CPoint(rect.left + 6, rect.CenterPoint().y));
    }
    /// Lists file as the template "Starter" and restarts the templates' unit, as an
    /// installation does; the templates are unlisted at the end of the test.
    void ListTemplate(const std::string& file)
    {
        HKEY key = nullptr;
        // The values "caption1" and "file1" form the single template entry.
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kProjectTemplatesKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                 &key, nullptr),
                  ERROR_SUCCESS);
        const char caption[] = "Starter";
        // sizeof caption and file.size() + 1 both count the terminating null along with the text.
        RegSetValueEx(key, "caption1", 0, REG_SZ, reinterpret_cast<const BYTE*>(caption), sizeof caption);
        RegSetValueEx(key, "file1", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                      static_cast<DWORD>(file.size() + 1));
        RegCloseKey(key);
        // Finalizing and then initializing the unit makes it read the listed templates again. The
        // flag tells TearDown to undo both.
        FinalizeUnits(&kKTemplatesUnit, 1);
        InitializeUnits(&kKTemplatesUnit, 1);
        templatesListed = true;
    }
    std::vector<std::string> TreeTexts()
    {
        std::vector<std::string> texts;
        TTreeNodes* nodes = admin->TreeView1->Items();
        // Every node is walked in Items order, parents before their children as the expected lists
        // show.
        for (int i = 0; i < nodes->Count(); ++i) texts.push_back(nodes->Item(i)->Text());
        return texts;
    }

    fs::path dir;
    // TOwned frees the administrator on reset and when the fixture ends.
    TOwned<TKAdministrator> admin;
    bool templatesListed = false;
};

// --- the load history
// -------------------------------------------------------------------------------------------

TEST(LoadHistory, KeepsTenMovesRepeatsToTheTopInAnyCase)
{
    Paths history;
    // Eleven paths, f0 to f10, are each put in front. The limit of ten drops f0, leaving f10 first
    // and f1 last.
    for (int i = 0; i <= 10; ++i) AddToLoadHistory(history, "/p/f" + std::to_string(i) + ".ktp");
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "/p/f10.ktp");
    EXPECT_EQ(history.back(), "/p/f1.ktp");  // the oldest went

    // The upper-case spelling matches "/p/f5.ktp" regardless of case. The entry moves to the front
    // under its stored spelling, the count stays ten and f10 slips to second place.
    AddToLoadHistory(history, "/P/F5.KTP");
    EXPECT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "/p/f5.ktp");
    EXPECT_EQ(history[1], "/p/f10.ktp");
    EXPECT_EQ(std::count(history.begin(), history.end(), "/p/f5.ktp"), 1);
}

TEST(LoadHistory, ReadsTextValuesOnlyAndWritesAFreshKey)
{
    // Other tests leave a history behind: this one starts from none and leaves none.
    RegDeleteKey(HKEY_CURRENT_USER, kLoadHistoryKey);
    // The destructor removes the key even when an ASSERT leaves the test early.
    struct Cleanup {
        ~Cleanup() { RegDeleteKey(HKEY_CURRENT_USER, kLoadHistoryKey); }
    } cleanup;
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, kLoadHistoryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char first[] = "/a.ktp", second[] = "/b.ktp";
    const DWORD number = 7;
    // A DWORD value named "odd" sits among the text values, and the read returns only the two
    // texts.
    RegSetValueEx(key, "0", 0, REG_SZ, reinterpret_cast<const BYTE*>(first), sizeof first);
    RegSetValueEx(key, "odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegSetValueEx(key, "1", 0, REG_SZ, reinterpret_cast<const BYTE*>(second), sizeof second);
    RegCloseKey(key);
    EXPECT_EQ(ReadLoadHistory(), (Paths{"/a.ktp", "/b.ktp"}));

    WriteLoadHistory({"/c.ktp"});
    EXPECT_EQ(ReadLoadHistory(), (Paths{"/c.ktp"}));  // the stale values went with the key
    RegDeleteKey(HKEY_CURRENT_USER, kLoadHistoryKey);
    // With no key at all, the read gives an empty history.
    EXPECT_TRUE(ReadLoadHistory().empty());
}

// Settings holding thousands of history values (an older program kept them all): the history
// keeps the first ten and writes back ten, in one write of the settings.
TEST(LoadHistory, KeepsTenOfThousandsOfStoredValues)
{
    RegDeleteKey(HKEY_CURRENT_USER, kLoadHistoryKey);
    struct Cleanup {
        ~Cleanup() { RegDeleteKey(HKEY_CURRENT_USER, kLoadHistoryKey); }
    } cleanup;
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, kLoadHistoryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The values are named "0" to "4999", each holding a distinct path, and a single
    // RegReplaceTextValues call writes them all.
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < 5000; ++i)
        values.emplace_back(std::to_string(i), "/p/f" + std::to_string(i) + ".ktp");
    ASSERT_EQ(platform::RegReplaceTextValues(key, values), ERROR_SUCCESS);
    RegCloseKey(key);
    const Paths history = ReadLoadHistory();
    // Reading stops at kLoadHistoryLimit: f0 first and f9 last show it keeps the first ten, in
    // order.
    ASSERT_EQ(history.size(), kLoadHistoryLimit);
    EXPECT_EQ(history.front(), "/p/f0.ktp");
    EXPECT_EQ(history.back(), "/p/f9.ktp");

    // A smaller settings file after the write shows the thousands of values were replaced, not
    // kept beside ten new ones. The value count read back through RegQueryInfoKey's eighth
    // argument confirms that exactly the limit remain.
    const std::uintmax_t before = std::filesystem::file_size(std::string(platform::RegistryFilePath()));
    WriteLoadHistory(history);
    EXPECT_LT(std::filesystem::file_size(std::string(platform::RegistryFilePath())), before);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kLoadHistoryKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                    nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(count, kLoadHistoryLimit);
    EXPECT_EQ(ReadLoadHistory(), history);
}

TEST_F(Administrator, ReadsItsHistoryAtStartWritesItAtItsEndAndLoadsFromIt)
{
    TAdminTestProject* project = NewTestProject();
    ASSERT_NE(project, nullptr);
    // Saving adds the path to the administrator's history in memory.
    const std::string path = Saved("first.ktp");
    EXPECT_EQ(admin->History(), (Paths{path}));
    // Releasing the administrator is what writes its history to the settings.
    admin.reset();
    EXPECT_EQ(ReadLoadHistory(), (Paths{path}));

    // A new administrator reads the stored history and shows one menu item per path.
    admin.reset(TKAdministrator::New(nullptr));
    EXPECT_EQ(admin->History(), (Paths{path}));
    ASSERT_EQ(admin->LoadHistoryMenu->Items()->Count(), 1);
    TMenuItem* item = admin->LoadHistoryMenu->Items()->Item(0);
    EXPECT_EQ(item->Caption(), path);
    // Clicking the item loads the file as a background job. The caption then shows the file name
    // followed by " - KAdministrator".
    item->Click();
    WaitForJob();
    ASSERT_NE(admin->Project(), nullptr);
    EXPECT_EQ(admin->FileName(), path);
    EXPECT_EQ(admin->KFlatCaption1->Caption(), "first.ktp - KAdministrator");
}

// --- the save question
// -------------------------------------------------------------------------------------------

TEST_F(Administrator, CanReplaceProjectAnswersAsTheUserAndTheSaveDecide)
{
    // One row per way the user can answer. modifiedAfter stays true wherever nothing was saved,
    // including No, which answers true without clearing the flag.
    struct Case {
        const char* name;
        bool named;          // the project has a file already
        int answer;          // the button chosen
        const char* dialog;  // the save dialog's answer: null cancels, "" is not asked
        bool expected;
        bool modifiedAfter;
    };
    // Traced row by row: Cancel answers false. No answers true with nothing saved. Yes saves to
    // the project's own file without a dialog when it has one, otherwise to the file the dialog
    // returns. Yes answers false when that dialog is cancelled or the save fails, here into a
    // folder that does not exist.
    const Case cases[] = {
        {"cancel", false, IDCANCEL, "", false, true},
        {"no", false, IDNO, "", true, true},
        {"yes to its file", true, IDYES, "", true, false},
        {"yes with a new file", false, IDYES, "new.ktp", true, false},
        {"yes, dialog cancelled", false, IDYES, nullptr, false, true},
        {"yes, the save fails", false, IDYES, "missing/folder/x.ktp", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAdminTestProject* project = NewTestProject();
        std::string file;
        // Saving first names the project, so the question names its file and Yes needs no dialog.
        if (c.named) file = Saved("named.ktp");
        project->SetModified(true);
        Responder().Reset();
        Responder().AnswerMessageBox(c.answer);
        // For the empty-string rows no file answer is queued at all. Unused() below checks that
        // every queued answer was consumed.
        if (!c.dialog)
            Responder().CancelFile();
        else if (*c.dialog)
            Responder().AnswerFile({CString((dir / c.dialog).string().c_str())});
        const bool fails = std::string(c.name) == "yes, the save fails";
        if (fails) Responder().AnswerMessageBox(IDOK);  // the failed save is told
        // Every row must leave the same project in place: CanReplaceProject only decides and does
        // not replace.
        EXPECT_EQ(admin->CanReplaceProject(true), c.expected);
        if (fails) {
            // The three prompts recorded are the question, the file dialog and the failure
            // message. rfind with start 0 tests that the message begins with the path, leaving
            // room for a reason after it.
            ASSERT_EQ(Responder().Asked().size(), 3u);
            const std::string told(Responder().Asked()[2].text);
            EXPECT_EQ(
                told.rfind("The project could not be saved to\r\n'" + (dir / c.dialog).string() + "'", 0), 0u)
                << told;
        }
        EXPECT_EQ(admin->Project(), project);
        EXPECT_EQ(project->Modified(), c.modifiedAfter);
        ASSERT_FALSE(Responder().Asked().empty());
        const auto& question = Responder().Asked().front();
        // For an unnamed project file stays empty, and the template tests show that this question
        // reads "Save changes to file?".
        EXPECT_EQ(std::string(question.text), SaveChangesQuestion(file));
        EXPECT_EQ(question.Buttons(), static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(Responder().Unused(), 0u);
        // The flag is cleared so the next case starts from a project with nothing to ask about.
        project->SetModified(false);
    }
    EXPECT_EQ(SaveChangesQuestion("/a/b.ktp"), "Save changes to file\r\n'/a/b.ktp' ?");
    // Only the "yes with a new file" row wrote this file.
    EXPECT_TRUE(fs::exists(dir / "new.ktp"));
}

TEST_F(Administrator, WhileASaveRunsNothingReplacesTheProject)
{
    TAdminTestProject* project = NewTestProject();
    project->SetModified(true);
    admin->SaveProjectToFile((dir / "running.ktp").string());
    // Job() reads 2 while a save runs; a load shows 1 further on.
    ASSERT_EQ(admin->Job(), 2);
    // A running save makes the answer false at once, without the question, since the project is
    // still being written.
    EXPECT_FALSE(admin->CanReplaceProject(true));  // asks nothing
    EXPECT_TRUE(Responder().Asked().empty());
    WaitForJob();
    // The finished save cleared the flag, so the next call answers true with nothing to ask.
    EXPECT_FALSE(project->Modified());
    EXPECT_TRUE(admin->CanReplaceProject(true));
}

TEST_F(Administrator, DuringAHeldSaveDeleteNewLoadRenameAndCloseLeaveTheProjectAlone)
{
    TAdminTestProject* project = NewTestProject();
    TKCustomChangeObject* object = AddObject(project, "Kept");
    PumpEvents();
    const std::string other = Saved("other.ktp");
    project->SetModified(true);
    // Both flags are shared with the test project. holdSave keeps the save job inside the
    // project's own save, and saveReached reports that it got there, so everything that follows
    // happens mid-write for certain.
    TAdminTestProject::saveReached = false;
    TAdminTestProject::holdSave = true;
    const std::string path = (dir / "held.ktp").string();
    admin->SaveProjectToFile(path);
    ASSERT_TRUE(PumpUntil([&] { return TAdminTestProject::saveReached.load(); }));
    ASSERT_EQ(admin->Job(), 2);

    // The user tries everything that would free or change what the save writes.
    EXPECT_FALSE(admin->NewBtn->Enabled());
    EXPECT_FALSE(admin->LoadBtn->Enabled());
    EXPECT_FALSE(admin->SaveBtn->Enabled());
    admin->TreeView1->SetSelected(NodeOf(object));
    EXPECT_FALSE(admin->DeleteBtn->Enabled());
    // The clicks go through the toolbar to disabled buttons. LoadProjectFromFile and Close are
    // called directly and are refused as well.
    ClickButton(admin->DeleteBtn);
    admin->TreeView1->SetSelected(NodeOf(project));
    ClickButton(admin->DeleteBtn);
    ClickButton(admin->NewBtn);
    admin->LoadProjectFromFile(other);
    admin->Close();
    PumpEvents();
    // The same project with its one object remains, and no prompt was shown.
    EXPECT_EQ(admin->Project(), project);
    EXPECT_EQ(project->Objects()->Count(), 1);
    EXPECT_TRUE(Responder().Asked().empty());

    // Releasing the hold lets the save finish. The buttons come back and Delete is offered again
    // for the object.
    TAdminTestProject::holdSave = false;
    WaitForJob();
    EXPECT_FALSE(project->Modified());
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_TRUE(admin->NewBtn->Enabled());
    admin->TreeView1->SetSelected(NodeOf(object));
    EXPECT_TRUE(admin->DeleteBtn->Enabled());
}

// --- the tree
// -------------------------------------------------------------------------------------------

TEST_F(Administrator, ARenameRetitlesOneNodeAndADeletionRebuildsOnceAfterTheOutermostBracket)
{
    TAdminTestProject* project = NewTestProject();
    TKCustomChangeObject* first = AddObject(project, "First");
    TKCustomChangeObject* second = AddObject(project, "Second");
    PumpEvents();
    // The expected order is the project, its Objects list, then each object.
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Un titled project", "Objects", "First", "Second"}));

    // RebuildCount counts whole rebuilds of the tree, and a rename must not add one.
    int rebuilds = admin->RebuildCount();
    TTreeNode* firstNode = NodeOf(first);
    first->SetName("Renamed");
    PumpEvents();
    EXPECT_EQ(admin->RebuildCount(), rebuilds);
    EXPECT_EQ(NodeOf(first), firstNode);  // the same node, only its text changed
    EXPECT_EQ(firstNode->Text(), "Renamed");

    // Two nested brackets: the depth goes 0 to 1 to 2, back to 1 after the list's EndUpdate, so
    // the rebuild waits. The project's EndUpdate brings the depth to 0, and exactly one rebuild
    // follows.
    project->BeginUpdate();
    project->Objects()->BeginUpdate();
    FreeObject(second);
    project->Objects()->EndUpdate();
    PumpEvents();
    EXPECT_EQ(admin->RebuildCount(), rebuilds);  // still inside the project's bracket
    EXPECT_EQ(admin->UpdateDepth(), 1);
    project->EndUpdate();
    PumpEvents();
    EXPECT_EQ(admin->RebuildCount(), rebuilds + 1);
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Un titled project", "Objects", "Renamed"}));
}

TEST_F(Administrator, EventsQueuedForAReleasedProjectTouchNothingOfIt)
{
    TAdminTestProject* project = NewTestProject();
    TKCustomChangeObject* object = AddObject(project, "Doomed");
    PumpEvents();
    object->SetName("Renamed");     // a retitle is queued ...
    project->Objects()->Delete(0);  // ... and a rebuild of the list's branch
    AddObject(project, "Other");
    // The object is freed while its retitle is still queued. NewProject then frees the branches
    // those events refer to before any event is pumped.
    FreeObject(object);
    ASSERT_TRUE(admin->NewProject(TAdminTestProject::StaticClass()));  // frees the tree's old branches
    PumpEvents();
    // After pumping, the tree shows only the new project's two nodes.
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Un titled project", "Objects"}));
}

TEST_F(Administrator, DeleteIsOfferedForObjectsButNotForTheProjectsLists)
{
    TAdminTestProject* project = NewTestProject();
    TKCustomChangeObject* object = AddObject(project, "Spare");
    PumpEvents();
    // A list cannot be deleted, and AllowToggle is false for it too.
    admin->TreeView1->SetSelected(NodeOf(project->Objects()));
    EXPECT_FALSE(admin->DeleteBtn->Enabled());
    EXPECT_FALSE(admin->AllowToggle());
    admin->TreeView1->SetSelected(NodeOf(object));
    EXPECT_TRUE(admin->DeleteBtn->Enabled());
    // Deleting the object empties the list. With its node gone, Delete is no longer offered.
    ClickButton(admin->DeleteBtn);
    PumpEvents();
    EXPECT_EQ(project->Objects()->Count(), 0);
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Un titled project", "Objects"}));
    EXPECT_FALSE(admin->DeleteBtn->Enabled());
}

TEST_F(Administrator, DeleteActsOnlyOnAHighlightedNodeAndTheProjectGoesThroughTheQuestion)
{
    TAdminTestProject* project = NewTestProject();
    AddObject(project, "Light");
    project->SetModified(true);
    PumpEvents();
    // The tree's current node is the project's, but nothing is highlighted (as after New).
    auto* tree = qobject_cast<QTreeWidget*>(admin->TreeView1->Window()->GetWidget());
    ASSERT_NE(tree, nullptr);
    tree->clearSelection();
    tree->setCurrentItem(tree->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    ASSERT_NE(admin->TreeView1->Selected(), nullptr);
    ASSERT_EQ(admin->TreeView1->Highlighted(), nullptr);
    // The change handler is called by hand so the button state is worked out for this state.
    // Delete stays off because nothing is highlighted.
    admin->TreeView1->OnChange(admin->TreeView1, nullptr);
    EXPECT_FALSE(admin->DeleteBtn->Enabled());
    admin->Show();
    PumpEvents();
    // The screenshot is kept for a person to look at; the check only requires that saving it gave
    // a path.
    EXPECT_FALSE(SaveTestOutput(GrabWindow(*admin), "kelvora-administrator-nothing-highlighted").empty());
    // With nothing highlighted, the click does nothing and asks nothing.
    ClickButton(admin->DeleteBtn);
    PumpEvents();
    EXPECT_EQ(admin->Project(), project);
    EXPECT_TRUE(Responder().Asked().empty());

    // The project highlighted (a click on it): Delete asks about its changes first. Cancel
    // keeps it ...
    MouseClick(*admin->TreeView1->Window(), LabelRect(NodeOf(project)).CenterPoint());
    ASSERT_EQ(admin->TreeView1->Highlighted(), NodeOf(project));
    ASSERT_TRUE(admin->DeleteBtn->Enabled());
    Responder().AnswerMessageBox(IDCANCEL);
    ClickButton(admin->DeleteBtn);
    PumpEvents();
    ASSERT_EQ(Responder().Asked().size(), 1u);
    // The project has no file, so the question names none.
    EXPECT_EQ(std::string(Responder().Asked()[0].text), "Save changes to file?");
    EXPECT_EQ(admin->Project(), project);
    EXPECT_TRUE(project->Modified());

    // ... No lets it go.
    Responder().AnswerMessageBox(IDNO);
    ClickButton(admin->DeleteBtn);
    PumpEvents();
    // The No answer releases the project. The tree falls back to its single placeholder node, and
    // Delete is off again.
    EXPECT_EQ(admin->Project(), nullptr);
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{" - NO PROJECT - "}));
    EXPECT_FALSE(admin->DeleteBtn->Enabled());
}

TEST_F(Administrator, DoubleClickOpensRightClickOffersTheObjectsMenuAndNew)
{
    const ShownTarget target = ShowTarget();
    ASSERT_NE(target.node, nullptr);
    TAdminTestProject* project = target.project;
    TKCustomChangeObject* object = target.object;
    CWnd& tree = *admin->TreeView1->Window();
    const CPoint label = target.label;

    std::vector<std::string> captions;
    QImage shot;
    // The responder runs this while the popup is up: it records the menu's captions and grabs the
    // administrator's window.
    Responder().DismissPopupMenu().When([&] {
        for (int i = 0; i < admin->PopupMenu1->Items()->Count(); ++i)
            captions.push_back(admin->PopupMenu1->Items()->Item(i)->Caption());
        shot = GrabWindow(*admin);
        return true;
    });
    // The point must hit the label itself, or the right-click would not land on the node.
    ASSERT_TRUE(admin->TreeView1->GetHitTestInfoAt(label.x, label.y) & htOnLabel);
    MouseClick(tree, label, Qt::RightButton);
    // The right-click selects the node under it. The "-" entries in the captions are separators.
    EXPECT_EQ(admin->SelectedObject(), object);
    EXPECT_EQ(captions, (std::vector<std::string>{"Open", "-", "Cut", "Copy", "Paste", "-", "New..."}));
    // When a grab was taken, the menu is rebuilt as a QMenu from PopupMenu1's handle and drawn
    // onto it. The drawing sits at the click point, converted from tree to screen to administrator
    // coordinates, on a canvas widened to hold both images.
    if (!shot.isNull()) {
        QMenu menu;
        const HMENU handle = admin->PopupMenu1->CreateMenuHandle();
        platform::FillQtMenu(&menu, handle);
        // The handle is destroyed once the QMenu has been filled from it.
        DestroyMenu(handle);
        menu.resize(menu.sizeHint());
        const QImage popup = menu.grab().toImage();
        CRect client;
        admin->GetClientRect(&client);
        CPoint at = label;
        tree.ClientToScreen(&at);
        admin->ScreenToClient(&at);
        QImage composed(std::max(shot.width(), at.x + popup.width()),
                        std::max(shot.height(), at.y + popup.height()), QImage::Format_RGB32);
        composed.fill(Qt::white);
        QPainter painter(&composed);
        painter.drawImage(0, 0, shot);
        painter.drawImage(at.x, at.y, popup);
        painter.end();
        EXPECT_FALSE(SaveTestOutput(composed, "kelvora-admin-menu").empty());
    }

    // The test project records each object it is asked to open, so the double-click must leave
    // exactly this object there.
    tarvenix::test::MouseDoubleClick(tree, label);
    EXPECT_EQ(project->opened, (std::vector<TObject*>{object}));
}

// As a user does it: a click selects the node, a double-click on the selected node then
// opens its editor and starts no rename, while a slow second click still renames.
TEST_F(Administrator, ADoubleClickOnTheSelectedNodeOpensItAndRenamesNothing)
{
    const ShownTarget target = ShowTarget();
    ASSERT_NE(target.node, nullptr);
    TAdminTestProject* project = target.project;
    TKCustomChangeObject* object = target.object;
    CWnd& tree = *admin->TreeView1->Window();
    const CPoint label = target.label;
    // A short double-click time: a rename that a click left waiting starts within the test.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(10);
    // Restore puts the system's double-click interval back however the test ends.
    struct Restore {
        QStyleHints* hints;
        int interval;
        ~Restore() { hints->setMouseDoubleClickInterval(interval); }
    } restore{hints, interval};
    const auto settled = [&] {  // ten times the double-click time, with nothing to wait for
        // The predicate never holds, so PumpUntil always runs the full 100 ms.
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    };

    TTreeNode* list = NodeOf(project->Objects());
    const CPoint listLabel(LabelRect(list).left + 4, LabelRect(list).CenterPoint().y);
    // Three rounds from the same starting point, so a rename that starts only sometimes is still
    // caught.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        project->opened.clear();
        MouseClick(tree, listLabel);  // elsewhere first
        settled();
        // This click selects the target. The node was not selected before, so no rename starts.
        MouseClick(tree, label);
        settled();
        ASSERT_EQ(admin->SelectedObject(), object);
        EXPECT_FALSE(admin->TreeView1->IsEditing());
        // The double-click lands on the already selected node, exactly where a slow second click
        // would start a rename.
        tarvenix::test::MouseDoubleClick(tree, label);
        settled();
        EXPECT_EQ(project->opened, (std::vector<TObject*>{object}));
        EXPECT_FALSE(admin->TreeView1->IsEditing());
        EXPECT_EQ(object->Name(), "Target");
    }

    // A second click on the selected node, no double-click: the rename starts.
    project->opened.clear();
    // A lone click on the selected node starts the rename once the short double-click time has
    // passed, and opens nothing.
    MouseClick(tree, label);
    EXPECT_TRUE(PumpUntil([&] { return admin->TreeView1->IsEditing(); }));
    EXPECT_TRUE(project->opened.empty());
}

TEST_F(Administrator, NewMakesProjectsAndObjectsWhereTheyWereListed)
{
    // No project: "Projects" lists the test project's class among the project classes.
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& window) {
        // The responder calls this with the New dialog before ending it with OK. The dialog's
        // group tree starts with "Projects", whose list holds the registered project classes.
        auto* dialog = dynamic_cast<TKNewDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        TTreeNode* projects = dialog->TreeView1->Items()->GetFirstNode();
        ASSERT_EQ(projects->Text(), "Projects");
        dialog->TreeView1->SetSelected(projects);
        for (int i = 0; i < dialog->ListView1->Count(); ++i)
            if (dialog->ListView1->Item(i)->Caption() == "Test Project")
                dialog->ListView1->SetSelected(dialog->ListView1->Item(i));
    });
    ClickButton(admin->NewBtn);
    auto* project = ObjectAs<TAdminTestProject>(admin->Project());
    ASSERT_NE(project, nullptr);
    // The new project's default name is also the text of the tree's root node.
    EXPECT_EQ(project->Name(), "Un titled project");

    // With the project: its sub-items make an object inside it, selected in the tree.
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& window) {
        auto* dialog = dynamic_cast<TKNewDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        // With a project open, the dialog's list shows only the project's group, holding one
        // entry.
        ASSERT_EQ(dialog->ListView1->Count(), 1);  // the last group, the project's, is shown
        EXPECT_EQ(dialog->ListView1->Item(0)->Caption(), "Change Object");
        dialog->ListView1->SetSelected(dialog->ListView1->Item(0));
    });
    // OK on "Change Object" adds one object to the project and selects it in the tree.
    ClickButton(admin->NewBtn);
    ASSERT_EQ(project->Objects()->Count(), 1);
    EXPECT_EQ(admin->SelectedObject(), project->Objects()->GetItem(0));
}

// While New is up nothing else of the program takes input (a load from the administrator
// would free the groups the dialog lists): every window shown and enabled is disabled, and
// enabled again when the dialog ends; a window disabled before stays so.
TEST_F(Administrator, NewKeepsTheRestOfTheProgramOutWhileItIsUp)
{
    NewTestProject();
    admin->Show();
    // Three outside windows: one shown and enabled, one shown but already disabled, and one never
    // shown.
    CWnd viewer, busy, hidden;
    ASSERT_TRUE(viewer.CreateEx(0, nullptr, "Viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CRect(400, 40, 600, 200), nullptr, 0));
    ASSERT_TRUE(busy.CreateEx(0, nullptr, "Busy", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(400, 240, 600, 400),
                              nullptr, 0));
    ASSERT_TRUE(hidden.CreateEx(0, nullptr, "Hidden", WS_OVERLAPPEDWINDOW, CRect(0, 0, 50, 50), nullptr, 0));
    busy.EnableWindow(FALSE);
    PumpEvents();
    CWnd* adminWindow = CWnd::FromHandle(admin->Handle());
    ASSERT_NE(adminWindow, nullptr);
    struct Seen {
        bool admin, viewer, busy, hidden, dialog;
    } seen{};
    // The states are read from inside the dialog, while it is up, and the dialog then ends with
    // Cancel.
    Responder().AnswerDialogCommand(IDCANCEL).Doing([&](CWnd& window) {
        seen = {adminWindow->IsWindowEnabled() != FALSE, viewer.IsWindowEnabled() != FALSE,
                busy.IsWindowEnabled() != FALSE, hidden.IsWindowEnabled() != FALSE,
                window.IsWindowEnabled() != FALSE};
        // The user clicks Load: nothing happens (no file is asked for).
        TToolButton* load = admin->LoadBtn;
        // The click goes to the Load button's parent, at the button's centre.
        MouseClick(*load->Parent()->Window(),
                   CPoint(load->Left() + load->Width() / 2, load->Top() + load->Height() / 2));
        PumpEvents();
    });
    ClickButton(admin->NewBtn);
    // The Load click asked for no file, so the New dialog is the only prompt.
    EXPECT_EQ(Responder().Asked().size(), 1u) << "only the New dialog was up";
    EXPECT_FALSE(seen.admin);
    EXPECT_FALSE(seen.viewer);
    EXPECT_FALSE(seen.busy);
    EXPECT_TRUE(seen.hidden) << "a hidden window is left alone";
    EXPECT_TRUE(seen.dialog);
    // After the dialog, the windows it disabled are enabled again.
    EXPECT_TRUE(adminWindow->IsWindowEnabled());
    EXPECT_TRUE(viewer.IsWindowEnabled());
    EXPECT_FALSE(busy.IsWindowEnabled()) << "disabled before, so disabled after";
    EXPECT_TRUE(hidden.IsWindowEnabled());
    viewer.DestroyWindow();
    busy.DestroyWindow();
    hidden.DestroyWindow();
}

// --- load and save
// -------------------------------------------------------------------------------------------

TEST_F(Administrator, AFailedLoadSaysSoNamesTheFileAndKeepsTheProjectBefore)
{
    TAdminTestProject* before = NewTestProject();
    AddObject(before, "Kept");
    PumpEvents();
    const std::string good = Saved("good.ktp");
    const std::vector<std::string> tree = TreeTexts();

    // A text file named .ktp: its header is rejected before any job.
    const std::string bad = (dir / "bad.ktp").string();
    // The text file has the .ktp name but no project header.
    std::ofstream(bad) << "not a project file at all";
    Responder().AnswerFile({CString(bad.c_str())});
    Responder().AnswerMessageBox(IDOK);
    ClickButton(admin->LoadBtn);
    // The prompts are the file dialog and then the error. The error names the file and the reason
    // and carries the error icon.
    ASSERT_EQ(Responder().Asked().size(), 2u);
    EXPECT_EQ(std::string(Responder().Asked()[1].text), "The project could not be loaded from\r\n'" + bad +
                                                            "':\r\nInvalid Kelvora Project file format");
    EXPECT_EQ(Responder().Asked()[1].Icon(), static_cast<UINT>(MB_ICONERROR));

    // A file cut in half: its header reads, the job fails on the body.
    const std::string cut = (dir / "cut.ktp").string();
    fs::copy_file(good, cut);
    // Halving the saved file keeps its header readable, so the load gets as far as the background
    // job and fails there.
    fs::resize_file(cut, fs::file_size(cut) / 2);
    Responder().Reset();
    Responder().AnswerMessageBox(IDOK);
    admin->LoadProjectFromFile(cut);
    EXPECT_EQ(admin->Job(), 1);  // running: the interface answers meanwhile
    WaitForJob();
    ASSERT_EQ(Responder().Asked().size(), 1u);
    const std::string told = std::string(Responder().Asked()[0].text);
    // Only the message's opening, which holds the file name, is checked.
    EXPECT_EQ(told.rfind("The project could not be loaded from\r\n'" + cut + "'", 0), 0u) << told;

    // Both times the project before stays as it was, with its file, tree and history.
    EXPECT_EQ(admin->Project(), before);
    EXPECT_EQ(admin->FileName(), good);
    EXPECT_EQ(TreeTexts(), tree);
    EXPECT_EQ(admin->History(), (Paths{good}));

    // A missing file does nothing at all.
    admin->LoadProjectFromFile((dir / "absent.ktp").string());
    EXPECT_EQ(admin->Job(), 0);
    EXPECT_EQ(admin->Project(), before);
}

TEST_F(Administrator, NewOpensOnAGroupThatListsSomethingAndOffersNoBareProject)
{
    TAdminTestProject* project = NewTestProject();
    TKCustomChangeObject* object = AddObject(project, "Plain");  // its class lists no sub-items
    PumpEvents();
    // The loop runs once with the object selected and once with nothing selected, and both times
    // the dialog must open on the same group.
    for (TObject* target : {static_cast<TObject*>(object), static_cast<TObject*>(nullptr)}) {
        if (target)
            admin->TreeView1->SetSelected(NodeOf(target));
        else
            admin->TreeView1->SetSelected(nullptr);
        std::vector<std::string> projects;
        std::string group;
        int listed = 0;
        bool okEnabled = false;
        // The dialog is inspected, then cancelled. It records the group shown first, its entry
        // count, whether OK is enabled once an entry is selected, and the captions listed under
        // "Projects".
        Responder().AnswerDialogCommand(IDCANCEL).Doing([&](CWnd& window) {
            auto* dialog = dynamic_cast<TKNewDialog*>(&window);
            ASSERT_NE(dialog, nullptr);
            TTreeNode* shown = dialog->TreeView1->Selected();
            ASSERT_NE(shown, nullptr);
            group = shown->Text();
            listed = dialog->ListView1->Count();
            if (listed > 0) dialog->ListView1->SetSelected(dialog->ListView1->Item(0));
            okEnabled = dialog->OkBtn->Enabled();
            TTreeNodes* groups = dialog->TreeView1->Items();
            for (int i = 0; i < groups->Count(); ++i)
                if (groups->Item(i)->Text() == "Projects") dialog->TreeView1->SetSelected(groups->Item(i));
            for (int i = 0; i < dialog->ListView1->Count(); ++i)
                projects.push_back(dialog->ListView1->Item(i)->Caption());
        });
        ClickButton(admin->NewBtn);
        EXPECT_EQ(group, "Un titled project");  // the project's entries, not the object's empty group
        EXPECT_GT(listed, 0);
        EXPECT_TRUE(okEnabled);
        // The bare project class is never offered, and the test project appears exactly once.
        EXPECT_EQ(std::count(projects.begin(), projects.end(), "TKProject"), 0);
        EXPECT_EQ(std::count(projects.begin(), projects.end(), "Test Project"), 1);
    }
}

TEST_F(Administrator, ASaveNamedWithoutExtensionGetsKtp)
{
    NewTestProject();
    // The name given in the dialog has no extension.
    Responder().AnswerFile({CString((dir / "proj1").string().c_str())});
    ClickButton(admin->SaveBtn);
    WaitForJob();
    // Only the name with ".ktp" exists, and FileName reports that name.
    EXPECT_TRUE(fs::is_regular_file(dir / "proj1.ktp"));
    EXPECT_FALSE(fs::exists(dir / "proj1"));
    EXPECT_EQ(admin->FileName(), (dir / "proj1.ktp").string());
}

TEST_F(Administrator, SavesAndLoadsThroughItsButtonsAndShowsTheFileInItsCaption)
{
    TAdminTestProject* project = NewTestProject();
    AddObject(project, "Kept");
    admin->Show();
    // With no file, the caption is the program's name after a space.
    EXPECT_EQ(admin->KFlatCaption1->Caption(), " KAdministrator");
    const std::string path = (dir / "shown.ktp").string();
    Responder().AnswerFile({CString(path.c_str())});
    ClickButton(admin->SaveBtn);
    WaitForJob();
    PumpEvents();
    EXPECT_EQ(admin->FileName(), path);
    EXPECT_EQ(admin->KFlatCaption1->Caption(), "shown.ktp - KAdministrator");
    EXPECT_FALSE(SaveTestOutput(GrabWindow(*admin), "kelvora-administrator").empty());

    // Loading the same path makes a new, unmodified project object. The history still holds the
    // path only once.
    Responder().AnswerFile({CString(path.c_str())});
    ClickButton(admin->LoadBtn);
    WaitForJob();
    ASSERT_NE(admin->Project(), nullptr);
    EXPECT_NE(admin->Project(), project);
    EXPECT_FALSE(admin->Project()->Modified());
    EXPECT_EQ(admin->History(), (Paths{path}));
}

TEST_F(Administrator, AProjectStartedFromATemplateHasNoFileOfItsOwn)
{
    NewTestProject();
    // Two saves: the template file first, then the project left open as "earlier".
    const std::string templateFile = Saved("template.ktp");
    NewTestProject();
    const std::string earlier = Saved("earlier.ktp");
    ListTemplate(templateFile);
    // The administrator gives the templates its loader itself.
    ASSERT_NE(FormLinks().loadProjectFromFile, nullptr);

    const auto pickTemplate = [](CWnd& window) {
        auto* dialog = dynamic_cast<TKNewDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        // TopItem(1) is the dialog's second top-level group, which must be "Templates" holding the
        // one listed entry.
        TTreeNode* templates = dialog->TreeView1->Items()->TopItem(1);
        ASSERT_EQ(templates->Text(), "Templates");
        dialog->TreeView1->SetSelected(templates);
        ASSERT_EQ(dialog->ListView1->Count(), 1);
        dialog->ListView1->SetSelected(dialog->ListView1->Item(0));
    };
    // The earlier project is the open file: opened from New, the template is untitled, so
    // that its next save cannot write over the template or the earlier project.
    ASSERT_EQ(admin->FileName(), earlier);
    Responder().AnswerDialogCommand(IDOK).Doing(pickTemplate);
    // The first pick replaces a project that has a file, and the second replaces one opened from
    // the template, which has none. Both leave FileName empty.
    ClickButton(admin->NewBtn);
    WaitForJob();
    ASSERT_NE(admin->Project(), nullptr);
    EXPECT_TRUE(admin->FileName().empty());

    Responder().AnswerDialogCommand(IDOK).Doing(pickTemplate);
    ClickButton(admin->NewBtn);
    WaitForJob();

    ASSERT_NE(admin->Project(), nullptr);
    EXPECT_TRUE(admin->FileName().empty());  // neither the template's nor the earlier project's
    EXPECT_EQ(admin->KFlatCaption1->Caption(), " KAdministrator");
    // Marked changed, the project's question names no file, and Yes goes through the file dialog.
    // So the question is second to last among the prompts and the file dialog is last.
    admin->Project()->SetModified(true);
    Responder().AnswerMessageBox(IDYES);
    Responder().AnswerFile({CString((dir / "own.ktp").string().c_str())});
    EXPECT_TRUE(admin->CanReplaceProject(true));
    EXPECT_EQ(std::string(Responder().Asked().at(Responder().Asked().size() - 2).text),
              "Save changes to file?");
    EXPECT_TRUE(fs::exists(dir / "own.ktp"));
    EXPECT_NE(earlier, admin->FileName());
}

TEST_F(Administrator, ATemplatesFileOpensUntitledWhicheverWayAndStaysOutOfTheHistory)
{
    // The template holds one object, so a project loaded from it differs from an empty one.
    AddObject(NewTestProject(), "From the template");
    const std::string templateFile = Saved("template.ktp");
    NewTestProject();
    const std::string other = Saved("other.ktp");
    ListTemplate(templateFile);
    // Reads the template's bytes so the test can show that no later save wrote to it.
    const auto templateBytes = [&] {
        std::ifstream in(templateFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original = templateBytes();
    // A history written before templates were kept out of it still names the template.
    WriteLoadHistory({templateFile, other});
    // Releasing writes the administrator's own history, and Reopen builds a fresh administrator
    // that reads the stored history again. The template's path is absent from what it shows.
    admin.reset();
    Reopen();
    EXPECT_EQ(admin->History(), (Paths{other}));
    ASSERT_EQ(admin->LoadHistoryMenu->Items()->Count(), 1);

    // The same template reached through "sub/..", a spelling that differs as text. The sub
    // directory is created so the path through it exists on disk.
    const std::string roundabout = (dir / "sub" / ".." / "template.ktp").string();
    fs::create_directories(dir / "sub");
    const struct {
        const char* way;
        std::function<void()> open;
    } ways[] = {
        {"by its path", [&] { admin->LoadProjectFromFile(templateFile); }},
        {"by another spelling of its path", [&] { admin->LoadProjectFromFile(roundabout); }},
        {"through the Load dialog",
         [&] {
             Responder().AnswerFile({CString(templateFile.c_str())});
             ClickButton(admin->LoadBtn);
         }},
    };
    // Each way must open the template untitled and leave the history holding only the other file.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        Responder().Reset();
        way.open();
        WaitForJob();
        ASSERT_NE(admin->Project(), nullptr);
        EXPECT_TRUE(admin->FileName().empty());
        EXPECT_EQ(admin->KFlatCaption1->Caption(), " KAdministrator");
        EXPECT_EQ(admin->History(), (Paths{other}));

        // Changed, then another load: the question names no file, and Yes asks for one.
        AddObject(ObjectAs<TAdminTestProject>(admin->Project()), "Added");
        // The project is changed and marked modified, so the next load has to ask first.
        admin->Project()->SetModified(true);
        const std::string own = (dir / "own.ktp").string();
        Responder().Reset();
        Responder().AnswerMessageBox(IDYES);
        Responder().AnswerFile({CString(own.c_str())});
        // Loading the other file asks the question, and Yes, with no file of the project's own,
        // goes to the dialog. So own.ktp is saved first and the other file loaded after it,
        // leaving the history as other then own, newest first.
        admin->LoadProjectFromFile(other);
        WaitForJob();
        ASSERT_FALSE(Responder().Asked().empty());
        EXPECT_EQ(std::string(Responder().Asked().front().text), "Save changes to file?");
        EXPECT_EQ(Responder().Unused(), 0u);
        EXPECT_EQ(admin->FileName(), other);
        // The template's bytes are unchanged: the save went to own.ktp only.
        EXPECT_EQ(templateBytes(), original);
        EXPECT_TRUE(fs::is_regular_file(own));
        EXPECT_EQ(admin->History(), (Paths{other, own}));
        // Between ways, own.ktp is removed and the administrator released, which writes its
        // history. The history is then rewritten to the other file alone, so each reopened
        // administrator starts as the first did.
        fs::remove(own);
        admin.reset();
        WriteLoadHistory({other});
        Reopen();
    }
}

}  // namespace

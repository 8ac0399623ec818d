// The 3D project: where objects go, which viewers a change marks, scene edits and the image
// job they stop, the search path, the objects block's checks and the number texts.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/forms/exceptions.h"
#include "platform/registry/registry.h"
#include <QImage>
#include <QPainter>

#include "platform/forms/image_list.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/last_error.h"
#include "plugin3d/model/core/k_data_branch.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "plugin3d/model/scene/k_drawing_system3d.h"
#include "plugin3d/model/scene/k_project_helpers.h"
#include "tests/plugin3d/model/core/core_test_support.h"
#include "tests/plugin3d/model/core/glyph_picture.h"
#include "tests/plugin3d/model/scene/project3d_test_support.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"

namespace kelvora::test {

/// Never registered in "Classes": a file's record of it is of a class the program does not know.
class UnlistedConstruction : public TestConstruction {
    // Together with the macro below, gives the class a class record of its own whose parent is
    // TestConstruction, so the project places it as a construction while a saved record names this
    // class.
    DECLARE_TCLASS(UnlistedConstruction)

protected:
    // Objects are made through New, as the fixture's Add does.
    UnlistedConstruction() = default;
};
IMPLEMENT_TCLASS(UnlistedConstruction, TestConstruction)

}  // namespace kelvora::test

namespace {

using namespace kelvora::test;

// Each test gets a new project and keeps only raw pointers to the objects it hands over.
class Project3D : public ::testing::Test {
protected:
    // Declared before project, so it is built first and destroyed after it: the project is made
    // and freed while the test classes exist.
    ProjectTestClasses classes;
    TOwned<TKelvora3DProject> project = NewProject();

    // Makes an object with no owner and lets AddObject place it; with no target, the list is
    // chosen from the object's class, as the second test shows.
    template <class T>
    T* Add(TObject* target = nullptr)
    {
        T* object = T::New(nullptr);
        project->AddObject(target, object);
        return object;
    }
};

// Defaults of a new project; a later test reads the no-wait bits as 1 for interactive and 2 for
// still, so the default 2 means only a still project stops a running image without waiting.
TEST_F(Project3D, AFreshProjectHasItsDefaultsAndFourNamedLists)
{
    EXPECT_EQ(project->Description(), "Standart Kelvora 3D project");
    EXPECT_EQ(project->NoWaitFlags(), 2u);
    // WaitTime(true), 200, is the wait used in the interactive case of the waiting test.
    EXPECT_EQ(project->WaitTime(false), 100);
    EXPECT_EQ(project->WaitTime(true), 200);
    EXPECT_EQ(project->Interactive(), 0);
    EXPECT_EQ(project->CustomObjects()->Name(), "Custom Objects");
    EXPECT_EQ(project->Objects()->Name(), "Objects");
    EXPECT_EQ(project->Lights()->Name(), "Lights");
    EXPECT_EQ(project->Cameras()->Name(), "Cameras");
    EXPECT_EQ(project->ViewerCount(), 0);
    EXPECT_FALSE(project->ImagePending());
}

TEST_F(Project3D, AddObjectPutsEachObjectInItsPlaceOnce)
{
    // Nested lists the targets may name.
    TKCustomLightSystem3DList* nestedLights = TKCustomLightSystem3DList::New(nullptr);
    // Added straight to the lists, not through AddObject, so they can serve as targets.
    project->Lights()->Add(nestedLights);
    TKCustomConstruction3DList* nestedObjects = TKCustomConstruction3DList::New(nullptr);
    project->Objects()->Add(nestedObjects);

    struct Case {
        const char* what;
        TClass cls;
        TObject* target;
        TKObject* expectedList;
    };
    // A target is used only when it is a list of the right kind: a light offered to Objects still
    // lands in Lights, a construction offered to Cameras lands in Objects, and a CountingList goes
    // to Custom Objects even when Lights is named.
    const Case cases[] = {
        {"light", TestLight::StaticClass(), nullptr, project->Lights()},
        {"light offered to Objects", TestLight::StaticClass(), project->Objects(), project->Lights()},
        {"light into a list inside Lights", TestLight::StaticClass(), nestedLights, nestedLights},
        {"camera", TestCamera::StaticClass(), nullptr, project->Cameras()},
        {"construction offered to Cameras", TestConstruction::StaticClass(), project->Cameras(),
         project->Objects()},
        {"construction into a list inside Objects", TestConstruction::StaticClass(), nestedObjects,
         nestedObjects},
        {"other object", CountingList::StaticClass(), project->Lights(), project->CustomObjects()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built from the class record so one loop covers every kind; each is cast to a change
        // object, as AddObject takes.
        auto* object = static_cast<TKCustomChangeObject*>(c.cls->Construct(nullptr));
        project->AddObject(c.target, object);
        // With no target this time, the object must stay where the first call put it: for the
        // nested cases the container found is still the nested list.
        project->AddObject(nullptr, object);  // a second time: still one copy
        // The request goes by address through the integer argument; the operation returns 1 when
        // it finds the object and fills in its container.
        TKFindRequest request{object, nullptr};
        ASSERT_EQ(project->Operation(kopFindContainer, reinterpret_cast<std::intptr_t>(&request)), 1);
        EXPECT_EQ(request.container, c.expectedList);
        int copies = 0;
        // All six lists are searched, since a second copy could land in any of them.
        for (TKObject* list :
             {static_cast<TKObject*>(project->Lights()), static_cast<TKObject*>(nestedLights),
              static_cast<TKObject*>(project->Objects()), static_cast<TKObject*>(nestedObjects),
              static_cast<TKObject*>(project->Cameras()), static_cast<TKObject*>(project->CustomObjects())}) {
            // A list is of one of three list classes, so each cast is tried and only the one that
            // applies counts.
            auto* plain = ObjectAs<TKCustomChangeObjectList>(list);
            auto* constructions = ObjectAs<TKCustomConstruction3DList>(list);
            auto* lights = ObjectAs<TKCustomLightSystem3DList>(list);
            if (plain) copies += plain->IndexOf(object) >= 0;
            if (constructions) copies += constructions->IndexOf(object) >= 0;
            if (lights) copies += lights->IndexOf(object) >= 0;
        }
        EXPECT_EQ(copies, 1);
    }
    // Each construction got its depository (the test construction has a depository class).
    EXPECT_EQ(project->DepositoryCount(), 2);

    // The project and its lists are never added anywhere.
    const int objects = project->Objects()->Count(), lights = project->Lights()->Count();
    const int custom = project->CustomObjects()->Count();
    // Offering the project or one of its own lists must leave every checked count as it was.
    for (TObject* self : {static_cast<TObject*>(project.get()), static_cast<TObject*>(project->Objects()),
                          static_cast<TObject*>(project->Lights()), static_cast<TObject*>(project->Cameras()),
                          static_cast<TObject*>(project->CustomObjects())})
        project->AddObject(nullptr, self);
    EXPECT_EQ(project->Objects()->Count(), objects);
    EXPECT_EQ(project->Lights()->Count(), lights);
    EXPECT_EQ(project->CustomObjects()->Count(), custom);

    // A drawing system becomes a viewer, once.
    auto* ds = Add<TestDrawSystem>();
    project->AddObject(nullptr, ds);
    EXPECT_EQ(project->ViewerCount(), 1);
    EXPECT_EQ(project->IndexOfViewer(ds), 0);
}

// kopCanDelete answers 0 only for the four named lists and -1 for everything else, the project
// itself and a null pointer included.
TEST_F(Project3D, OnlyTheFourListsAreKeptFromDeletion)
{
    auto* light = Add<TestLight>();
    auto* ds = Add<TestDrawSystem>();
    const std::pair<TObject*, int> cases[] = {
        {project->CustomObjects(), 0},
        {project->Objects(), 0},
        {project->Lights(), 0},
        {project->Cameras(), 0},
        {light, -1},
        {ds, -1},
        {project.get(), -1},
        {nullptr, -1},
    };
    for (const auto& [object, expected] : cases)
        EXPECT_EQ(project->Operation(kopCanDelete, reinterpret_cast<std::intptr_t>(object)), expected);
}

TEST_F(Project3D, ObjectOperationsMakeObjectsAndReachTheirDepositories)
{
    // The request names the list, the class and an empty slot the operation fills with the new
    // object; 0 means it was made.
    TKCreateObjectRequest create{project->Objects(), TestConstruction::StaticClass(), nullptr};
    ASSERT_EQ(project->Operation(kopCreateObject, reinterpret_cast<std::intptr_t>(&create)), 0);
    ASSERT_NE(create.Object, nullptr);
    EXPECT_EQ(project->Objects()->IndexOf(create.Object), 0);
    // TKThreadParams is refused with -1 and no list is named.
    TKCreateObjectRequest notAnObject{nullptr, TKThreadParams::StaticClass(), nullptr};
    EXPECT_EQ(project->Operation(kopCreateObject, reinterpret_cast<std::intptr_t>(&notAnObject)), -1);

    auto* depository = static_cast<TestDepository*>(project->GetDepository(create.Object));
    ASSERT_NE(depository, nullptr);
    EXPECT_EQ(depository->Construction(), create.Object);
    // kopDepositoryOf reads a construction through the pointer and writes its depository back into
    // the same variable.
    TObject* reference = create.Object;
    EXPECT_EQ(project->Operation(kopDepositoryOf, reinterpret_cast<std::intptr_t>(&reference)), 0);
    EXPECT_EQ(reference, depository);

    // Opening the editor goes through the depository.
    EXPECT_EQ(project->Operation(kopOpenObjectEditor, reinterpret_cast<std::intptr_t>(create.Object)), 0);
    EXPECT_EQ(depository->editorsOpened.size(), 1u);
    EXPECT_EQ(project->Operation(kopOpenObjectEditor, reinterpret_cast<std::intptr_t>(project.get())), -1);

    // An object that goes takes its depository along.
    create.Object->Free();
    EXPECT_EQ(project->GetDepository(create.Object), nullptr);
    EXPECT_EQ(project->DepositoryCount(), 0);
}

TEST_F(Project3D, APassAppliesEachRecordOnceWhateverTheNumberOfViewers)
{
    // Viewers 0 and 1 take record 0 of the first construction's depository, viewer 2 record 1;
    // the second construction's depository keeps no record per viewer.
    TestDepository* depositories[2] = {};
    // Two constructions made through the create operation, each with a depository given two
    // records.
    for (TestDepository*& d : depositories) {
        TKCreateObjectRequest create{project->Objects(), TestConstruction::StaticClass(), nullptr};
        ASSERT_EQ(project->Operation(kopCreateObject, reinterpret_cast<std::intptr_t>(&create)), 0);
        d = static_cast<TestDepository*>(project->GetDepository(create.Object));
        ASSERT_NE(d, nullptr);
        d->SetRecordCount(2);
    }
    TestDepository* depository = depositories[0];
    // Three viewers share one camera, so each has a scene to draw.
    auto* camera = Add<TestCamera>();
    TestDrawSystem* ds[3];
    for (auto*& d : ds) {
        d = Add<TestDrawSystem>();
        project->SetViewerCamera(d, camera);
    }
    // The job started by the camera bindings is waited out first, so the passes below are the only
    // ones applying records.
    ASSERT_TRUE(WaitForImages(*project));
    // Only ds[2] gets a drawing entry in the first depository, pointed at record 1; the other two
    // viewers fall back to record 0.
    depository->SetDrawingRecord(depository->AddDrawing(ds[2]), 0, 1);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Holds the job off so the pass below is driven from here.
        project->BeginSceneEdit(0);
        // Cleared per pass, so each pass is checked on its own.
        for (TestDepository* d : depositories) d->applied.clear();
        // Marks every viewer; RunImagePasses then draws all three in one pass: record 0, shared by
        // ds[0] and ds[1], applies once and record 1 for ds[2] once, giving {0, 1}, while the
        // second depository applies once whatever the viewer count.
        project->RedrawObject(nullptr);
        project->RunImagePasses(nullptr);
        EXPECT_EQ(depository->applied, (std::vector<int>{0, 1}));
        EXPECT_EQ(depositories[1]->applied, (std::vector<int>{0}));
        project->EndSceneEdit(0);
        ASSERT_TRUE(WaitForImages(*project));
    }
    // Outside a pass every request applies.
    depository->applied.clear();
    // Called with no pass number, nothing is held back: two calls for ds[0] apply record 0 twice.
    for (int i = 0; i < 2; ++i) project->ApplyDrawingRecords(ds[0]);
    EXPECT_EQ(depository->applied, (std::vector<int>{0, 0}));
}

TEST_F(Project3D, ADepositoryAddedOrGoneBetweenTheViewersOfAPassIsSeenByTheNext)
{
    const auto addConstruction = [&] {
        TKCreateObjectRequest create{project->Objects(), TestConstruction::StaticClass(), nullptr};
        EXPECT_EQ(project->Operation(kopCreateObject, reinterpret_cast<std::intptr_t>(&create)), 0);
        return create.Object;
    };
    TObject* first = addConstruction();
    TObject* second = addConstruction();
    auto* ds = Add<TestDrawSystem>();
    auto* other = Add<TestDrawSystem>();
    ASSERT_TRUE(WaitForImages(*project));
    // The job stays off: the viewers of one pass are driven here. No pass of the job takes
    // a number this high.
    project->BeginSceneEdit(0);
    // kPass is 2^64 - 8, handed by hand to every call of this one pass.
    constexpr std::uint64_t kPass = ~std::uint64_t(0) - 7;
    auto* kept = static_cast<TestDepository*>(project->GetDepository(second));
    ASSERT_NE(kept, nullptr);
    // One with a viewer of its own, applied for each viewer: record 1 there, 0 elsewhere.
    kept->SetRecordCount(2);
    // ds gets its own entry pointing at record 1; other falls back to record 0.
    kept->SetDrawingRecord(kept->AddDrawing(ds), 0, 1);
    kept->applied.clear();
    // First viewer of the pass: kept applies record 1.
    project->ApplyDrawingRecords(ds, kPass);
    // Gone between viewers: never asked again (the address sanitizer sees a stale one).
    first->Free();
    // Added between viewers: applied for the next.
    auto* added = static_cast<TestDepository*>(project->GetDepository(addConstruction()));
    ASSERT_NE(added, nullptr);
    added->applied.clear();
    // Traced: the three calls ask kept for records 1 (ds), 0 (other) and 1 (ds again), each a
    // change from the call before, and all three apply; added, with no record per viewer, applies
    // -1 once over the two calls after it came.
    project->ApplyDrawingRecords(other, kPass);
    project->ApplyDrawingRecords(ds, kPass);
    EXPECT_EQ(added->applied, (std::vector<int>{-1}));  // no record of its own: once in the pass
    EXPECT_EQ(kept->applied, (std::vector<int>{1, 0, 1}));
    // Ends the edit held since the start, letting the job run again.
    project->EndSceneEdit(0);
    ASSERT_TRUE(WaitForImages(*project));
}

TEST_F(Project3D, AChangeMarksTheViewersThatShowIt)
{
    auto* c1 = Add<TestCamera>();
    auto* c2 = Add<TestCamera>();
    auto* surface = Add<TestConstruction>();
    TestDrawSystem* ds[4];
    for (auto*& d : ds) d = Add<TestDrawSystem>();
    // Two viewers share c1 and one has c2.
    project->SetViewerCamera(ds[0], c1);
    project->SetViewerCamera(ds[1], c1);
    project->SetViewerCamera(ds[2], c2);
    // ds[3] has no camera.
    ASSERT_TRUE(WaitForImages(*project));

    // Watches only the viewer without a camera.
    EventLog drawn3;
    ds[3]->Events().Add(drawn3.Handler());
    project->BeginSceneEdit(0);  // holds the job off while the marks are looked at
    // A change passes its own address; only viewers whose camera is c1 are marked, and no full
    // redraw is asked for.
    c1->ObjectChanged(reinterpret_cast<std::intptr_t>(c1));
    EXPECT_TRUE(project->ViewerOutOfDate(0));
    EXPECT_TRUE(project->ViewerOutOfDate(1));  // every viewer of the camera
    EXPECT_FALSE(project->ViewerOutOfDate(2));
    EXPECT_FALSE(project->RedrawAllPending());
    // Cleared so only draws caused by the surface's change are counted.
    surface->draws.clear();
    // A change to a scene object asks for a redraw of all viewers instead of marking single ones.
    surface->ObjectChanged(reinterpret_cast<std::intptr_t>(surface));
    EXPECT_TRUE(project->RedrawAllPending());
    project->EndSceneEdit(0);
    ASSERT_TRUE(WaitForImages(*project));

    // Every viewer with a camera drew the scene, in table order; the one without was cleared
    // (a pass with nothing drawn) and its mark taken all the same.
    const std::vector<std::string> expected = {"Make Image : " + ds[0]->Name() + ".1+",
                                               "Make Image : " + ds[1]->Name() + ".1+",
                                               "Make Image : " + ds[2]->Name() + ".1+"};
    // Three draws, one per viewer with a camera; ds[3] draws nothing yet still starts one drawing.
    EXPECT_EQ(surface->draws, expected);
    EXPECT_EQ(drawn3.Params(kevDrawingStarted).size(), 1u);
    // After the job no viewer is left out of date and the redraw-all mark is gone.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(project->ViewerOutOfDate(i));
    EXPECT_FALSE(project->RedrawAllPending());
    ds[3]->Events().Remove(drawn3.Handler());
}

TEST_F(Project3D, NestedSceneEditsAnnounceOnceAndRestartTheJobAtTheLast)
{
    auto* camera = Add<TestCamera>();
    auto* surface = Add<TestConstruction>();
    auto* ds = Add<TestDrawSystem>();
    project->SetViewerCamera(ds, camera);
    ASSERT_TRUE(WaitForImages(*project));
    surface->draws.clear();

    EventLog log;
    project->Events().Add(log.Handler());
    // Two nested begins with parameters 7 and 8; only the outer one is announced, with 7.
    project->BeginSceneEdit(7);
    project->BeginSceneEdit(8);
    // A change inside the edit is held: nothing draws, but an image is marked pending.
    surface->ObjectChanged(0);
    // Inner end: the count goes from 2 to 1 and nothing is announced.
    project->EndSceneEdit(8);
    EXPECT_EQ(project->SceneEditCount(), 1);
    EXPECT_TRUE(surface->draws.empty());  // nothing runs inside the edit
    EXPECT_TRUE(project->ImagePending());
    // Outer end: the count reaches 0, the finish is announced with 9 and the job restarts, drawing
    // once.
    project->EndSceneEdit(9);
    project->EndSceneEdit(10);  // a surplus end does nothing
    ASSERT_TRUE(WaitForImages(*project));
    project->Events().Remove(log.Handler());

    EXPECT_EQ(log.Params(kevSceneEditStarted), std::vector<std::intptr_t>{7});
    EXPECT_EQ(log.Params(kevSceneEditFinished), std::vector<std::intptr_t>{9});
    EXPECT_EQ(project->SceneEditCount(), 0);
    EXPECT_EQ(surface->draws.size(), 1u);
}

TEST_F(Project3D, ASceneEditWaitsForTheRunningImageOnlyWhereTheStateAsks)
{
    struct Case {
        const char* what;
        // Bit 1 goes to SetNoWait(true, ...) and bit 2 to SetNoWait(false, ...); the second case's
        // 2 is the project default.
        std::uint32_t noWait;
        std::uint8_t interactive;
        bool finishes;
    };
    // Traced: the first case is interactive with bit 1 clear, so BeginSceneEdit waits and 20 steps
    // finish; the second is still with bit 2 set and the third interactive with bit 1 set, so both
    // stop a 100000-step pass.
    const Case cases[] = {
        {"interactive, waiting: the short pass ends", 0, 1, true},
        {"still, the defaults: stopped at once", 2, 0, false},
        {"interactive, no wait: stopped at once", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A project per case, since each sets its own wait state.
        auto fresh = NewProject();
        auto* cam = TestCamera::New(nullptr);
        fresh->AddObject(nullptr, cam);
        auto* slow = SlowConstruction::New(nullptr);
        // Long enough that a stop lands inside it, short beside the 200 ms wait.
        slow->steps = c.finishes ? 20 : 100000;
        fresh->AddObject(nullptr, slow);
        auto* ds = TestDrawSystem::New(nullptr);
        fresh->AddObject(nullptr, ds);
        fresh->SetNoWait(true, (c.noWait & 1) != 0);
        fresh->SetNoWait(false, (c.noWait & 2) != 0);
        fresh->SetInteractive(c.interactive);
        fresh->SetViewerCamera(ds, cam);
        // The job is started by the camera binding; the edit must begin while the slow object is
        // drawing.
        ASSERT_TRUE(WaitUntil([&] { return slow->started.load() > 0; }));
        fresh->BeginSceneEdit(0);
        EXPECT_EQ(slow->finished.load(), c.finishes ? 1 : 0);
        EXPECT_EQ(slow->stopped.load(), c.finishes ? 0 : 1);
        // Whether waited out or stopped, the job is no longer running once BeginSceneEdit returns.
        EXPECT_NE(fresh->ImageThread()->State(), ktsRunning);
        // The redraw after the edit is then quick.
        slow->steps = 1;
        fresh->EndSceneEdit(0);
        // A stopped viewer is drawn again by the next job.
        ASSERT_TRUE(WaitForImages(*fresh));
        // In the stopped cases this count comes from the redraw; in the waiting case it stays at
        // 1, so the viewer that completed is not drawn again.
        EXPECT_EQ(slow->finished.load(), 1);
    }
}

TEST_F(Project3D, AStoppedJobIsReportedAndItsViewersStayOutOfDate)
{
    auto* camera = Add<TestCamera>();
    auto* slow = Add<SlowConstruction>();
    slow->steps = 100000;
    auto* ds = Add<TestDrawSystem>();
    EventLog log;
    project->Events().Add(log.Handler());
    project->SetViewerCamera(ds, camera);
    ASSERT_TRUE(WaitUntil([&] { return slow->started.load() > 0; }));
    log.Clear();  // an earlier job that the camera's binding cut short reported already
    project->BeginSceneEdit(0);
    // The stop is reported as kevImageFailed with parameter 1, and the viewer keeps both its
    // out-of-date mark and the pending image.
    EXPECT_EQ(log.Params(kevImageFailed), std::vector<std::intptr_t>{1});
    EXPECT_TRUE(project->ImagePending());
    EXPECT_TRUE(project->ViewerOutOfDate(0));
    slow->steps = 1;
    project->EndSceneEdit(0);
    ASSERT_TRUE(WaitForImages(*project));
    // The next job clears the mark.
    EXPECT_FALSE(project->ViewerOutOfDate(0));
    project->Events().Remove(log.Handler());
}

TEST_F(Project3D, ADrawingSystemsSetupStopsTheJobFirst)
{
    auto* camera = Add<TestCamera>();
    auto* slow = Add<SlowConstruction>();
    slow->steps = 100000;
    // The real drawing system, not the test one, so its own SetImageSize runs.
    auto* ds = Add<TKDrawingSystem3D>();
    EventLog log;
    project->Events().Add(log.Handler());
    project->SetViewerCamera(ds, camera);
    ASSERT_TRUE(WaitUntil([&] { return slow->started.load() > 0; }));
    log.Clear();
    slow->steps = 1;           // the picture redrawn after the resize is quick
    ds->SetImageSize(64, 32);  // canvas and bitmap change size: the pass must be gone
    EXPECT_EQ(slow->stopped.load(), 1);
    // The resize wraps itself in exactly one scene edit: one start and one finish are announced.
    EXPECT_EQ(log.Params(kevSceneEditStarted).size(), 1u);
    EXPECT_EQ(log.Params(kevSceneEditFinished).size(), 1u);
    ASSERT_TRUE(WaitForImages(*project));
    project->Events().Remove(log.Handler());
    // The new size holds after the redraw.
    EXPECT_EQ(ds->ImageWidth(), 64);
}

TEST_F(Project3D, DestroyingAProjectWhileItRendersIsClean)
{
    auto fresh = NewProject();
    auto* camera = TestCamera::New(nullptr);
    fresh->AddObject(nullptr, camera);
    auto* slow = SlowConstruction::New(nullptr);
    // Long enough that the project is freed while the slow object still draws.
    slow->steps = 100000;
    fresh->AddObject(nullptr, slow);
    auto* ds = TestDrawSystem::New(nullptr);
    fresh->AddObject(nullptr, ds);
    fresh->SetViewerCamera(ds, camera);
    ASSERT_TRUE(WaitUntil([&] { return slow->started.load() > 0; }));
    fresh.reset();  // the sanitizers tell of anything drawn after it went
}

TEST_F(Project3D, ViewersFollowTheirDrawingSystemsAndCameras)
{
    auto* camera = Add<TestCamera>();
    auto* outsider = TestCamera::New(nullptr);  // not in "Cameras"
    auto* ds1 = Add<TestDrawSystem>();
    auto* ds2 = Add<TestDrawSystem>();
    EventLog log;
    project->Events().Add(log.Handler());
    // A camera outside the project's Cameras list is not bound: the viewer stays without one.
    project->SetViewerCamera(ds1, outsider);
    EXPECT_EQ(project->GetViewerCamera(ds1), nullptr);
    project->SetViewerCamera(ds1, camera);
    project->SetViewerCamera(ds2, camera);
    EXPECT_EQ(project->GetViewerCamera(ds2), camera);

    camera->Free();  // its viewers show nothing from now on
    EXPECT_EQ(project->GetViewerCamera(ds1), nullptr);
    EXPECT_EQ(project->GetViewerCamera(ds2), nullptr);
    ds1->Free();  // a drawing system that goes takes its viewer along
    EXPECT_EQ(project->ViewerCount(), 1);
    EXPECT_EQ(project->GetDrawingSystem(0), ds2);
    project->DeleteViewer(5);  // out of range: nothing
    project->DeleteViewer(0);
    EXPECT_EQ(project->ViewerCount(), 0);
    // Two list changes are logged from the handler's adding on.
    EXPECT_EQ(log.Params(kevListChanged).size(), 2u);
    project->Events().Remove(log.Handler());
    // Never added to the project, so the test frees it itself.
    outsider->Free();
    ASSERT_TRUE(WaitForImages(*project));
}

TEST_F(Project3D, TheProjectTreeShowsViewersSceneAndCustomObjects)
{
    auto* ds = Add<TestDrawSystem>();
    auto* light = Add<TestLight>();
    // A CountingList, which the project puts in Custom Objects.
    Add<CountingList>();
    project->SetName("Site");
    TOwned<TKDataBranch> branch(TKDataBranch::New(nullptr));
    TKObjectRequest request;
    request.Object = project.get();
    // korFillBranch asks the project's class to fill the branch passed in Argument with the
    // project's tree.
    request.Kind = korFillBranch;
    // Cast to TObject* first so the integer carries the base-class address.
    request.Argument = reinterpret_cast<std::intptr_t>(static_cast<TObject*>(branch.get()));
    ASSERT_EQ(SendObjectRequest(project->ClassType(), request), 0);

    EXPECT_EQ(branch->Name(), "Site");
    EXPECT_EQ(branch->Flag(), 1);
    // Three children: Viewers, Scene and Custom Objects; Scene holds Objects, Lights and Cameras
    // in that order.
    ASSERT_EQ(branch->Count(), 3);
    TKDataBranch* viewers = branch->DataChild(0);
    TKDataBranch* scene = branch->DataChild(1);
    EXPECT_EQ(viewers->Name(), "Viewers");
    ASSERT_EQ(viewers->Count(), 1);
    EXPECT_EQ(viewers->DataChild(0)->Name(), ds->Name());
    EXPECT_EQ(scene->Name(), "Scene");
    ASSERT_EQ(scene->Count(), 3);
    EXPECT_EQ(scene->DataChild(0)->Name(), "Objects");
    EXPECT_EQ(scene->DataChild(1)->Name(), "Lights");
    EXPECT_EQ(scene->DataChild(1)->DataChild(0)->Name(), light->Name());
    EXPECT_EQ(scene->DataChild(2)->Name(), "Cameras");
    EXPECT_EQ(branch->DataChild(2)->Name(), "Custom Objects");
    EXPECT_EQ(branch->DataChild(2)->Count(), 1);
}

TEST_F(Project3D, ANegativeViewerCountIsAnInvalidValueAndLeavesBothTablesEmpty)
{
    auto* camera = Add<TestCamera>();
    Add<TestConstruction>();
    auto* ds = Add<TestDrawSystem>();
    project->SetViewerCamera(ds, camera);
    ASSERT_TRUE(WaitForImages(*project));
    // One construction, so one depository, before the stream is spoiled.
    ASSERT_EQ(project->DepositoryCount(), 1);
    MemoryStream stream;
    // The first four bytes of the written stream hold the viewer count, which the loop overwrites
    // in place.
    project->WriteObjects(&stream);
    // Both a negative count and one as large as 1073741824 are refused.
    for (const std::int32_t count : {-1, 1 << 30}) {
        SCOPED_TRACE(count);
        std::memcpy(stream.bytes.data(), &count, 4);
        stream.SetPosition(0);
        try {
            project->ReadObjects(&stream);
            ADD_FAILURE() << "read";
        } catch (const EStreamError& error) {
            // The message names the project, the action and the reason, as ObjectErrorText builds
            // them.
            EXPECT_EQ(error.Message(), ObjectErrorText(project.get(), "Can't load", "Invalid Value"));
        }
        // A refused read leaves both tables empty, not half-filled: even the depository the
        // project had before is gone.
        EXPECT_EQ(project->ViewerCount(), 0);
        EXPECT_EQ(project->DepositoryCount(), 0);
    }
}

TEST_F(Project3D, AnObjectOfAClassThisProgramDoesNotKnowIsLeftOutOfItsList)
{
    auto* known = Add<TestConstruction>();
    known->SetName("Known");
    // Goes into Objects between the two named objects, its class never registered.
    Add<UnlistedConstruction>();
    auto* last = Add<TestLight>();
    last->SetName("Lamp");
    tarvenix::test::TempDir dir;
    // Saved and loaded through a real file in a temporary folder.
    project->SaveToFile(dir.File("unknown.ktp"));
    auto loaded = NewProject();
    loaded->LoadFromFile(dir.File("unknown.ktp"));
    ASSERT_TRUE(WaitForImages(*loaded));
    // The unknown record is skipped whole: what follows it still loads.
    ASSERT_GE(loaded->Objects()->Count(), 1);
    EXPECT_EQ(loaded->Objects()->GetItem(0)->Name(), "Known");
    // The unknown record leaves a null slot at index 1 of Objects.
    EXPECT_EQ(loaded->Objects()->IndexOf(nullptr), 1);
    // The light written after it still loads, under its saved name.
    ASSERT_EQ(loaded->Lights()->Count(), 1);
    EXPECT_EQ(loaded->Lights()->GetItem(0)->Name(), "Lamp");
}

TEST_F(Project3D, TheSearchPathIsTheProjectFolderThenTheWorkFolder)
{
    std::vector<std::string> path;
    project->GetSearchPath(path);
    EXPECT_EQ(path, (std::vector<std::string>{"", ""}));  // no file, no work folder
    // The work folder is read from a per-user registry value named WorkDir.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Orvane\\Tarvenix2.0\\Settings\\General", 0,
                             nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string work = "/data/radar";
    // The size counts the terminating zero.
    RegSetValueEx(key, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(work.c_str()),
                  DWORD(work.size() + 1));
    project->GetSearchPath(path);
    // A trailing slash is added to the work folder; with no file, the project entry stays empty.
    EXPECT_EQ(path, (std::vector<std::string>{"", "/data/radar/"}));
    // A value that holds only its terminator gives an empty entry again.
    RegSetValueEx(key, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    project->GetSearchPath(path);
    EXPECT_EQ(path, (std::vector<std::string>{"", ""}));
    // Removed so later tests see no work folder.
    RegDeleteValue(key, "WorkDir");
    RegCloseKey(key);
}

TEST(ProjectRegistration, CaptionSubItemsAndGlyphsOfTheProjectAndTheLists)
{
    const TClass project = TKelvora3DProject::StaticClass();
    EXPECT_EQ(GetClassCaption(project), "Kelvora 3D Project");
    // kciSubItems gives the class's sub-item branch; its Viewers group lists one entry whose data
    // is the drawing system class.
    TKDataBranch* items = GetClassInfoBranch(project, kciSubItems, false);
    ASSERT_NE(items, nullptr);
    TKDataBranch* viewers = items->FindChildByName("Viewers", true);
    ASSERT_NE(viewers, nullptr);
    ASSERT_EQ(viewers->Count(), 1);
    EXPECT_EQ(viewers->DataChild(0)->Name(), "Standart Viewer 3D");
    EXPECT_EQ(viewers->DataChild(0)->Data().AsClass(), TKDrawingSystem3D::StaticClass());

    // The glyphs side by side, as the lists show them (clear background black).
    const TClass classes[] = {TKProject::StaticClass(),
                              project,
                              TKCustomChangeObjectList::StaticClass(),
                              TKCustomObject3DList::StaticClass(),
                              TKCustomConstruction3DList::StaticClass(),
                              TKCustomProjectionSystem3DList::StaticClass(),
                              TKCustomLightSystem3DList::StaticClass()};
    // One 64-pixel cell per class: 7 classes make a 448 by 64 strip.
    QImage strip(64 * int(std::size(classes)), 64, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (std::size_t k = 0; k < std::size(classes); ++k) {
        // Each class must have a 64-pixel glyph, with an index above 0.
        const std::int32_t id = GetClassGlyphIndex(64, classes[k]);
        ASSERT_GT(id, 0) << classes[k]->name;
        const QImage picture = kelvora::test::GlyphPicture64(id);
        ASSERT_FALSE(picture.isNull()) << classes[k]->name;
        // The bottom-left pixel is black: the clear background shows as black.
        EXPECT_EQ(picture.pixel(0, 63), qRgb(0, 0, 0)) << classes[k]->name;
        painter.drawImage(int(k) * 64, 0, picture);
    }
    painter.end();
    // Saved at double size, 896 by 128, for a person to look at.
    tarvenix::test::SaveTestOutput(strip.scaled(strip.width() * 2, 128), "kelvora-glyphs-project-and-lists");
}

TEST(ProjectHelpers, FloatToStrDotWritesNoBlanksOrTrailingZeros)
{
    // Whole values lose their point and zeros, and -1e-9 shows as 0 with no minus sign.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"}, {2.5, "2.5"}, {-1.25, "-1.25"}, {12.5, "12.5"}, {3, "3"}, {100, "100"}, {-1e-9, "0"},
    };
    for (const auto& [value, expected] : cases) {
        // Starts non-empty to show the text is replaced, not added to.
        std::string text = "old";
        FloatToStrDot(12, 6, text, value);
        EXPECT_EQ(text, expected) << value;
    }
}

TEST(ProjectHelpers, NumberTextsReadOnlyNumbers)
{
    int i = 0;
    double d = 0;
    EXPECT_TRUE(StrToIntDot("42", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(StrToFloatDot("-2.75", d));
    EXPECT_EQ(d, -2.75);
    // Integer reading refuses an empty text, a fraction, a letter and a comma decimal.
    for (const char* bad : {"", "4.2", "x", "2,5"}) EXPECT_FALSE(StrToIntDot(bad, i)) << bad;
    // Float reading takes only a dot as the decimal sign and refuses a second dot.
    for (const char* bad : {"", "2,5", "1.2.3", "abc"}) EXPECT_FALSE(StrToFloatDot(bad, d)) << bad;
}

TEST(ProjectHelpers, RelocateFileNameMovesOnlyNamesUnderTheSavedFolder)
{
    tarvenix::test::TempDir dir;
    // The folder the file lives in now, with a trailing slash; a moved name is built on it.
    const std::string current = dir.Path().string() + "/";
    // Only layer.rdp exists here, so a name is moved only when its file is found in the current
    // folder.
    tarvenix::test::WriteWholeFile(dir.File("layer.rdp"), "x");
    struct Case {
        const char* saved;
        const char* name;
        bool moved;
    };
    // Traced: "/old/place/layer.rdp" under "/old/place/" becomes the current folder plus
    // "layer.rdp"; a saved folder written in other case matches too.
    const Case cases[] = {
        {"/old/place/", "/old/place/layer.rdp", true},
        {"/OLD/Place/", "/old/place/layer.rdp", true},             // letters without case
        {"", "/old/place/layer.rdp", false},                       // no saved folder
        {"/old/place/layer.rdp/", "/old/place/layer.rdp", false},  // longer than the name
        {"/elsewhere/", "/old/place/layer.rdp", false},
        {"/old/place/", "/old/place/missing.rdp", false},  // nothing there now
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(RelocateFileName(current, c.saved, name), c.moved) << c.saved;
        // A moved name is the current folder plus the file's own name; an unmoved one is left as
        // it was.
        EXPECT_EQ(name, c.moved ? current + std::filesystem::path(c.name).filename().string() : c.name);
    }
}

}  // namespace

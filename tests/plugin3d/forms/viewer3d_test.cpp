// The 3D viewer window, its setup form and the camera picker: the window a drawing system
// gets, its place in the drawing system's record, resizing, saving the picture, the popup
// entries, and the setup form's pages.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/forms/comctrls.h"
#include "platform/forms/extctrls.h"
#include "platform/forms/graphics.h"
#include "platform/forms/grids.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"
#include "platform/window/modal.h"
#include "plugin3d/forms/k_flat_caption.h"
#include "plugin3d/forms/k_tree_mirror.h"
#include "plugin3d/forms/k_viewer3d.h"
#include "plugin3d/forms/k_viewer3d_setup.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "plugin3d/model/render/canvas3d.h"
#include "plugin3d/model/render/memory_bitmap.h"
#include "plugin3d/model/scene/k_drawing_system3d.h"
#include "plugin3d/model/scene/k_eye_system3d.h"
#include "plugin3d/model/scene/k_project3d.h"
#include "tests/plugin3d/model/core/core_test_support.h"
#include "tests/support/modal_responder.h"
#include "tests/support/ui_helpers.h"

using kelvora::test::MemoryStream;
using tarvenix::test::GrabWholeWindow;
using tarvenix::test::GrabWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::Responder;
using tarvenix::test::SaveTestOutput;

namespace {

namespace fs = std::filesystem;

/// A memory stream that belongs to a project, as the project file's streams do.
class ProjectMemoryStream : public MemoryStream {
public:
    // Keeps the project pointer without owning it. Each test declares its project before its
    // streams, so the project outlives every stream that points to it.
    explicit ProjectMemoryStream(TKObject* project) : m_project(project) {}
    // Hands the stored project to whatever reads the stream. After a load, the test expects a
    // shown viewer to be listed in this project's ReopenedWindows.
    TKObject* GetProject() override { return m_project; }

private:
    TKObject* m_project;
};

// Returns an owned drawing system with the given name. The default "Front" is the caption the
// first viewer test expects.
TOwned<TKDrawingSystem3D> NewSystem(const std::string& name = "Front")
{
    TOwned<TKDrawingSystem3D> system(TKDrawingSystem3D::New());
    system->SetName(name);
    return system;
}

// Makes an empty directory under the temp directory, named by process id and test name. remove_all
// runs first so files left by an earlier run cannot satisfy a later fs::exists check. The tests
// that call this remove the directory when they end.
fs::path TempDir(const std::string& name)
{
    const fs::path dir =
        fs::temp_directory_path() / ("kelvora-viewer-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// --- the viewer
// -------------------------------------------------------------------------------------------

TEST(Viewer3D, EveryDrawingSystemGetsAHiddenViewerFittedToItsPicture)
{
    auto system = NewSystem();
    // ViewerOf gives every drawing system a viewer, and that viewer starts hidden.
    TKViewer3D* viewer = ViewerOf(system.get());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->DrawingSystem(), system.get());
    EXPECT_FALSE(viewer->IsWindowVisible());
    // The captions and the fit to the picture are checked only after pending events have been
    // pumped.
    PumpEvents();
    EXPECT_EQ(viewer->KFlatCaption1->Caption(), "Front");
    EXPECT_EQ(viewer->Setup()->KFlatCaption1->Caption(), "Front : Setup");
    // The client is as wide as the picture and 24 pixels taller than it. The picture itself starts
    // 24 rows down, as the pixel grabs in later tests show.
    const CRect client = viewer->ClientRect();
    EXPECT_EQ(client.Width(), system->ImageWidth());
    EXPECT_EQ(client.Height(), system->ImageHeight() + 24);

    system->SetName("Renamed");
    PumpEvents();
    EXPECT_EQ(viewer->KFlatCaption1->Caption(), "Renamed");

    // The count of posted events is taken here so the test can show that attaching the same system
    // again posts nothing.
    const int posted = viewer->PostedEvents();
    viewer->SetDrawingSystem(system.get());  // attached already: nothing posted
    EXPECT_EQ(viewer->PostedEvents(), posted);
}

TEST(Viewer3D, AUsersResizeSizesThePictureAndItsEchoLeavesTheWindowAlone)
{
    auto system = NewSystem();
    TKViewer3D* viewer = ViewerOf(system.get());
    // Shown and pumped first, so the window has real bounds before the drag is imitated.
    viewer->Show();
    PumpEvents();
    const CRect before = viewer->BoundsRect();
    // The picture takes the new client size, less 24 rows. The window must keep the dragged size,
    // so the system's own size change does not resize it a second time.
    viewer->SetBounds(before.left, before.top, before.Width() + 60, before.Height() + 40);  // the user's drag
    PumpEvents();
    const CRect client = viewer->ClientRect();
    EXPECT_EQ(system->ImageWidth(), client.Width());
    EXPECT_EQ(system->ImageHeight(), client.Height() - 24);
    EXPECT_EQ(viewer->BoundsRect().Width(), before.Width() + 60);
    EXPECT_EQ(viewer->BoundsRect().Height(), before.Height() + 40);

    // A size set on the system moves the window. For example, 100 x 80 gives a client of 100 x (80
    // + 24) = 104.
    system->SetImageSize(100, 80);  // the setup form's size: the window follows
    PumpEvents();
    EXPECT_EQ(viewer->ClientRect().Width(), 100);
    EXPECT_EQ(viewer->ClientRect().Height(), 104);
}

// The picture covers its own rectangle; the rest of the client, where a window larger than
// its picture shows nothing of it, has the form's colour, never what was there before.
TEST(Viewer3D, ThePictureFillsItsRectangleAndTheFormsColourTheRest)
{
    auto system = NewSystem();
    // Colour type 6 with a pure red background makes every picture pixel red, so any pixel that is
    // not red lies outside the picture.
    system->SetColorType(6);
    system->SetBackground({1.0, 0.0, 0.0});
    system->SetImageSize(60, 40);
    TKViewer3D* viewer = ViewerOf(system.get());
    PumpEvents();
    // Sized while hidden, the window keeps the picture's size and is larger than it.
    viewer->SetBounds(0, 0, viewer->BoundsRect().Width() + 30, viewer->BoundsRect().Height() + 20);
    viewer->Show();
    PumpEvents();
    ASSERT_EQ(system->ImageWidth(), 60);
    ASSERT_EQ(system->ImageHeight(), 40);
    const QImage shown = GrabWindow(*viewer);
    const COLORREF face = ColorToRGB(viewer->Color());
    const QRgb form = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    // Asserted first so that every pixel read below falls inside the grabbed image.
    ASSERT_GE(shown.width(), 60 + 30);
    ASSERT_GE(shown.height(), 24 + 40 + 20);
    // (0,24) and (59,63) are the picture's first and last pixels. (60,24) lies just right of it
    // and (0,64) just below it; both must have the form's colour.
    EXPECT_EQ(shown.pixel(0, 24), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(59, 24 + 39), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(60, 24), form);
    EXPECT_EQ(shown.pixel(0, 24 + 40), form);
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), form);

    system->SetColorType(0);  // no pixels at all: the whole client is the form's
    PumpEvents();
    // Invalidate and UpdateWindow force a repaint, so the grab shows the new colour type and not
    // the last painted frame.
    viewer->Invalidate();
    viewer->UpdateWindow();
    EXPECT_EQ(GrabWindow(*viewer).pixel(10, 24 + 10), form);
}

TEST(Viewer3D, ThePlacementGoesRoundTheDrawingSystemsRecord)
{
    struct Case {
        const char* name;
        bool visible;
        TWindowState state;
    };
    // Shown cases cover three window states, and one case stays hidden. Every case uses the same
    // bounds, so the loaded normal rectangle can be compared directly.
    const Case cases[] = {{"maximised", true, wsMaximized},
                          {"minimised", true, wsMinimized},
                          {"visible", true, wsNormal},
                          {"hidden", false, wsNormal}};
    // One project serves every case. Each visible case is then checked as an increase in
    // ReopenedWindows, not as an absolute count.
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto saved = NewSystem();
        TKViewer3D* viewer = ViewerOf(saved.get());
        PumpEvents();  // fitted to the picture first
        // Left 60 and width 200 give right 260; top 70 and height 180 give bottom 250. This is the
        // normal rectangle expected after the load.
        viewer->SetBounds(60, 70, 200, 180);
        if (c.visible) {
            viewer->Show();
            viewer->SetWindowState(c.state);
        }
        PumpEvents();
        ProjectMemoryStream stream(project.get());
        // The record is 40 bytes: four int32 for the rectangle, a uint32, an int32, and four more
        // int32, as the limits test below writes by hand.
        EXPECT_EQ(viewer->SaveToStream(&stream), 40);
        EXPECT_EQ(stream.bytes.size(), 40u);

        auto loaded = NewSystem("Other");
        TKViewer3D* other = ViewerOf(loaded.get());
        // The stream is rewound so the other viewer reads the same 40 bytes back.
        stream.SetPosition(0);
        const std::size_t reopenedBefore = project->ReopenedWindows().size();
        // The record is loaded onto a different system's viewer. Its caption stays "Other", so the
        // record does not carry the system's name.
        EXPECT_EQ(other->LoadFromStream(&stream), 40);
        EXPECT_FALSE(other->IsWindowVisible());  // the project shows it once the load is done
        EXPECT_EQ(other->WindowState(), c.state);
        WINDOWPLACEMENT placement{};
        placement.length = 44;
        other->GetWindowPlacement(&placement);
        // rcNormalPosition is compared because a maximised or minimised window's actual rectangle
        // differs from its normal one.
        EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(60, 70, 260, 250));
        EXPECT_EQ(project->ReopenedWindows().size(), reopenedBefore + (c.visible ? 1 : 0));
        EXPECT_EQ(other->KFlatCaption1->Caption(), "Other");
    }
    auto system = NewSystem();
    // With no stream, a save still reports 24 and a load reports -1. The test pins both values.
    EXPECT_EQ(ViewerOf(system.get())->SaveToStream(nullptr), 24);
    EXPECT_EQ(ViewerOf(system.get())->LoadFromStream(nullptr), -1);
}

// Places a damaged file may hold, at the 32-bit limits: the window lands on the screen, never
// larger than it, and no sum overflows (the sanitizer would stop the test).
TEST(Viewer3D, AStoredPlaceAtThe32BitLimitsPutsTheWindowOnTheScreen)
{
    // The rectangles tested are the full range, the full range inverted, a rectangle near the
    // right limit, and a rectangle near the top limit that starts far left. Any coordinate sum on
    // these rectangles would overflow 32 bits if done without care.
    const std::int32_t rects[][4] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                     {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
                                     {INT32_MAX - 10, 0, INT32_MAX, 60000},
                                     {-60000, INT32_MIN, 0, INT32_MIN + 100}};
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    for (const auto& rect : rects) {
        // The first coordinate is enough to tell the four cases apart in a failure message.
        SCOPED_TRACE(rect[0]);
        auto system = NewSystem();
        TKViewer3D* viewer = ViewerOf(system.get());
        ProjectMemoryStream stream(project.get());
        // Writes the same layout that SaveToStream produces: 16 bytes of rectangle, the two 4-byte
        // words, then 16 bytes for the setup form, 40 in all, which is what the load must report
        // consuming.
        for (std::int32_t v : rect) WriteValue(&stream, v);
        WriteValue(&stream, std::uint32_t(4));  // hidden, normal
        WriteValue(&stream, std::int32_t(0));
        for (std::int32_t v : {0, 0, 0, 0}) WriteValue(&stream, v);  // the setup form's block
        stream.SetPosition(0);
        EXPECT_EQ(viewer->LoadFromStream(&stream), 40);
        CRect placed;
        viewer->GetWindowRect(placed);
        EXPECT_GE(placed.left, 0);
        EXPECT_GE(placed.top, 0);
        EXPECT_LE(placed.right, Screen->Width());
        EXPECT_LE(placed.bottom, Screen->Height());
    }
}

// Reads the whole file as raw bytes, so two saved files can be compared byte for byte.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Does a linear search by name over indices up to ViewerCount and returns the first match, or
// nullptr when no name matches.
TKCustomDrawSystem3D* SystemNamed(TKelvora3DProject& project, const std::string& name)
{
    for (int i = 0; i < project.ViewerCount(); ++i)
        if (project.GetDrawingSystem(i)->Name() == name) return project.GetDrawingSystem(i);
    return nullptr;
}

// A load makes no viewer window; opened afterwards, each viewer shows what it showed when the
// project was saved: its camera's picture under the project's lights, at its size and place.
TEST(Viewer3D, ALoadedProjectsViewersAreMadeWhenOpenedAndShowWhatTheyShowedWhenSaved)
{
    const fs::path dir = TempDir("reopened");
    const fs::path file = dir / "scene.ktp", again = dir / "again.ktp";
    // Records what each viewer showed before saving: its normal rectangle, the picture region, its
    // camera's name and the image size.
    struct Seen {
        std::string name;
        CRect placed;
        QImage picture;
        std::string camera;
        int width = 0, height = 0;
    };
    // Only the names are set here. "Sample relief" must be a drawing system in the installed
    // template, and "Small" is added below.
    std::vector<Seen> seen = {{"Sample relief", {}, {}}, {"Small", {}, {}}};
    {
        // The installed template (its viewer saved shown) and a second, smaller viewer on its
        // camera, both hidden when saved.
        TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
        project->LoadFromFile(TARVENIX_TEMPLATE_PATH);
        PumpEvents();
        // The new system, its camera binding, the redraw and the image passes all happen between
        // BeginSceneEdit and EndSceneEdit.
        project->BeginSceneEdit(0);
        // Created raw and handed to the project by AddObject; no TOwned wrapper holds it in this
        // test.
        auto* small = TKDrawingSystem3D::New(nullptr);
        small->SetName("Small");
        small->SetColorType(5);
        small->SetImageSize(200, 150);
        // The canvas channels are switched inside a BeginSetup/EndSetup bracket on the system.
        small->BeginSetup(0);
        small->Canvas()->SetChannelEnabled(2, true);
        small->Canvas()->SetChannelEnabled(3, true);
        small->EndSetup(0);
        project->AddObject(nullptr, small);
        // The small viewer shares the camera of the project's first drawing system.
        project->SetViewerCamera(small, project->GetViewerCamera(project->GetDrawingSystem(0)));
        project->RedrawObject(nullptr);
        project->RunImagePasses(nullptr);
        project->EndSceneEdit(0);
        // The windows are placed at left 30 and left 130, so each viewer gets its own normal
        // rectangle to restore.
        int left = 30;
        for (Seen& s : seen) {
            auto* ds = ObjectAs<TKDrawingSystem3D>(SystemNamed(*project, s.name));
            ASSERT_NE(ds, nullptr);
            TKViewer3D* viewer = ViewerOf(ds);
            PumpEvents();
            viewer->SetBounds(left, 40, viewer->Width(), viewer->Height());
            left += 100;
            viewer->Show();
            PumpEvents();
            s.width = ds->ImageWidth();
            s.height = ds->ImageHeight();
            s.camera = project->GetViewerCamera(ds)->Name();
            // Copies only the picture: it starts 24 rows down and is exactly the image size.
            s.picture = GrabWindow(*viewer).copy(0, 24, s.width, s.height);
            WINDOWPLACEMENT placement{};
            placement.length = 44;
            viewer->GetWindowPlacement(&placement);
            s.placed = placement.rcNormalPosition;
            // Hidden again before the save, so the file records both viewers as hidden.
            viewer->Hide();
        }
        project->SaveToFile(file.string());
    }
    ASSERT_EQ(seen[1].width, 200);
    // The centre pixel must differ from the corner. A flat fill would otherwise make the later
    // picture comparison prove nothing.
    ASSERT_NE(seen[0].picture.pixel(seen[0].width / 2, seen[0].height / 2), seen[0].picture.pixel(0, 0))
        << "the relief in the picture";

    TOwned<TKelvora3DProject> loaded(TKelvora3DProject::New());
    loaded->LoadFromFile(file.string());
    PumpEvents();
    for (const Seen& s : seen) {
        auto* ds = ObjectAs<TKDrawingSystem3D>(SystemNamed(*loaded, s.name));
        ASSERT_NE(ds, nullptr) << s.name;
        // MadeViewerOf only reports a window that has already been made, so this check creates
        // none itself, unlike ViewerOf.
        EXPECT_EQ(MadeViewerOf(ds), nullptr) << s.name << ": no window before it is opened";
    }
    // Saved before any viewer is opened, the project's file is the one it was loaded from.
    loaded->SaveToFile(again.string());
    EXPECT_EQ(FileBytes(again), FileBytes(file));

    // The reloaded pictures depend on the project's two lights, so their count is checked before
    // the pictures are compared.
    ASSERT_EQ(loaded->Lights()->Count(), 2);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.name);
        auto* ds = ObjectAs<TKDrawingSystem3D>(SystemNamed(*loaded, s.name));
        TKObjectRequest open;
        open.Project = loaded.get();
        open.Object = ds;
        open.Kind = korOpen;
        // Opening goes through the class's request handler, which returns 0 here and makes and
        // shows the viewer.
        EXPECT_EQ(SendObjectRequest(ds->ClassType(), open), 0);
        PumpEvents();
        TKViewer3D* viewer = MadeViewerOf(ds);
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->IsWindowVisible());
        ASSERT_NE(loaded->GetViewerCamera(ds), nullptr);
        EXPECT_EQ(loaded->GetViewerCamera(ds)->Name(), s.camera);
        EXPECT_EQ(ds->ImageWidth(), s.width);
        EXPECT_EQ(ds->ImageHeight(), s.height);
        EXPECT_EQ(viewer->ClientRect().Width(), s.width);
        EXPECT_EQ(viewer->ClientRect().Height(), s.height + 24);
        WINDOWPLACEMENT placement{};
        placement.length = 44;
        viewer->GetWindowPlacement(&placement);
        // The restored normal rectangle must equal the one recorded before the save.
        EXPECT_EQ(CRect(placement.rcNormalPosition), s.placed);
        const QImage shown = GrabWindow(*viewer);
        SaveTestOutput(shown, "kelvora-viewer-reopened-" + std::to_string(s.width));
        // Only the picture region is compared. The name passed along labels the output written
        // when the images differ.
        EXPECT_TRUE(
            tarvenix::test::ImagesEqual(shown.copy(0, 24, s.width, s.height), s.picture,
                                        "kelvora-viewer-reopened-differs-" + std::to_string(s.width)));
    }
    // The project is destroyed before the directory holding its files is removed.
    loaded.reset();
    fs::remove_all(dir);
}

TEST(Viewer3D, TheRecordOfADrawingSystemWithAViewerIsFortyBytesLonger)
{
    // A system made with NewWithScene(nullptr) is compared against one from NewSystem. The byte
    // difference is the 40-byte block plus the difference in name lengths.
    TOwned<TKDrawingSystem3D> bare(TKDrawingSystem3D::NewWithScene(nullptr));
    auto viewed = NewSystem();
    MemoryStream a, b;
    const int without = bare->SaveToStream(&a);
    const int with = viewed->SaveToStream(&b);
    EXPECT_EQ(with - without, 40 + static_cast<int>(viewed->Name().size() - bare->Name().size()));
    // Never shown, the viewer is saved as a hidden window of no place, without its window.
    EXPECT_EQ(MadeViewerOf(viewed.get()), nullptr);
    // The saved bytes must contain the exact unplaced block that UnplacedBlock returns.
    const TKViewer3D::TPlacementBlock unplaced = TKViewer3D::UnplacedBlock();
    EXPECT_NE(std::search(b.bytes.begin(), b.bytes.end(), unplaced.begin(), unplaced.end()), b.bytes.end());
}

TEST(Viewer3D, SavesThePictureAsABitmapButNotInsideASetupBracket)
{
    const fs::path dir = TempDir("bitmap");
    auto system = NewSystem();
    // A non-zero colour type, so there is a picture to write.
    system->SetColorType(4);
    TKViewer3D* viewer = ViewerOf(system.get());
    struct Case {
        const char* chosen;
        const char* written;
    };
    // A chosen name without an extension is written as ".bmp", and a name that ends in ".png" is
    // kept as it is.
    for (const Case& c : {Case{"plain", "plain.bmp"}, Case{"other.png", "other.png"}}) {
        // The responder answers the file dialog that Save1's click opens with this path.
        Responder().AnswerFile({CString((dir / c.chosen).string().c_str())});
        viewer->Save1->Click();
        EXPECT_TRUE(fs::exists(dir / c.written)) << c.written;
    }
    system->BeginSetup(0);
    // Inside a setup bracket, SaveBitmap reports failure and writes no file, which the check after
    // EndSetup confirms.
    EXPECT_FALSE(viewer->SaveBitmap((dir / "during.bmp").string()));
    system->EndSetup(0);
    EXPECT_FALSE(fs::exists(dir / "during.bmp"));
    fs::remove_all(dir);
}

TEST(Viewer3D, ThePopupOffersSetupAndSelectCameraAndOpenShowsTheViewer)
{
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    auto system = NewSystem();
    TOwned<TPopupMenu> menu(TPopupMenu::New(nullptr));
    TKObjectRequest request;
    request.Project = project.get();
    request.Object = system.get();
    request.Kind = korPopupMenu;
    // The menu travels as an integer argument, cast through TObject*, and the handler fills it
    // with entries.
    request.Argument = reinterpret_cast<std::intptr_t>(static_cast<TObject*>(menu.get()));
    EXPECT_EQ(SendObjectRequest(system->ClassType(), request), 0);
    std::vector<std::string> captions;
    for (int i = 0; i < menu->Items()->Count(); ++i) captions.push_back(menu->Items()->Item(i)->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"Open", "Setup...", "Select Camera...", "-", "Cut", "Copy",
                                                  "Paste"}));
    // Entry 1 is "Setup...". Clicking it shows the viewer's setup form.
    menu->Items()->Item(1)->Click();
    EXPECT_TRUE(ViewerOf(system.get())->Setup()->IsWindowVisible());
    ViewerOf(system.get())->Setup()->Hide();

    TKObjectRequest open;
    // This open request carries no project, yet it still shows the viewer.
    open.Object = system.get();
    open.Kind = korOpen;
    EXPECT_EQ(SendObjectRequest(system->ClassType(), open), 0);
    EXPECT_TRUE(ViewerOf(system.get())->IsWindowVisible());
}

TEST(Viewer3D, TheCameraPickerBindsThePickedCameraAndNothingForOtherNodes)
{
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    TKEyeSystem3D* left = TKEyeSystem3D::New();
    left->SetName("Left eye");
    TKEyeSystem3D* right = TKEyeSystem3D::New();
    right->SetName("Right eye");
    project->AddObject(nullptr, left);
    project->AddObject(nullptr, right);

    // The camera is both input and output. Starting at the left eye makes the dialog preselect
    // that node.
    TKCustomProjectionSystem3D* camera = left;
    // The responder runs this lambda once the dialog is up, then answers IDOK.
    Responder().AnswerDialogCommand(IDOK).Doing([&](CWnd& window) {
        auto* form = dynamic_cast<TKSelectCameraForm*>(&window);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->KFlatCaption1->Caption(), "Select Camera");
        ASSERT_NE(form->TreeView1->Selected(), nullptr);
        EXPECT_EQ(form->TreeView1->Selected()->Text(), "Left eye");
        PumpEvents();  // the dialog becomes the active window, as users see it
        EXPECT_FALSE(SaveTestOutput(GrabWindow(*form), "kelvora-select-camera").empty());
        // Finds the tree data for the right eye, then the tree node that carries it, and selects
        // that node so OK returns the right eye.
        form->TreeView1->SetSelected(
            FindNodeByData(static_cast<TObject*>(form->Root()->FindDataInTree(TKData::OfObject(right))),
                           form->TreeView1->Items()));
    });
    EXPECT_TRUE(SelectCamera("Select Camera", project.get(), camera));
    EXPECT_EQ(camera, right);

    Responder().AnswerDialogCommand(IDOK).Doing([&](CWnd& window) {
        auto* form = dynamic_cast<TKSelectCameraForm*>(&window);
        ASSERT_NE(form, nullptr);
        // The first node is the list itself, which holds no camera, so OK still succeeds but sets
        // the camera to nullptr.
        form->TreeView1->SetSelected(form->TreeView1->Items()->GetFirstNode());  // the list, no camera
    });
    EXPECT_TRUE(SelectCamera("Select Camera", project.get(), camera));
    EXPECT_EQ(camera, nullptr);

    Responder().AnswerDialogCommand(IDCANCEL);
    // The camera is reset before the cancelled dialog. A cancel returns false, and so does a call
    // with no project.
    camera = left;
    EXPECT_FALSE(SelectCamera("Select Camera", project.get(), camera));
    EXPECT_FALSE(SelectCamera("Select Camera", nullptr, camera));
}

// --- the setup form
// -------------------------------------------------------------------------------------------

class ViewerSetup : public ::testing::Test {
protected:
    // Each setup test gets a fresh system whose setup form is shown and pumped. TearDown hides the
    // form again.
    void SetUp() override
    {
        system = NewSystem();
        setup = ViewerOf(system.get())->Setup();
        setup->Show();
        PumpEvents();
    }
    void TearDown() override { setup->Hide(); }
    TOwned<TKDrawingSystem3D> system;
    TKViewer3DSetup* setup = nullptr;
};

TEST_F(ViewerSetup, ApplySetsTypeSizeAndChannels)
{
    struct Case {
        const char* name;
        const char* width;
        int colorIndex;
        bool channel3;
        int expectType;
        int expectWidth;
    };
    // As the expectations state, colour entry 4 gives type 4 and entry 5, the last, gives type 6.
    // Check box 2 switches canvas channel 3.
    const Case cases[] = {
        {"colour type only", "128", 4, true, 4, 128},
        {"the last colour entry", "128", 5, true, 6, 128},
        {"size", "96", 5, true, 6, 96},
        {"a channel", "96", 5, false, 6, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup->WidthEdit->SetText(c.width);
        setup->ColorBox->SetItemIndex(c.colorIndex);
        setup->BoxEnabled[2]->SetChecked(c.channel3);
        // Apply is enabled by hand before the call. After Apply it must be disabled again.
        setup->ApplyBtn->SetEnabled(true);
        setup->Apply();
        EXPECT_EQ(system->ColorType(), c.expectType);
        EXPECT_EQ(system->ImageWidth(), c.expectWidth);
        EXPECT_EQ(system->Canvas()->GetChannelEnabled(3), c.channel3);
        EXPECT_FALSE(setup->ApplyBtn->Enabled());
        EXPECT_EQ(setup->WidthEdit->Text(), c.width);
        // The height edit was never touched, so the height applied is the one the form already
        // showed, 128.
        EXPECT_EQ(system->ImageHeight(), 128);  // the height shown was the drawing system's
        EXPECT_TRUE(system->Enabled());
    }
    PumpEvents();
    setup->PageControl1->SetActivePageIndex(0);
    // The Property page shows Apply and Cancel whole, and the window the pages whole.
    TTabSheet* property = setup->PageControl1->Page(0);
    for (TButton* button : {setup->ApplyBtn, setup->CancelBtn}) {
        const CRect r = button->BoundsRect();
        EXPECT_LE(r.right, property->ClientWidth()) << button->Caption();
        EXPECT_LE(r.bottom, property->ClientHeight()) << button->Caption();
    }
    EXPECT_LE(setup->PageControl1->BoundsRect().bottom, setup->ClientHeight());
    EXPECT_LE(setup->PageControl1->BoundsRect().right, setup->ClientWidth());
    EXPECT_FALSE(SaveTestOutput(GrabWholeWindow(*setup), "kelvora-setup-property").empty());
    // GetScreenPixelFormat fills in the screen width and height. The label must start with " W x H
    // x " built from them.
    std::int32_t w = 0, h = 0;
    const int format = GetScreenPixelFormat(&w, &h);
    const std::string label = setup->DisplayLabel->Caption();
    EXPECT_EQ(label.rfind(" " + std::to_string(w) + " x " + std::to_string(h) + " x ", 0), 0u) << label;
    // The colour-depth text is only required when the returned format is at least 5.
    if (format >= 5) EXPECT_NE(label.find("32 bit (TrueColor)"), std::string::npos) << label;
}

TEST_F(ViewerSetup, CurveMappingRoundTripsWithinAPixel)
{
    // The plots vary in size down to 33 x 16, where rounding matters most. Every third column and
    // fifth row is mapped to curve values and back.
    for (const CRect plot : {CRect(40, 9, 203, 185), CRect(0, 0, 1000, 700), CRect(5, 5, 38, 21)}) {
        for (int x = plot.left; x <= plot.right; x += 3)
            for (int y = plot.top; y <= plot.bottom; y += 5) {
                std::int32_t input = 0, output = 0;
                CurveNode(plot, CPoint(x, y), input, output);
                const CPoint back = CurvePixel(plot, input, output);
                EXPECT_LE(std::abs(back.x - x), 1);
                EXPECT_LE(std::abs(back.y - y), 1);
            }
    }
    // Values outside the axes are clamped. An input below zero and an output past the top both
    // land on the plot's left and top edges, (10,10).
    EXPECT_EQ(CurvePixel(CRect(10, 10, 110, 60), -5, 0x20000), CPoint(10, 10));  // clamped to the axes
}

TEST_F(ViewerSetup, NodesAreAddedDraggedAndDeletedButTheEndsStayOnTheEdges)
{
    // WorkingCurve(0) is the form's copy. Releasing the mouse applies it to the system's Curve(1).
    TKCnv3DIITransformer* curve = setup->WorkingCurve(0);
    const int start = curve->Count();
    ASSERT_GE(start, 2);
    const CRect plot = setup->PlotRect(0);
    // A point at the plot's horizontal centre, a quarter of the way down, with no node there
    // already.
    const CPoint inner((plot.left + plot.right) / 2, plot.top + plot.Height() / 4);
    setup->CurveMouseDown(0, inner.x, inner.y);  // a new node where the press was
    EXPECT_EQ(curve->Count(), start + 1);
    EXPECT_TRUE(setup->Dragging());
    setup->CurveMouseMove(0, inner.x + 10, inner.y + 10);
    setup->CurveMouseUp(0);
    EXPECT_EQ(system->Curve(1)->Count(), start + 1);  // applied to the drawing system
    std::int32_t input = 0, output = 0;
    CurveNode(plot, CPoint(inner.x + 10, inner.y + 10), input, output);
    EXPECT_EQ(system->Curve(1)->Pairs(), curve->Pairs());

    // The inner node dragged out of the plot goes.
    const CPoint node = CurvePixel(plot, input, output);
    // A move onto the node comes before the press, as with a real mouse.
    setup->CurveMouseMove(0, node.x, node.y);
    setup->CurveMouseDown(0, node.x, node.y);
    // Dragging an inner node 30 pixels past the plot's right edge deletes it.
    setup->CurveMouseMove(0, plot.right + 30, node.y);
    setup->CurveMouseUp(0);
    EXPECT_EQ(curve->Count(), start);

    // The first node only moves up and down, and never leaves.
    const CPoint first = CurvePixel(plot, curve->GetInput(0), curve->GetOutput(0));
    setup->CurveMouseMove(0, first.x, first.y);
    setup->CurveMouseDown(0, first.x, first.y);
    // The first node is dragged right and above the plot. It stays at input 0, is pinned at the
    // top output, and is not deleted.
    setup->CurveMouseMove(0, first.x + 40, plot.top - 50);
    setup->CurveMouseUp(0);
    EXPECT_EQ(curve->Count(), start);
    EXPECT_EQ(curve->GetInput(0), 0);
    EXPECT_EQ(curve->GetOutput(0), kCurveOutputMax);

    setup->PageControl1->SetActivePageIndex(1);
    setup->CurveMouseMove(0, inner.x, inner.y);
    PumpEvents();
    EXPECT_FALSE(SaveTestOutput(GrabWholeWindow(*setup), "kelvora-setup-red").empty());
}

TEST_F(ViewerSetup, TheGridsShowTheCurvesNodes)
{
    TOwned<TKCnv3DIITransformer> curve(TKCnv3DIITransformer::New());
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // An empty curve shows the header row and one "-" row.
    EXPECT_EQ(CurveGridRows(*curve), (Rows{{"  X", "  Y"}, {"-", "-"}}));
    curve->AddPoint(0, 0);
    curve->AddPoint(0x4000, 0x8000);
    curve->AddPoint(0x8000, 0xFFFF);
    // Inputs 0, 0x4000 and 0x8000 are shown as 0, 500 and 1000. Outputs 0, 0x8000 and 0xFFFF are
    // shown on the same scale.
    EXPECT_EQ(CurveGridRows(*curve), (Rows{{"  X", "  Y"}, {"0", "0"}, {"500", "500"}, {"1000", "1000"}}));
    EXPECT_EQ(setup->Grids[0]->Cell(0, 0), "  X");
    EXPECT_EQ(setup->Grids[0]->Cell(1, 0), "  Y");
    // The grid has one row per node plus the header row.
    EXPECT_EQ(setup->Grids[0]->RowCount(), setup->WorkingCurve(0)->Count() + 1);
}

TEST_F(ViewerSetup, ColourEditsTakeZeroToAThousand)
{
    setup->ColorTypeBox->SetItemIndex(0);
    const TVector3D before = system->Background();
    // "1001" is out of range and leaves the background unchanged. "1000" sets the component to 1.0
    // and moves the track bar to 1000.
    setup->ColorEdits[0]->SetText("1001");
    EXPECT_EQ(system->Background().x, before.x);
    setup->ColorEdits[0]->SetText("1000");
    EXPECT_EQ(system->Background().x, 1.0);
    EXPECT_EQ(setup->TrackBars[0]->Position(), 1000);
    // Track bar 250 sets 250 / 1000 = 0.25 and writes "250" back into the edit.
    setup->TrackBars[1]->SetPosition(250);
    EXPECT_DOUBLE_EQ(system->Background().y, 0.25);
    EXPECT_EQ(setup->ColorEdits[1]->Text(), "250");

    setup->ColorTypeBox->SetItemIndex(2);
    // OnChange is called explicitly here. The track bar then shows the ramp end colour times 1000,
    // rounded.
    setup->ColorTypeBox->OnChange(setup->ColorTypeBox);
    EXPECT_EQ(setup->TrackBars[0]->Position(),
              static_cast<int>(std::lround(system->RampEndColor().x * 1000)));
    setup->PageControl1->SetActivePageIndex(4);
    PumpEvents();
    EXPECT_FALSE(SaveTestOutput(GrabWholeWindow(*setup), "kelvora-setup-colors").empty());
}

}  // namespace

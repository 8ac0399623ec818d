/*
 * Tests the viewer's entry points: the splash announcement, opening a viewer from a single result
 * record or from a list of them, and refusing a truncated layer file. Each test opens real
 * top-level windows, finds them by title and closes them through the frame test support's control
 * message. Message boxes are answered ahead of time by the shared Responder, which also records
 * their text. Parents learn each outcome as an (id, code) pair, with code 2 for a file that opened
 * and 3 for one that failed.
 */
#include "viewer/frame/viewer_functions.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/basecore/layer_file_format.h"
#include "outside/splash/splash.h"
#include "tests/support/modal_responder.h"
#include "tests/support/recording_splash.h"
#include "tests/support/test_environment.h"
#include "tests/viewer/frame/frame_test_support.h"

using frame_test::NotifyWindow;
using tarvenix::test::PumpUntil;
using tarvenix::test::RecordingSplash;
using tarvenix::test::Responder;

namespace {

// Matches the exact window title among top-level windows; gives null when no window has it.
HWND FindViewer(const char* title)
{
    return ::FindWindow(nullptr, title);
}

void CloseViewer(HWND hwnd)
{
    // Sends only while the handle still names a window, then pumps events so the close has been
    // handled before the caller checks IsWindow.
    if (::IsWindow(hwnd)) ::SendMessage(hwnd, frame_test::ControlMessage(), 1, 0);
    tarvenix::test::PumpEvents();
}

}  // namespace

TEST(ViewerFunctions, SplashHearsTheLibraryLoadingAsKindOneWithoutATerminatingZero)
{
    // Runs before the splash exists, so the false result shows the call needs a splash window to
    // send anything.
    EXPECT_FALSE(AnnounceViewerLibrary()) << "no splash window: nothing is sent";
    RecordingSplash splash;
    ASSERT_TRUE(splash.Make());
    EXPECT_TRUE(AnnounceViewerLibrary());
    ASSERT_EQ(splash.received.size(), 1u);
    EXPECT_EQ(splash.received[0].kind, 1u);
    EXPECT_EQ(splash.received[0].bytes, "PaneKit Module Initializing...");
    // 30 is the length of the 30-character text, so the message carries no trailing zero byte.
    EXPECT_EQ(splash.received[0].bytes.size(), 30u);
    splash.DestroyWindow();
}

TEST(ViewerFunctions, AResultRecordOpensAnEmptyViewerAndIsFreed)
{
    // The record is freed by the function (the leak check at exit proves it); its long name
    // would show up there otherwise.
    auto* record = new ViewResultParam;
    ViewResultFunction(record);
    const HWND viewer = FindViewer("Viewer: no file");
    ASSERT_TRUE(::IsWindow(viewer));
    CloseViewer(viewer);
    EXPECT_FALSE(::IsWindow(viewer));

    ViewResultFunction(nullptr);  // nothing to open, nothing to free
}

// A layer file that ends before its samples do (copied in part) is refused in the words of one
// cut while it was read, after the first line every failed opening shows.
TEST(ViewerFunctions, ALayerFileShorterThanItsSamplesIsRefusedAsCut)
{
    // Builds a valid layer file and parses its header, so that info.samples (where the samples
    // start) and info.sampleBytes (their length) give the cut points.
    tarvenix::test::TempDir dir;
    const std::string whole = dir.File("whole.rdp");
    frame_test::MakeLayerFile(whole);
    const std::string bytes = tarvenix::test::ReadWholeFile(whole);
    layerfile::LayerInfo info;
    std::string detail;
    ASSERT_EQ(layerfile::ReadLayer({reinterpret_cast<const BYTE*>(bytes.data()), std::int64_t(bytes.size())},
                                   0, &info, &detail),
              0u);
    struct Case {
        const char* name;
        std::int64_t size;
    };
    // Every size ends at or before the end of the samples, e.g. samples + 4 keeps one 4-byte
    // sample; even the exact end counts as cut.
    for (const Case c :
         {Case{"one sample", info.samples + 4}, Case{"half the samples", info.samples + info.sampleBytes / 2},
          Case{"every sample and nothing after", info.samples + info.sampleBytes}}) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".rdp");
        tarvenix::test::WriteWholeFile(file, bytes.substr(0, std::size_t(c.size)));
        NotifyWindow parent;
        // Queued before ViewerCreate so the error box is answered with IDOK instead of blocking
        // the test.
        Responder().AnswerMessageBox(IDOK);
        ViewResultParam p;
        p.parent = &parent;
        p.notifyId = 4;
        p.fileName = file.c_str();
        ViewerCreate(&p);
        ASSERT_TRUE(PumpUntil([&] { return !parent.received.empty(); }));
        // Only one notification is expected: id 4 with failure code 3.
        EXPECT_EQ(parent.received, (std::vector<std::pair<int, int>>{{4, 3}}));
        ASSERT_EQ(Responder().Asked().size(), 1u);
        EXPECT_EQ(Responder().Asked()[0].text.str(),
                  "Error opening file !\n\"" + file +
                      "\" was cut short by another program while it was read: the layer is damaged.");
        // Clears the recorded boxes so the next case counts only its own.
        Responder().Reset();
        CloseViewer(FindViewer("Viewer: no file"));
    }
}

TEST(ViewerFunctions, AListOpensOneViewerPerRecordInOrderAndTellsEachParent)
{
    tarvenix::test::TempDir dir;
    const std::string good = dir.File("result.rdp");
    frame_test::MakeLayerFile(good);
    NotifyWindow parent;

    auto* list = new ViewMultiResultParam;
    // MakeParam returns 1 when the two records were made.
    ASSERT_EQ(list->MakeParam(2), 1);
    (*list)[0]->parent = &parent;
    (*list)[0]->notifyId = 10;
    (*list)[0]->fileName = dir.File("missing.rdp").c_str();
    (*list)[1]->parent = &parent;
    (*list)[1]->notifyId = 11;
    (*list)[1]->fileName = good.c_str();
    Responder().AnswerMessageBox(IDOK);  // "Error opening file !" for the missing one
    ViewMultiResultFunction(list);

    ASSERT_TRUE(PumpUntil([&] { return parent.received.size() >= 2; }));
    // The missing file's record is reported first, then the good one with code 2, in list order.
    EXPECT_EQ(parent.received, (std::vector<std::pair<int, int>>{{10, 3}, {11, 2}}));
    ASSERT_FALSE(Responder().Asked().empty());
    EXPECT_EQ(Responder().Asked()[0].text, "Error opening file !");

    CloseViewer(FindViewer(good.c_str()));
    CloseViewer(FindViewer("Viewer: no file"));
    EXPECT_FALSE(::IsWindow(FindViewer(good.c_str())));

    // An empty list must open no viewer and still be freed by the call.
    ViewMultiResultFunction(new ViewMultiResultParam);  // an empty list opens nothing and is freed
    EXPECT_FALSE(::IsWindow(FindViewer("Viewer: no file")));
}

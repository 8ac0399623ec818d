// What a viewer shows giving way to something else: a composite that takes the place of a
// layer shown in the table, and layers or channels refused because too many files are open.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/thread_runner.h"
#include "platform/frame/status_bar.h"
#include "platform/kernel/descriptor_reserve.h"
#include "platform/window/wnd.h"
#include "tests/support/descriptors_used_up.h"
#include "tests/support/dialog_helpers.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "tests/viewer/frame/frame_test_support.h"
#include "viewer/analysis/value_grid_pane.h"
#include "viewer/frame/frame_viewer_ids.h"

using frame_test::CloseViewer;
using frame_test::NotifyWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

// A composite opened over a layer shown in the table: between the view window taking the
// composite and the frame hearing of it, the table paints and the pointer moves over the
// picture. The table still reads the layer shown before, never its freed rows, and the
// read-out the composite; then the composite shows in the picture and the table is gone.
TEST(ViewerLayerReplace, ACompositeOverALayerShownInTheTableNeverReadsTheLayerItFreed)
{
    TempDir dir;
    const std::string shown = dir.File("shown.rdp");
    frame_test::MakeLayerFile(shown, 48, 40);
    std::string files[3];
    frame_test::MakeChannelFiles(dir, files, 48, 40);
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(shown, parent);
    ASSERT_NE(viewer, nullptr);
    CGridCtrl* grid = frame_test::ShowTable(*viewer);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer->GetValueGridPane()->IsLayerMode());

    bool between = false;
    CString cell;
    const UINT_PTR filter =
        platform::AddMessageFilter(viewer->GetSafeHwnd(), [&](UINT message, WPARAM, LPARAM code, LRESULT&) {
            if (message == WM_VIEWER && code == kViewerShown && viewer->GetColorMode() == kViewKindRgb &&
                !between) {
                between = true;
                grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                cell = grid->GetItemText(3, 4);
                viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));
            }
            return false;
        });
    const bool composite = frame_test::ShowComposite(*viewer, parent, files);
    platform::RemoveMessageFilter(viewer->GetSafeHwnd(), filter);
    ASSERT_TRUE(composite);
    ASSERT_TRUE(between) << "the frame heard of the composite after the view window took it";
    EXPECT_EQ(cell, "203") << "the table still showed the layer shown before";

    PumpEvents();
    EXPECT_FALSE(viewer->GetValueGridPane()->IsLayerMode()) << "the table has gone";
    EXPECT_EQ(viewer->GetViewRect()->GetViewCount(), 1);
    EXPECT_EQ(viewer->GetFileName(3), CString(files[0].c_str()));
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWindow(*viewer), "viewer_composite_over_the_table");
    CloseViewer(viewer);
}

// With no descriptor to spare, a layer opened into an empty viewer and a composite opened over
// a shown layer are refused saying so, the composite naming the channel that could not be
// opened; the layer shown before stays.
TEST(ViewerLayerReplace, ALayerOrAChannelRefusedForWantOfDescriptorsSaysWhy)
{
    TempDir dir;
    const std::string shown = dir.File("shown.rdp");
    frame_test::MakeLayerFile(shown, 48, 40);
    std::string files[3];
    frame_test::MakeChannelFiles(dir, files, 48, 40);
    const std::string kTooMany = "Too many files are open: close some viewers and try again.";
    struct Case {
        bool composite;
        std::string told;
    };
    for (const Case& c : {Case{false, "Error opening file !\n" + kTooMany},
                          Case{true, "Error opening file !\nRed channel: " + kTooMany}}) {
        SCOPED_TRACE(c.composite ? "composite" : "layer");
        NotifyWindow parent;
        CFrameViewer* viewer = nullptr;
        if (c.composite) {
            viewer = frame_test::OpenViewer(shown, parent);
        } else {
            ViewResultParam empty;
            empty.parent = &parent;
            viewer = ViewerCreate(&empty);
        }
        ASSERT_NE(viewer, nullptr);
        PumpUntil([] { return GetRunningThreadCount() == 0; });
        const std::size_t heard = parent.received.size();
        {
            // Fewer spare than the program keeps for itself: the layers are refused by the
            // program, before the system would.
            tarvenix::test::DescriptorsUsedUp shortage(4);
            ASSERT_GT(platform::DescriptorReserve(), 4);
            Responder().AnswerMessageBox(IDOK);
            if (c.composite) {
                ViewResultParam channels[3];
                for (int i = 0; i < 3; ++i) channels[i].fileName = files[i].c_str();
                viewer->LoadNewLayer(&channels[0], &channels[1], &channels[2]);
            } else {
                viewer->LoadNewFileEx(CString(files[0].c_str()), 0);
            }
            ASSERT_TRUE(PumpUntil([&] { return parent.received.size() > heard; }));
            PumpEvents();
        }
        EXPECT_EQ(parent.received.back().second, 3) << "the parent hears that the open failed";
        ASSERT_EQ(Responder().Asked().size(), 1u);
        EXPECT_EQ(Responder().Asked()[0].text.str(), c.told);
        if (c.composite) {
            EXPECT_EQ(viewer->GetColorMode(), kViewKindSingleBand) << "the layer is still shown";
            EXPECT_EQ(viewer->GetFileName(1), CString(shown.c_str()));
            EXPECT_TRUE(viewer->GetMenuFlags() & kMenuOpenRgb) << "input is no longer frozen";
        } else {
            EXPECT_EQ(viewer->GetViewRect()->GetViewCount(), 0);
            EXPECT_TRUE(viewer->GetMenuFlags() & kMenuNewOpen);
        }
        Responder().Reset();
        CloseViewer(viewer);
    }
}

// File > Open RGB with no descriptor to spare: each channel picked is described by the reason
// it cannot be read now, too many files being open, not as a file that is no layer; the dialog
// cancelled, the layer shown before stays.
TEST(ViewerLayerReplace, ChannelsPickedWithNoDescriptorToSpareSayTooManyFilesAreOpen)
{
    TempDir dir;
    const std::string shown = dir.File("shown.rdp");
    frame_test::MakeLayerFile(shown, 48, 40);
    std::string files[3];
    frame_test::MakeChannelFiles(dir, files, 48, 40);
    NotifyWindow parent;
    CFrameViewer* viewer = frame_test::OpenViewer(shown, parent);
    ASSERT_NE(viewer, nullptr);
    PumpUntil([] { return GetRunningThreadCount() == 0; });
    std::string lines[3];
    Responder().AnswerDialogCommand(IDCANCEL).Doing([&](CWnd& window) {
        auto& dlg = dynamic_cast<CRGBChannelsDlg&>(window);
        tarvenix::test::DescriptorsUsedUp shortage(4);
        for (int slot = 0; slot < 3; ++slot) {
            frame_test::Choose(dlg, slot, files[slot]);
            CString line;
            dlg.m_pickers[slot].GetDlgItem(CInFileCtrl::kInfoId)->GetWindowText(line);
            lines[slot] = line.str();
        }
    });
    ASSERT_TRUE(tarvenix::test::ClickCommand(*viewer, ID_VIEWER_OPEN_RGB));
    PumpUntil([] { return GetRunningThreadCount() == 0; });
    PumpEvents();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(lines[slot], "Too many files are open: close some viewers and try again.")
            << "channel " << slot;
    EXPECT_EQ(viewer->GetColorMode(), kViewKindSingleBand) << "the layer is still shown";
    EXPECT_TRUE(viewer->GetMenuFlags() & kMenuOpenRgb) << "input is no longer frozen";
    Responder().Reset();
    CloseViewer(viewer);
}

// Viewers made for layers that the descriptor limit refuses (many layers opened at once) go
// again: no empty "Viewer: no file" window is left, one box names every refused layer, and the
// parent hears of each.
TEST(ViewerLayerReplace, LayersRefusedAtTheLimitAreToldInOneBoxAndLeaveNoEmptyViewer)
{
    constexpr int kLayers = 5;
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < kLayers; ++i) {
        files.push_back(dir.File("layer" + std::to_string(i) + ".rdp"));
        frame_test::MakeLayerFile(files.back(), 48, 40);
    }
    NotifyWindow parent;
    const std::size_t before = tarvenix::test::TopLevelOf<CFrameViewer>().size();
    {
        tarvenix::test::DescriptorsUsedUp shortage(4);
        Responder().AnswerMessageBox(IDOK);
        for (int i = 0; i < kLayers; ++i) {
            ViewResultParam p;
            p.parent = &parent;
            p.notifyId = i + 1;
            p.fileName = files[std::size_t(i)].c_str();
            ViewerCreate(&p);
        }
        ASSERT_TRUE(PumpUntil([&] { return parent.received.size() == std::size_t(kLayers); }));
        ASSERT_TRUE(PumpUntil([&] { return !Responder().Asked().empty(); }));
        PumpUntil([&] { return tarvenix::test::TopLevelOf<CFrameViewer>().size() == before; });
    }
    PumpEvents();
    ASSERT_EQ(Responder().Asked().size(), 1u) << "one box";
    const std::string told = Responder().Asked()[0].text.str();
    EXPECT_NE(told.find("Too many files are open: close some viewers and try again."), std::string::npos)
        << told;
    for (const std::string& file : files) EXPECT_NE(told.find(file), std::string::npos) << file;
    EXPECT_EQ(tarvenix::test::TopLevelOf<CFrameViewer>().size(), before) << "no empty viewer is left";
    for (const auto& [id, code] : parent.received) EXPECT_EQ(code, 3) << id;
    Responder().Reset();
}

// The program as main starts it, with a layer named on its command line: the first view of a
// file is made inside the guarded start-up. Files cut short under their readers afterwards, in
// the viewer and, once the 3D plug-in is loaded, in a project load and in the layer reader its
// surfaces use, leave the program running and are reported as cut. Each test runs in a process
// of its own, as the program does: a bus error that nothing catches ends that process, and no
// earlier test of this program has set the handlers up before the start.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_viewer_seam.h"
#include "app/plugin_loader.h"
#include "app/app_resources.h"
#include "platform/forms/exceptions.h"
#include "plugin3d/model/core/core_units.h"
#include "plugin3d/model/render/k_rdp_file.h"
#include "plugin3d/model/render/render_units.h"
#include "tests/app/app_fixture.h"
#include "tests/outside/basecore/layer_test_support.h"
#include "tests/plugin3d/model/core/project_test_support.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "viewer/core/raster_view.h"
#include "viewer/core/view_rect.h"
#include "viewer/frame/frame_viewer.h"

using namespace apptest;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

constexpr int kSide = 512;

// Written byte by byte, not by the layer library: its writer maps the file, and no view of a
// file may be made in the test's process before the program starts.
void WriteLayer(const std::string& path)
{
    const float value = 2.5f;
    layertest::Bytes samples(std::size_t(kSide) * kSide * sizeof value);
    for (std::size_t at = 0; at < samples.size(); at += sizeof value)
        std::memcpy(&samples[at], &value, sizeof value);
    layertest::WriteFile(path, layertest::Fixture(2, kSide, kSide, 7, samples).bytes);
}

class ProgramFileCut : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WriteLayer(m_layer);
    }

    /// Starts the program on the layer as main does, with the viewers of the program, and
    /// waits until the viewer shows it.
    CFrameViewer* StartOnTheLayer()
    {
        SetViewerSeam(FrameViewerSeam());
        Start(("Tarvenix {Open \"" + m_layer + "\"}").c_str());
        CFrameViewer* viewer = nullptr;
        PumpUntil([&] {
            viewer = static_cast<CFrameViewer*>(CWnd::FromHandle(FindWindow(nullptr, m_layer.c_str())));
            if (!viewer) return false;
            auto* view = dynamic_cast<CRasterView*>(viewer->GetViewRect()->GetActiveView());
            return view && !view->IsBusy() && viewer->GetViewRect()->ImageWidth() > 0;
        });
        return viewer;
    }

    TempDir m_dir;
    const std::string m_layer = m_dir.File("layer.rdp");
};

// The viewer's read-out reads a row past the cut (a layer row is 2 KB, the cut keeps 4 KB): the program lives
// and says the layer is damaged, naming its file.
TEST_F(ProgramFileCut, ALayerShownSinceTheStartAndCutLaterIsReportedAndTheProgramLives)
{
    EXPECT_EXIT(
        {
            CFrameViewer* viewer = StartOnTheLayer();
            if (!viewer) std::_Exit(2);
            if (::truncate(m_layer.c_str(), 4096) != 0) std::_Exit(3);
            Responder().AnswerMessageBox(IDOK);
            viewer->GetViewRect()->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            PumpUntil([] { return !Responder().Asked().empty(); });
            for (const auto& question : Responder().Asked())
                std::fprintf(stderr, "asked: %s\n", static_cast<const char*>(question.text));
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "asked: \"[^\"]*layer.rdp\" was cut short by another program while it was read: the layer is "
        "damaged.");
}

// With the 3D plug-in loaded beside the viewer: a project cut to one page while it loads is
// refused naming the cut, and a layer file cut under the reader a surface fills from is
// reported damaged; the program lives through both.
TEST_F(ProgramFileCut, AfterThe3DPluginIsLoadedACutProjectAndACutSurfaceLayerAreRefused)
{
    using kelvora::test::OnTestObjectLoaded;
    using kelvora::test::TKTestLinked;
    using kelvora::test::TKTestProject;
    EXPECT_EXIT(
        {
            if (!StartOnTheLayer()) std::_Exit(2);
            Command().SendMessage(WM_COMMAND, ID_FILE_3DVIEWER, 0);
            if (!Is3DPluginLoaded()) std::_Exit(3);
            InitializeUnits(CoreUnits().data(), CoreUnits().size());
            InitializeUnits(RenderUnits().data(), RenderUnits().size());

            kelvora::test::RegisterProjectTestClasses();
            const std::string project = m_dir.File("cut.ktp");
            {
                TOwned<TKTestProject> saved(TKTestProject::New());
                for (int i = 0; i < 2000; ++i) saved->Add(TKTestLinked::New())->value = i;
                saved->SaveToFile(project);
            }
            int loaded = 0;
            OnTestObjectLoaded() = [&] {
                if (++loaded == 3) ::truncate(project.c_str(), 4096);
            };
            std::string projectError = "loaded";
            try {
                TOwned<TKTestProject> target(TKTestProject::New());
                target->LoadFromFile(project);
            } catch (const std::exception& e) {
                projectError = e.what();
            }
            OnTestObjectLoaded() = nullptr;

            std::string layerError = "read";
            TOwned<TKRDPFile> file(TKRDPFile::New(nullptr));
            file->Open(m_layer, /*share read and write*/ 3, /*normal file*/ 1, /*read only*/ 1);
            TKLayer* layer = file->Count() > 0 ? file->GetLayer(0) : nullptr;
            if (!layer) std::_Exit(4);
            layer->BeginAccess();
            std::vector<float> row(kSide);
            layer->ReadRowAs(0, row.data(), kSide);
            if (::truncate(m_layer.c_str(), 4096) != 0) std::_Exit(5);
            try {
                layer->ReadRowAs(kSide - 1, row.data(), kSide);
            } catch (const std::exception& e) {
                layerError = e.what();
            }
            std::fprintf(stderr, "project: %s\nlayer: %s\n", projectError.c_str(), layerError.c_str());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "project: \"[^\"]*cut.ktp\" was cut short by another program while it was read: the layer is "
        "damaged\.\n"
        "layer: \"[^\"]*layer.rdp\" was cut short by another program while it was read: the layer is "
        "damaged\.");
}

}  // namespace

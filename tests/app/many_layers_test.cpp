// The program with many layers on its command line and few descriptors: what it cannot open
// it refuses, saying why, and it stays usable: its windows paint, Preferences opens, a second
// start hands its file over, and Exit ends it. With the soft limit below the hard one, the
// program raises it and every layer opens. Each test runs in a process of its own, whose
// descriptor limits it lowers for good.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app_resources.h"
#include "app/frame_viewer_seam.h"
#include "tests/app/app_fixture.h"
#include "tests/outside/basecore/layer_test_support.h"
#include "tests/support/dialog_helpers.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "viewer/core/raster_view.h"
#include "viewer/core/view_rect.h"
#include "viewer/frame/frame_viewer.h"

extern char** environ;

using namespace apptest;
using tarvenix::test::PumpUntil;
using tarvenix::test::Question;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

namespace {

constexpr int kLayers = 100;
constexpr int kSide = 24;
constexpr const char* kTooMany = "Too many files are open: close some viewers and try again.";

void WriteLayer(const std::string& path, int seed)
{
    layertest::Bytes samples(std::size_t(kSide) * kSide * sizeof(float));
    for (int i = 0; i < kSide * kSide; ++i) {
        const float value = float((i * 7 + seed) % 97);
        std::memcpy(&samples[std::size_t(i) * sizeof value], &value, sizeof value);
    }
    layertest::WriteFile(path, layertest::Fixture(2, kSide, kSide, 7, samples).bytes);
}

pid_t StartProgram(const std::string& argument)
{
    const std::string program = BinDir() + "/Tarvenix";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

class ManyLayers : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (int i = 0; i <= kLayers; ++i) {
            m_layers.push_back(m_dir.File("layer" + std::to_string(i) + ".rdp"));
            WriteLayer(m_layers.back(), i);
        }
    }

    /// The viewer showing `path` once its picture is built; null otherwise.
    static CFrameViewer* ShownViewer(const std::string& path)
    {
        auto* viewer = static_cast<CFrameViewer*>(CWnd::FromHandle(FindWindow(nullptr, path.c_str())));
        if (!viewer) return nullptr;
        auto* view = dynamic_cast<CRasterView*>(viewer->GetViewRect()->GetActiveView());
        return view && !view->IsBusy() && viewer->GetViewRect()->ImageWidth() > 0 ? viewer : nullptr;
    }

    int Shown(int layers) const
    {
        int shown = 0;
        for (int i = 0; i < layers; ++i) shown += ShownViewer(m_layers[std::size_t(i)]) != nullptr;
        return shown;
    }

    /// The boxes that tell layers refused for want of descriptors.
    static int RefusalBoxes()
    {
        int boxes = 0;
        for (const Question& q : Responder().Asked())
            boxes += q.kind == Question::Kind::MessageBox && std::strstr(q.text, kTooMany) != nullptr;
        return boxes;
    }

    /// The layers those boxes name (one a line, the rest counted as "... and N more").
    static int Refused()
    {
        int refused = 0;
        for (const Question& q : Responder().Asked()) {
            if (q.kind != Question::Kind::MessageBox || !std::strstr(q.text, kTooMany)) continue;
            const std::string text = q.text.str();
            for (std::size_t at = text.find("\n/"); at != std::string::npos; at = text.find("\n/", at + 1))
                ++refused;
            if (const std::size_t more = text.find("... and "); more != std::string::npos)
                refused += std::atoi(text.c_str() + more + 8);
        }
        return refused;
    }

    /// Viewers left without a layer.
    static int EmptyViewers()
    {
        int empty = 0;
        for (CFrameViewer* viewer : tarvenix::test::TopLevelOf<CFrameViewer>()) {
            CString title;
            viewer->GetWindowText(title);
            empty += title == CString("Viewer: no file");
        }
        return empty;
    }

    /// Runs the program on the first kLayers layers at the given limits, then asks for
    /// Preferences, hands the last layer over from a second start and exits; prints what it saw.
    void RunAtLimits(rlim_t soft, rlim_t hard)
    {
        const rlimit limit{soft, hard};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
        for (int i = 0; i < 2 * kLayers; ++i) Responder().AnswerMessageBox(IDOK);
        std::string commandLine = "Tarvenix {DisableView}";
        for (int i = 0; i < kLayers; ++i) commandLine += " {Open \"" + m_layers[std::size_t(i)] + "\"}";
        SetViewerSeam(FrameViewerSeam());
        Start(commandLine.c_str());
        const bool settled =
            PumpUntil([&] { return Shown(kLayers) + Refused() >= kLayers; }, std::chrono::seconds(600));
        const int shown = Shown(kLayers), refused = Refused(), boxes = RefusalBoxes(), empty = EmptyViewers();
        std::set<CString> others;
        for (const Question& q : Responder().Asked())
            if (q.kind == Question::Kind::MessageBox && !std::strstr(q.text, kTooMany)) others.insert(q.text);
        Responder().Reset();

        // The command window and the last viewer shown paint their pictures.
        const QImage command = tarvenix::test::GrabWindow(Command());
        CFrameViewer* last = nullptr;
        for (int i = 0; i < kLayers && !last; ++i) last = ShownViewer(m_layers[std::size_t(kLayers - 1 - i)]);
        const QImage picture = last ? tarvenix::test::GrabWholeWindow(*last) : QImage();
        tarvenix::test::SaveTestOutput(picture, "many-layers-viewer-" + std::to_string(hard));
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));

        Responder().AnswerDialogCommand(IDCANCEL);
        const std::size_t asked = Responder().Asked().size();
        Command().SendMessage(WM_COMMAND, ID_PREF_COMMON, 0);
        const bool preferences = Responder().Asked().size() == asked + 1 &&
                                 Responder().Asked().back().kind == Question::Kind::Dialog;

        Responder().AnswerMessageBox(IDOK);  // for a refusal of the layer handed over
        const pid_t second = StartProgram("{Open \"" + m_layers.back() + "\"}");
        int status = -1;
        const bool handedOver =
            second > 0 &&
            PumpUntil([&] { return ::waitpid(second, &status, WNOHANG) == second; },
                      std::chrono::seconds(120)) &&
            WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            PumpUntil([&] { return Shown(kLayers + 1) + refused + Refused() > shown + refused; },
                      std::chrono::seconds(120));
        Responder().Reset();

        const HWND owner = Owner()->GetSafeHwnd();
        ChooseExit(IDYES);
        const bool exited = PumpUntil([&] { return !IsWindow(owner); }, std::chrono::seconds(120));
        std::fprintf(stderr,
                     "settled %d, shown %d, refused %d, boxes %d, empty viewers %d, other messages %zu, "
                     "painted %d, preferences %d, handed over %d, exited %d\n",
                     settled, shown, refused, boxes, empty, others.size(),
                     colours.size() > 2 && command.width() > 0, preferences, handedOver, exited);
        for (const CString& text : others)
            std::fprintf(stderr, "message: %s\n", static_cast<const char*>(text));
        std::fflush(stderr);
    }

    TempDir m_dir;
    std::vector<std::string> m_layers;
};

TEST_F(ManyLayers, AtTheLimitLayersPastTheReserveAreRefusedWithTheReasonAndTheProgramStaysUsable)
{
    EXPECT_EXIT(
        {
            RunAtLimits(256, 256);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "settled 1, shown [1-9][0-9], refused [1-9][0-9]?, boxes 1, empty viewers 0, other messages 0, "
        "painted 1, preferences 1, handed over 1, exited 1");
}

TEST_F(ManyLayers, WithTheSoftLimitLowTheProgramRaisesItAndOpensEveryLayer)
{
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    if (now.rlim_max < 1024) GTEST_SKIP() << "the hard limit leaves no room to raise";
    EXPECT_EXIT(
        {
            RunAtLimits(256, 1024);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "settled 1, shown 100, refused 0, boxes 0, empty viewers 0, other messages 0, painted 1, preferences "
        "1, "
        "handed over 1, exited 1");
}

}  // namespace

// The tools' jobs, run as the dialogs run them (the thread runner, the result viewer as the
// completion), while another program cuts their input short or changes it: held at a progress
// call between bands, the input is cut (or cut and at once grown back to its size, or rewritten
// in place with its times put back), and the job goes on reading. A job must then fail naming
// the file, leave no output and open no viewer, on one thread and on several.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/convolution/derivative_job.h"
#include "modules/convolution/noise_filter_job.h"
#include "modules/convolution/noise_filter_kernels.h"
#include "modules/interferometry/coherence_job.h"
#include "modules/interferometry/complex_operation_job.h"
#include "modules/interferometry/phase_unwrap_job.h"
#include "modules/interferometry/spectrum_job.h"
#include "modules/texture/texture_job.h"
#include "modules/texture/texture_statistics.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/row_driver.h"
#include "outside/basecore/thread_runner.h"
#include "tests/support/dialog_helpers.h"
#include "tests/support/layer_files.h"
#include "tests/support/modal_responder.h"
#include "tests/support/recording_meter.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"
#include "viewer/core/view_result_param.h"
#include "viewer/frame/frame_viewer.h"

namespace {

using tarvenix::test::MessageBoxesAsked;
using tarvenix::test::ProgressWindowsOpen;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;
using tarvenix::test::WriteLayer;

constexpr int kWidth = 97, kHeight = 300;  // about 60 bands of five rows, odd sides

/// Samples that are never zero, so that a zero in an output can only come from a cut.
std::vector<double> Values(bool complex, int seed)
{
    std::vector<double> v(std::size_t(kWidth) * kHeight * (complex ? 2 : 1));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.0 + double((i * 7 + std::size_t(seed) * 13) % 50);
    return v;
}

/// One tool: the type of its inputs, how many it reads, and its job as the dialog starts it.
struct Tool {
    const char* name;
    DataType type;
    bool twoInputs;
    MeterJobProc routine;
    void* (*record)(const std::string& in, const std::string& second, const std::string& out);
};

const Tool kTools[] = {
    {"MedianFilter", DataType::F32, false, CalcFiltration,
     [](const std::string& in, const std::string&, const std::string& out) -> void* {
         auto* r = new SFiltrParams;
         r->input = in.c_str();
         r->output = out.c_str();
         r->filter = kFilterMedian;
         r->window = 5;
         return r;
     }},
    {"Derivative", DataType::F32, false, [](void* r, CMeterInfo* m) { CalcDerivativeJob(r, m); },
     [](const std::string& in, const std::string&, const std::string& out) -> void* {
         auto* r = new SGradientParams;
         r->input = in.c_str();
         r->output = out.c_str();
         r->kind = kDerivGradient;
         return r;
     }},
    {"Spectrum", DataType::F32, false, Calc_Spectr,
     [](const std::string& in, const std::string&, const std::string& out) -> void* {
         return new SSpectrParam{in.c_str(), out.c_str(), 0, 1, "Spectrum"};
     }},
    {"Coherence", DataType::C64, true, CalcCoher,
     [](const std::string& in, const std::string& second, const std::string& out) -> void* {
         return new SCoherParam{in.c_str(), second.c_str(), out.c_str(), 5, "Coherence"};
     }},
    {"ComplexProduct", DataType::C64, true, Complex_Operation,
     [](const std::string& in, const std::string& second, const std::string& out) -> void* {
         auto* r = new SComplexOperationParam;
         r->input1 = in.c_str();
         r->input2 = second.c_str();
         r->output = out.c_str();
         r->operation = 2;
         r->errorCaption = "Complex Operations";
         return r;
     }},
    {"PhaseUnwrap", DataType::F32, false, FazeUnwrap_F32C64,
     [](const std::string& in, const std::string&, const std::string& out) -> void* {
         auto* r = new SPhaseUnwrapParam;
         r->input = in.c_str();
         r->output = out.c_str();
         return r;
     }},
    {"Texture", DataType::F32, false, Texture_Analis_First,
     [](const std::string& in, const std::string&, const std::string& out) -> void* {
         auto* r = new STextureParam;
         r->input = in.c_str();
         r->output = out.c_str();
         r->statistic = kFirstMean;
         r->statisticName = "Mean";
         r->window = 5;
         return r;
     }},
};

/// How the other program cuts or changes the (first) input while the job is held.
enum class Cut { kNone, kLastPage, kHalf, kGrownBack, kRewritten };

struct CutCase {
    const Tool* tool;
    Cut cut;
    int threads;
};

std::string CaseName(const CutCase& c)
{
    const char* cut[] = {"Whole", "CutInItsLastPage", "CutToHalf", "CutAndGrownBack", "RewrittenInPlace"};
    return std::string(c.tool->name) + cut[int(c.cut)] + "On" + std::to_string(c.threads) + "Threads";
}

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << CaseName(c);
}

// The job is held at its second progress call: its input is open and mapped, and its
// first bands are done.
constexpr int kHoldAtGate = 2;
std::atomic<int> g_gatesPassed{0};

void HoldAtChosenGate()
{
    if (g_gatesPassed.fetch_add(1) + 1 == kHoldAtGate) CThread::GetCurrent()->SuspendThread();
}

std::set<std::string> FilesIn(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    return names;
}

/// Closes the viewers a job's result opened, once their own work has ended.
void CloseViewers()
{
    for (int settled = 0; settled < 5;) {
        PumpEvents();
        settled = GetRunningThreadCount() == 0 ? settled + 1 : 0;
    }
    ::SendMessage(HWND_BROADCAST, ::RegisterWindowMessage("Tarvenix - Viewer Control Message"), 1, 0);
    PumpEvents();
}

class ToolJobOnACutInput : public ::testing::TestWithParam<CutCase> {
protected:
    void TearDown() override
    {
        CThread::SetGateHook(nullptr);
        CloseViewers();
    }
};

TEST_P(ToolJobOnACutInput, FailsNamingTheCutLeavesNoOutputAndOpensNoViewer)
{
    const CutCase& c = GetParam();
    const Tool& tool = *c.tool;
    TempDir dir;
    const std::string in = dir.File("in.rdp"), second = dir.File("second.rdp"), out = dir.File("out.rdp");
    const bool complex = isComplexType(int(tool.type));
    ASSERT_TRUE(WriteLayer(in, kWidth, kHeight, int(tool.type), Values(complex, 1)));
    if (tool.twoInputs) {
        ASSERT_TRUE(WriteLayer(second, kWidth, kHeight, int(tool.type), Values(complex, 2)));
    }
    const auto inputs = FilesIn(dir);
    const auto wholeSize = std::filesystem::file_size(in);

    ScopedRowDriverThreads threads(c.threads);
    g_gatesPassed = 0;
    CThread::SetGateHook(HoldAtChosenGate);
    auto* result = new ViewResultParam;
    result->fileName = out.c_str();
    CThread* job = ::Run("Cut input", tool.routine, tool.record(in, second, out), ViewResultFunction, result);
    ASSERT_NE(job, nullptr);
    // The runner frees the thread on this thread only, after the job: it lives while held.
    ASSERT_TRUE(job->WaitUntilHeld(1, 120000)) << "the job never reached its second progress call";
    const bool changed = c.cut == Cut::kGrownBack || c.cut == Cut::kRewritten;
    if (changed) tarvenix::test::WaitPastChangeTime(in);
    if (c.cut == Cut::kLastPage || c.cut == Cut::kHalf) {
        const auto size = c.cut == Cut::kLastPage ? wholeSize - 100 : wholeSize / 2;
        ASSERT_EQ(::truncate(in.c_str(), off_t(size)), 0);
    } else if (c.cut == Cut::kGrownBack) {
        ASSERT_EQ(::truncate(in.c_str(), 0), 0);
        ASSERT_EQ(::truncate(in.c_str(), off_t(wholeSize)), 0);
    } else if (c.cut == Cut::kRewritten) {
        // Another version of the layer, of the same size, over it in place.
        TempDir elsewhere;
        const std::string other = elsewhere.File("other.rdp");
        ASSERT_TRUE(WriteLayer(other, kWidth, kHeight, int(tool.type), Values(complex, 3)));
        const std::string bytes = tarvenix::test::ReadWholeFile(other);
        ASSERT_EQ(bytes.size(), wholeSize);
        tarvenix::test::RewriteKeepingTimes(in, bytes);
    }
    if (c.cut != Cut::kNone) Responder().AnswerMessageBox(IDOK);
    job->ResumeThread();
    ASSERT_TRUE(PumpUntil([] { return GetRunningThreadCount() == 0 && ProgressWindowsOpen().empty(); }));
    PumpEvents();

    if (c.cut == Cut::kNone) {
        EXPECT_TRUE(MessageBoxesAsked().empty());
        EXPECT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(tarvenix::test::TopLevelOf<CFrameViewer>().size(), 1u);
        return;
    }
    const auto boxes = MessageBoxesAsked();
    ASSERT_EQ(boxes.size(), 1u);
    // Helpers of other bands may read while the file is short: a file grown back was cut then.
    const std::string told(boxes[0].text);
    if (c.cut == Cut::kGrownBack && told == std::string(LayerCutMessage(in.c_str())))
        SUCCEED();
    else
        EXPECT_EQ(told, std::string(LayerCutMessage(in.c_str(), changed)));
    EXPECT_EQ(boxes[0].Icon(), UINT(MB_ICONERROR));
    EXPECT_EQ(FilesIn(dir), inputs) << "the output, or a part of it, was left";
    EXPECT_TRUE(tarvenix::test::TopLevelOf<CFrameViewer>().empty());
}

// An input that cannot be opened when the job starts (already short, no layer file, gone)
// is told with the tool's words naming it and, on a line of its own, why, in the viewer's
// words; no output is left and no viewer opens.
TEST(ToolJobOnAnInputItCannotOpen, SaysWhy)
{
    for (const Tool& tool : kTools) {
        TempDir dir;
        const std::string in = dir.File("in.rdp"), second = dir.File("second.rdp"), out = dir.File("out.rdp");
        const bool complex = isComplexType(int(tool.type));
        if (tool.twoInputs) {
            ASSERT_TRUE(WriteLayer(second, kWidth, kHeight, int(tool.type), Values(complex, 2)));
        }
        const struct {
            const char* name;
            std::function<void()> make;
            std::string reason;
        } cases[] = {
            {"short",
             [&] {
                 ASSERT_TRUE(WriteLayer(in, kWidth, kHeight, int(tool.type), Values(complex, 1)));
                 ASSERT_EQ(::truncate(in.c_str(), off_t(std::filesystem::file_size(in) / 2)), 0);
             },
             std::string(LayerCutMessage(in.c_str()))},
            {"not a layer", [&] { tarvenix::test::WriteWholeFile(in, "heights, as text\n"); },
             "Not a layer file"},
            {"missing", [&] { std::filesystem::remove(in); }, "File not found"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tool.name) + ", input " + c.name);
            c.make();
            const auto inputs = FilesIn(dir);
            Responder().Reset();
            Responder().AnswerMessageBox(IDOK);
            auto* result = new ViewResultParam;
            result->fileName = out.c_str();
            ASSERT_NE(::Run("Input", tool.routine, tool.record(in, second, out), ViewResultFunction, result),
                      nullptr);
            ASSERT_TRUE(
                PumpUntil([] { return GetRunningThreadCount() == 0 && ProgressWindowsOpen().empty(); }));
            PumpEvents();
            const auto boxes = MessageBoxesAsked();
            ASSERT_EQ(boxes.size(), 1u);
            const std::string text(boxes[0].text);
            EXPECT_NE(text.find(in), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with("\n" + c.reason)) << text;
            EXPECT_EQ(FilesIn(dir), inputs);
            EXPECT_TRUE(tarvenix::test::TopLevelOf<CFrameViewer>().empty());
        }
    }
}

std::vector<CutCase> AllCases()
{
    std::vector<CutCase> cases;
    for (const Tool& tool : kTools)
        for (Cut cut : {Cut::kNone, Cut::kLastPage, Cut::kHalf, Cut::kGrownBack, Cut::kRewritten})
            for (int threads : {1, 8}) cases.push_back({&tool, cut, threads});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolJobOnACutInput, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace

// A viewer's save writes the samples of the working copy as its statistics read them.
// A working copy kept in a file of its own saves byte for byte what one read into memory
// saves (the path the recorded digests pin), on every type and across the stretches the
// samples go to disk in; a stop or a failure of the statistics, or a disk that fills up,
// leaves the user's file as it was and nothing beside it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/row_driver.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/read_watch.h"
#include "platform/last_error.h"
#include "tests/support/output_bytes.h"
#include "tests/support/recording_meter.h"
#include "viewer/frame/frame_save.h"

namespace {

using namespace tarvenix::test;

/// The working copy a viewer makes: a new layer in the temporary folder holding the
/// file's samples.
bool MakeWorkingCopy(CRDPLayer& work, const std::string& file)
{
    CRDPLayer source;
    return source.OpenLayer(file.c_str(), kOpenReadOnly) &&
           work.CreateLayerTempName(source.Width(), source.Height(), source.Type()) &&
           work.ReadData(&source, CPoint(0, 0), CPoint(0, 0), CSize(-1, -1));
}

/// Fails the job with error 5 at its n-th step, as a failing read would.
class FailingMeter : public RecordingMeter {
public:
    explicit FailingMeter(int step) : m_failAt(step) {}
    void StepIt() override
    {
        if (++m_steps == m_failAt) AfxThrowRDPExcept(5);
        RecordingMeter::StepIt();
    }

private:
    const int m_failAt;
    std::atomic<int> m_steps{0};
};

/// Another program cuts `file` to `size` bytes at the n-th step of the save's statistics (0: none).
class CuttingMeter : public RecordingMeter {
public:
    CuttingMeter(std::string file, std::int64_t size, int step)
        : m_file(std::move(file)), m_size(size), m_at(step)
    {
    }
    void StepIt() override
    {
        if (++m_steps == m_at) EXPECT_EQ(::truncate(m_file.c_str(), off_t(m_size)), 0);
        RecordingMeter::StepIt();
    }

private:
    const std::string m_file;
    const std::int64_t m_size;
    const int m_at;
    std::atomic<int> m_steps{0};
};

bool Edit(CRDPLayer& work)
{
    return work.SetValue(5, 6, 42.0) && work.SetValue(30, 20, -3.0, kImaginary);
}

/// A user's file of 1024 x 1031 F32 samples (eight bands of rows, 4 MiB) and an edited working
/// copy of it.
bool UserFileAndEditedCopy(const std::string& file, CRDPLayer& work)
{
    return WriteDigestInput(file, int(DataType::F32), 1024, 1031) && MakeWorkingCopy(work, file) &&
           Edit(work);
}

/// The names in `dir`.
std::size_t NamesIn(const TempDir& dir)
{
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++names;
    return names;
}

TEST(SaveLayerOver, AWorkingCopyInItsOwnFileSavesWhatOneInMemorySaves)
{
    struct Size {
        int width, height;
        bool allTypes;
    };
    // Small, past the size from which samples go file to file, and past one 64 MiB piece.
    for (const Size size : {Size{37, 29, true}, Size{191, 173, true}, Size{4100, 4099, false}})
        for (int type = 1; type <= 16; ++type) {
            if (!size.allTypes && type != int(DataType::F32)) continue;
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " " +
                         typeInfo(type).name);
            TempDir dir;
            const std::string in = dir.File("in.rdp"), inMemory = dir.File("a.rdp"),
                              inFile = dir.File("b.rdp");
            ASSERT_TRUE(WriteDigestInput(in, type, size.width, size.height));
            std::filesystem::copy_file(in, inMemory);
            std::filesystem::copy_file(in, inFile);

            CRDPLayer memory, own;
            ASSERT_TRUE(memory.OpenLayer(in.c_str(), kOpenReadOnly));
            ASSERT_TRUE(MakeWorkingCopy(own, in));
            ASSERT_TRUE(Edit(memory));
            ASSERT_TRUE(Edit(own));
            EXPECT_EQ(SaveLayerOver(memory, inMemory.c_str(), inMemory.c_str(), nullptr), SaveOutcome::kDone);
            EXPECT_EQ(SaveLayerOver(own, inFile.c_str(), inFile.c_str(), nullptr), SaveOutcome::kDone);
            own.DestroyLayer();
            EXPECT_TRUE(ReadWholeFile(inMemory) == ReadWholeFile(inFile)) << "the saved files differ";
            // Saved again, now with the statistics of the first save in the working copy.
            CRDPLayer again;
            ASSERT_TRUE(MakeWorkingCopy(again, inFile));
            ASSERT_TRUE(Edit(again));
            const std::string first = ReadWholeFile(inFile);
            EXPECT_EQ(SaveLayerOver(again, inFile.c_str(), inFile.c_str(), nullptr), SaveOutcome::kDone);
            again.DestroyLayer();
            EXPECT_TRUE(ReadWholeFile(inFile) == first) << "a second save differs";
        }
}

TEST(SaveLayerOver, AStopOrAFailureOfTheStatisticsLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        bool stop;
        SaveOutcome outcome;
    };
    for (const Case c :
         {Case{"stop", true, SaveOutcome::kCancelled}, Case{"failure", false, SaveOutcome::kFailed}})
        for (const int reports : {1, 40}) {
            SCOPED_TRACE(std::string(c.name) + " at report " + std::to_string(reports));
            TempDir dir;
            const std::string file = dir.File("user.rdp");
            CRDPLayer work;
            ASSERT_TRUE(UserFileAndEditedCopy(file, work));
            const std::string before = ReadWholeFile(file);
            FailingMeter meter(c.stop ? -1 : reports);
            if (c.stop) meter.StopAtReport(reports);
            EXPECT_EQ(SaveLayerOver(work, file.c_str(), file.c_str(), &meter), c.outcome);
            if (!c.stop) {
                EXPECT_EQ(::GetLastError(), ERROR_OPERATION_ABORTED);
            }
            work.DestroyLayer();
            EXPECT_TRUE(ReadWholeFile(file) == before) << "the file changed";
            EXPECT_EQ(NamesIn(dir), 1u) << "something was left beside the file";
        }
}

// Another program cuts the user's file just before or while the save runs (within its last page, where the
// bytes past the new end read as zeros without a fault, or by half, where a write out of the
// vanished pages fails with a code of its own): the save is refused naming the cut, the file
// stays as the other program left it and nothing is left beside it.
TEST(SaveLayerOver, AUserFileCutWhileTheSaveRunsIsRefusedNamingTheCut)
{
    struct Case {
        const char* name;
        bool half;
        int step;
        int threads;
        bool inJob;  // on a thread whose work has a read watch, as the viewer's save job has
    };
    for (const Case c :
         {Case{"by 100 bytes, first step", false, 1, 8, false},
          Case{"by 100 bytes, later", false, 40, 1, false}, Case{"by half, first step", true, 1, 8, false},
          Case{"by half, later", true, 40, 8, false}, Case{"by half, one thread", true, 40, 1, false},
          Case{"by half, before the save", true, 0, 8, false},
          Case{"in a job, by 100 bytes", false, 40, 8, true}, Case{"in a job, by half", true, 1, 1, true},
          Case{"in a job, before the save", true, 0, 8, true}}) {
        SCOPED_TRACE(c.name);
        std::optional<platform::ReadWatchScope> job;
        platform::ScopedRowDriverThreads threads(c.threads);
        TempDir dir;
        const std::string file = dir.File("user.rdp");
        CRDPLayer work;
        ASSERT_TRUE(UserFileAndEditedCopy(file, work));
        // The viewer mapped the working copy when it showed it, before its save job began.
        if (c.inJob) job.emplace(std::make_shared<platform::ReadWatch>(&ThrowLayerCut));
        const std::string before = ReadWholeFile(file);
        const std::int64_t size =
            c.half ? std::int64_t(before.size()) / 2 : std::int64_t(before.size()) - 100;
        CuttingMeter meter(file, size, c.step);
        if (c.step == 0) ASSERT_EQ(::truncate(file.c_str(), off_t(size)), 0);

        EXPECT_EQ(SaveLayerOver(work, file.c_str(), file.c_str(), &meter), SaveOutcome::kFailed);
        const std::string said = GetErrorMessage(::GetLastError()).str();
        EXPECT_NE(said.find("\"" + file + "\" was cut short by another program"), std::string::npos) << said;
        EXPECT_EQ(said.find("Incorrect function"), std::string::npos) << said;
        work.DestroyLayer();
        EXPECT_TRUE(ReadWholeFile(file) == before.substr(0, std::size_t(size))) << "the cut file was changed";
        EXPECT_EQ(NamesIn(dir), 1u) << "something was left beside the file";
    }
}

// A disk that fills up before the save or while the samples go in, which they do on a thread
// of their own beside the statistics: the save fails and says why, the user's file stays as it
// was with nothing beside it, and the same working copy saves once there is room again.
TEST(SaveLayerOver, ADiskThatFillsUpLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        std::int64_t room;  // bytes written before the disk is full; -1: not even the file's size fits
        int threads;
    };
    for (const Case c : {Case{"no room at all", -1, 8}, Case{"room for no sample", 0, 8},
                         Case{"full partway through the samples", std::int64_t(3) << 20, 8},
                         Case{"full partway through the samples, one thread", std::int64_t(3) << 20, 1}}) {
        SCOPED_TRACE(c.name);
        platform::ScopedRowDriverThreads threads(c.threads);
        TempDir dir;
        const std::string file = dir.File("user.rdp");
        CRDPLayer work;
        ASSERT_TRUE(UserFileAndEditedCopy(file, work));
        const std::string before = ReadWholeFile(file);
        {
            platform::SetAtomicFileFaults({platform::AtomicStep::kWrite, false, c.room});
            const SaveOutcome outcome = SaveLayerOver(work, file.c_str(), file.c_str(), nullptr);
            const DWORD error = ::GetLastError();
            platform::SetAtomicFileFaults({});
            EXPECT_EQ(outcome, SaveOutcome::kFailed);
            EXPECT_EQ(error, DWORD(ERROR_DISK_FULL));
        }
        EXPECT_TRUE(ReadWholeFile(file) == before) << "the file changed";
        EXPECT_EQ(NamesIn(dir), 1u) << "something was left beside the file";
        EXPECT_EQ(SaveLayerOver(work, file.c_str(), file.c_str(), nullptr), SaveOutcome::kDone);
        work.DestroyLayer();
        EXPECT_EQ(ReadLayer(file)[size_t(6 * 1024 + 5)], 42.0);
    }
}

}  // namespace

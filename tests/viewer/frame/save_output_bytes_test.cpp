// Every byte a viewer's save writes, pinned by recorded digests: the working copy's samples,
// fresh statistics (with their histograms) and the file's tags, on every sample type.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/row_driver.h"
#include "outside/basecore/tags.h"
#include "tests/support/layer_files.h"
#include "tests/support/output_bytes.h"
#include "viewer/frame/frame_save.h"

namespace {

using namespace tarvenix::test;

// The outputs recorded for the save, one entry per case and sample type, filled in from the
// included list; the test below checks fresh saves against them.
const RecordedOutput kRecorded[] = {
#include "tests/viewer/frame/save_output_bytes.inc"
};

TEST(SaveOutputBytes, ASaveWritesOnEveryTypeWhatItWroteBefore)
{
    // A single case run on every sample type: the callback gets the input file and an output path,
    // and leaves its third argument unused.
    const std::vector<OutputCase> cases = {
        {"save", AnySampleType,
         [](const std::string& in, const std::string& out, const std::string&) {
             // The output starts as a copy of the input, so the save writes over an existing file
             // with the input's tags.
             std::filesystem::copy_file(in, out);
             CRDPLayer work;
             // The layer is opened straight from the input rather than copied into a working file
             // of its own.
             ASSERT_TRUE(work.OpenLayer(in.c_str(), kOpenReadOnly));
             ASSERT_TRUE(work.SetValue(5, 6, 42.0));
             ASSERT_TRUE(work.SetValue(30, 20, -3.0, kImaginary));
             // The output path is given as both the file to write and its name; with no meter
             // there is no progress to report and no stop to ask for.
             EXPECT_EQ(SaveLayerOver(work, out.c_str(), out.c_str(), nullptr), SaveOutcome::kDone);
         }},
    };
    // The count comes from the array itself, so adding a recorded entry needs no change here.
    ExpectOutputsAsRecorded(cases, kRecorded, std::size(kRecorded));
}

// A working copy of several bands of rows saved in every state its statistics can be in: never
// computed, computed after the last edit, computed before edits that keep its extremes or
// before one that does not. Each gives the bytes recorded for it (the same for every state),
// on one thread and on several.
TEST(SaveOutputBytes, ALayerOfManyBandsSavesTheSameBytesWhateverItsStatisticsWere)
{
    // 613 x 457 samples: three bands of rows, the last one short. Digests of the saved file.
    const std::uint64_t kRecorded[17] = {0,
                                         0xaf58a65d2f0ee641ull,
                                         0x2a2c79820d9ffaeaull,
                                         0x7670593955cd6fdfull,
                                         0x06401dd4382e8f90ull,
                                         0xf8dfc9ff79bab33full,
                                         0xa9ee35b9dd070194ull,
                                         0x9a95dd0f6d8799a9ull,
                                         0x412491e3fb7f64cbull,
                                         0x0d0442e05c405181ull,
                                         0x887800c14d7b4df1ull,
                                         0x31432e427999b2b7ull,
                                         0xb5e14f7d3ec68d55ull,
                                         0x3eb98cf0f224887cull,
                                         0xb9092224f24f01c6ull,
                                         0xab8b0ba9f5e70473ull,
                                         0xe68a90b82b7699a1ull};
    constexpr int kWidth = 613, kHeight = 457;
    // Each state decides where StatisticCountRect runs among the edits, and so whether the
    // statistics held at save time still match the samples.
    enum class Computed { kNever, kAfterTheEdits, kBeforeEditsInsideTheRange, kBeforeANewMaximum };
    struct State {
        const char* name;
        Computed computed;
        int threads;
    };
    // Only the states whose statistics are never computed or computed last are also run on one
    // thread.
    const State states[] = {
        {"never computed", Computed::kNever, 8},
        {"never computed, one thread", Computed::kNever, 1},
        {"computed after the edits", Computed::kAfterTheEdits, 8},
        {"computed after the edits, one thread", Computed::kAfterTheEdits, 1},
        {"computed before edits inside the range", Computed::kBeforeEditsInsideTheRange, 8},
        {"computed before a new maximum", Computed::kBeforeANewMaximum, 8}};
    auto inside = [](CRDPLayer& work) {
        return work.SetValue(5, 6, 42.0) && work.SetValue(30, 20, -3.0, kImaginary);
    };
    // Position (600, 400) lies inside the 613 x 457 layer, in its last band of rows.
    auto maximum = [](CRDPLayer& work) { return work.SetValue(600, 400, 5.0e6); };
    for (int type = 1; type <= 16; ++type) {
        SCOPED_TRACE(typeInfo(type).name);
        TempDir dir;
        const std::string in = dir.File("in.rdp");
        // Floating samples include NaN parts, which the statistics leave out.
        std::vector<double> values = DigestInputValues(type, kWidth, kHeight, 3);
        if (typeInfo(type).floating)
            for (std::size_t i = 0; i < values.size(); i += 7919) values[i] = std::nan("");
        ASSERT_TRUE(WriteLayer(in, kWidth, kHeight, type, values));
        const char description[] = "several bands";
        // The size includes the terminating zero, so 13 letters give 14 bytes.
        ASSERT_TRUE(SetTag(in.c_str(), TAG_DESCRIPTION, sizeof description, description));
        for (const State& s : states) {
            SCOPED_TRACE(s.name);
            platform::ScopedRowDriverThreads threads(s.threads);
            // The output is removed first because copy_file reports an error when the target
            // already exists.
            const std::string out = dir.File("out.rdp");
            std::filesystem::remove(out);
            std::filesystem::copy_file(in, out);
            CRDPLayer work, file;
            // The working copy is a new temporary layer filled from the read-only input.
            ASSERT_TRUE(file.OpenLayer(in.c_str(), kOpenReadOnly));
            ASSERT_TRUE(work.CreateLayerTempName(kWidth, kHeight, type));
            ASSERT_TRUE(work.ReadData(&file, CPoint(0, 0), CPoint(0, 0), CSize(-1, -1)));
            switch (s.computed) {
                case Computed::kNever:
                    ASSERT_TRUE(inside(work) && maximum(work));
                    break;
                case Computed::kAfterTheEdits:
                    ASSERT_TRUE(inside(work) && maximum(work) && work.StatisticCountRect(nullptr));
                    break;
                case Computed::kBeforeEditsInsideTheRange:
                    ASSERT_TRUE(maximum(work) && work.StatisticCountRect(nullptr) && inside(work));
                    break;
                case Computed::kBeforeANewMaximum:
                    // Here the statistics are taken before 5.0e6 is written, so the extremes they
                    // hold no longer cover the samples.
                    ASSERT_TRUE(inside(work) && work.StatisticCountRect(nullptr) && maximum(work));
                    break;
            }
            EXPECT_EQ(SaveLayerOver(work, out.c_str(), out.c_str(), nullptr), SaveOutcome::kDone);
            work.DestroyLayer();
            const std::string bytes = ReadWholeFile(out);
            // A 64-bit FNV-1a digest of every byte of the saved file, taken with the standard
            // offset basis and prime.
            std::uint64_t digest = 0xcbf29ce484222325ull;
            for (const char c : bytes) digest = (digest ^ std::uint64_t(std::uint8_t(c))) * 0x100000001b3ull;
            // The table is indexed by type directly, which is why entry 0 is an unused zero.
            if (digest != kRecorded[type]) {
                ADD_FAILURE() << "the saved file differs from the recorded one";
                // The new digest is printed in the table's own form, so a changed output can be
                // copied in.
                std::printf("    type %d: 0x%016llxull\n", type, static_cast<unsigned long long>(digest));
            }
        }
    }
}

}  // namespace

/*
 * Tests the two texture jobs, Texture_Analis_First and Texture_Analis_Second, by writing input
 * layers into a temporary directory, running a job on a parameter record with a recording meter,
 * and reading the output layer back. Successful runs are compared with a reference computation
 * over the input's level range. They also check the meter's task names and states, the F32 output
 * type, the border value, the copied description tag and the stored minimum and maximum. Failure
 * runs check the error box shown through the modal responder, the meter's failure mark and that no
 * output is left. Further tests cover oversized windows, flat images, extreme ranges,
 * pre-trimming, every real sample type and inputs without a statistics block.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/texture/texture_job.h"
#include "outside/basecore/tags.h"
#include "tests/modules/texture/texture_test_support.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"

namespace {

using namespace texturetest;
using tarvenix::test::Responder;
using tarvenix::test::TempDir;

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Builds a heap parameter record whose input and output point into the caller's strings, so those
// strings must outlive the job's run. The statistic name is what the meter reports as the third
// task, and the error caption is the one the failure test compares against.
STextureParam* Record(const std::string& in, const std::string& out, int statistic, int window,
                      int direction = 0, int distance = 1, int preTrimming = 0)
{
    auto* r = new STextureParam;
    r->input = in.c_str();
    r->output = out.c_str();
    r->statistic = statistic;
    r->statisticName = "the statistic";
    r->window = window;
    r->direction = std::uint8_t(direction);
    r->distance = std::uint8_t(distance);
    r->preTrimming = preTrimming;
    r->errorCaption = "Texture Analisis: Error";
    return r;
}

// Samples 10 + 3x + 7y plus (7x + 13y) mod 5, so neighbouring differences vary and texture
// statistics are not constant. For example, (0,0) gives 10, (1,0) gives 10 + 3 + 2 = 15 and (1,1)
// gives 10 + 3 + 7 + 0 = 20.
std::vector<double> Ramp(int width, int height)
{
    std::vector<double> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) v.push_back(10 + x * 3 + y * 7 + ((x * 7 + y * 13) % 5));
    return v;
}

/// What a job must write: the plain computation over the file's samples with the file's
/// level range, `border` in the frame.
std::vector<float> Expected(const std::string& path, int dimensionality, const STextureParam& r, float border)
{
    CRDPLayer layer;
    // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(layer.OpenLayer(path.c_str(), kOpenReadOnly));
    // A nonzero preTrimming asks for the trimmed level range, matching what the job uses.
    const LevelRange range = TextureLevelRange(layer, r.preTrimming != 0);
    int w = 0, h = 0;
    const auto values = ReadLayer(path, &w, &h);
    const TextureSpec spec{dimensionality, r.statistic, r.window, r.direction, r.distance};
    return ReferenceTexture(ImageOf(values, w, h), range, spec, border);
}

// Dimensionality 0 selects Texture_Analis_First and 1 selects Texture_Analis_Second.
struct SuccessCase {
    const char* name;
    int dimensionality, statistic, window, direction, distance;
};

TEST(TextureJob, WritesTheStatisticAsAFloatLayerWithItsBorderAndTheInputsTags)
{
    // Two first-order and two co-occurrence statistics, with windows from 3 to 7, directions 0 to
    // 2 and distances 1 to 3.
    const SuccessCase cases[] = {
        {"first-order Mean", 0, kFirstMean, 5, 0, 1},
        {"first-order Entropy", 0, kFirstEntropy, 3, 0, 1},
        {"co-occurrence Contrast", 1, kGlcmContrast, 5, 2, 2},
        {"co-occurrence Correlation", 1, kGlcmCorrelation, 7, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Responder().Reset();
        TempDir dir;
        const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
        ASSERT_TRUE(WriteLayer(in, 23, 17, int(DataType::U16), Ramp(23, 17)));
        // The length 6 covers the five letters and the terminating NUL; the same tag is read back
        // from the output.
        ASSERT_TRUE(SetTag(in.c_str(), TAG_DESCRIPTION, 6, "speck"));
        double border = 0;
        // Only the first-order Mean expects a nonzero frame: the input's mean mapped onto 0..255
        // by (mean - min) * 255 / (max - min). Every other statistic expects a border of 0.
        if (c.dimensionality == 0 && c.statistic == kFirstMean) {
            CRDPLayer layer;
            ASSERT_TRUE(layer.OpenLayer(in.c_str(), kOpenReadOnly));
            border = (layer.Mean() - layer.Min()) * 255 / (layer.Max() - layer.Min());
        }
        STextureParam* record = Record(in, out, c.statistic, c.window, c.direction, c.distance);
        // The reference is taken from the input alone, before the job runs.
        const auto want = Expected(in, c.dimensionality, *record, float(border));
        RecordingMeter meter;
        (c.dimensionality == 0 ? Texture_Analis_First : Texture_Analis_Second)(record, &meter);

        // A successful run must show no message box.
        EXPECT_TRUE(Responder().Asked().empty());
        EXPECT_FALSE(meter.FailureMarked());
        EXPECT_EQ(meter.Tasks(), (std::vector<std::string>{"Creating output file", "Data preparing...",
                                                           "the statistic", "Count statisticses."}));
        // Every one of the four tasks must end in TASK_COMPLETE.
        EXPECT_EQ(meter.States(), std::vector<int>(4, TASK_COMPLETE));
        int w = 0, h = 0, type = 0;
        const auto got = ReadLayer(out, &w, &h, &type);
        ASSERT_EQ(type, int(DataType::F32));
        ASSERT_EQ(w, 23);
        ASSERT_EQ(h, 17);
        // The tolerance is about three float steps relative to the wanted value, plus 1e-9 for
        // values that are zero.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 4e-7 * std::fabs(want[i]) + 1e-9) << i;
        // Pixel (0,0) always lies in the frame, so it must hold the border exactly as a float.
        EXPECT_EQ(float(got[0]), float(border));
        char text[6] = {};
        EXPECT_TRUE(GetTag(out.c_str(), TAG_DESCRIPTION, 6, text));
        EXPECT_STREQ(text, "speck");
        // The stored statistics are those of the computed area.
        const int k = c.window / 2;
        // The interior spans the pixels at least window/2 from each edge. For a 23 by 17 image and
        // window 5, that is x from 2 to 20 and y from 2 to 14.
        double lo = 1e300, hi = -1e300;
        for (int y = k; y < h - k; ++y)
            for (int x = k; x < w - k; ++x) {
                lo = std::min(lo, got[std::size_t(y) * w + x]);
                hi = std::max(hi, got[std::size_t(y) * w + x]);
            }
        CRDPLayer result;
        ASSERT_TRUE(result.OpenLayer(out.c_str(), kOpenReadOnly));
        // The stored minimum and maximum must equal those of the interior exactly, not those of
        // the whole layer.
        EXPECT_EQ(result.Min(), lo);
        EXPECT_EQ(result.Max(), hi);
    }
}

struct FailureCase {
    const char* name;
    int inputType;  // 0: no input file
    bool outputCreatable;
    double stopAt;     // the user's stop at this row; -1: none
    const char* text;  // the one box's text before the path; null: no box
    bool textHasPath;
};

TEST(TextureJob, FailuresTellTheUserOnceAndLeaveNoOutput)
{
    // Three cases expect one error box. The cancel case stops the meter at row 6 and expects no
    // box.
    const FailureCase cases[] = {
        {"input not openable", 0, true, -1, "Can't open file: \r\n ", true},
        {"output not creatable", int(DataType::U8), false, -1, "Can't create file: \r\n ", true},
        {"complex input", int(DataType::C64), true, -1, "Incorrect type of input file", false},
        {"cancel", int(DataType::F32), true, 6, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Responder().Reset();
        TempDir dir;
        const std::string in = dir.File("in.rdp");
        // A path under a folder that does not exist cannot be created.
        const std::string out = c.outputCreatable ? dir.File("out.rdp") : dir.File("no/such/folder/out.rdp");
        if (c.inputType) {
            // Complex types hold two values per sample, so twice as many values are supplied.
            const int parts = isComplexType(c.inputType) ? 2 : 1;
            ASSERT_TRUE(WriteLayer(in, 20, 20, c.inputType, Ramp(20 * parts, 20)));
        }
        RecordingMeter meter;
        meter.StopAt(c.stopAt);
        // Both jobs run with the same meter and must fail in the same way.
        for (auto job : {Texture_Analis_First, Texture_Analis_Second}) {
            Responder().Reset();
            // The box is answered with IDOK only when one is expected.
            if (c.text) Responder().AnswerMessageBox(IDOK);
            job(Record(in, out, 1, 3), &meter);
            // Even the cancelled run, which got past creating the output, must leave no output
            // file.
            EXPECT_FALSE(Exists(out));
            EXPECT_TRUE(meter.FailureMarked());
            const auto& asked = Responder().Asked();
            if (!c.text) {
                EXPECT_TRUE(asked.empty());
                continue;
            }
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(std::string(asked[0].caption), "Texture Analisis: Error");
            EXPECT_EQ(asked[0].Icon(), UINT(MB_ICONERROR));
            // An input that is not there is told so after its path.
            EXPECT_EQ(std::string(asked[0].text),
                      std::string(c.text) + (c.textHasPath ? (c.inputType ? out : in) : "") +
                          (c.textHasPath && !c.inputType ? "\nFile not found" : ""));
        }
        // The jobs must not remove the input.
        if (c.inputType) {
            EXPECT_TRUE(Exists(in));
        }
    }
}

TEST(TextureJob, WindowLargerThanTheImageGivesAllBorderWithSoundStatistics)
{
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    ASSERT_TRUE(WriteLayer(in, 6, 4, int(DataType::F32), Ramp(6, 4)));
    double border = 0;
    {
        CRDPLayer layer;
        ASSERT_TRUE(layer.OpenLayer(in.c_str(), kOpenReadOnly));
        border = (layer.Mean() - layer.Min()) * 255 / (layer.Max() - layer.Min());
    }
    RecordingMeter meter;
    // Window 7 reaches three pixels from its centre, but the image is only 6 by 4, so no pixel has
    // a full window and all 24 values are border.
    Texture_Analis_First(Record(in, out, kFirstMean, 7), &meter);
    EXPECT_TRUE(Responder().Asked().empty());
    const auto got = ReadLayer(out);
    ASSERT_EQ(got.size(), 24u);
    // The output is F32, so the border is compared after rounding to float.
    for (double v : got) EXPECT_EQ(v, double(float(border)));
    CRDPLayer result;
    ASSERT_TRUE(result.OpenLayer(out.c_str(), kOpenReadOnly));
    EXPECT_EQ(result.Min(), double(float(border)));
    EXPECT_EQ(result.Max(), double(float(border)));
}

TEST(TextureJob, AFlatImageHasAnEmptyRangeWithLevelsAndMeanBorderZero)
{
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    // 72 equal samples make max equal min, so the border formula of the first test would give 0/0
    // here. The job must write 0 everywhere instead.
    ASSERT_TRUE(WriteLayer(in, 9, 8, int(DataType::F64), std::vector<double>(72, 1234.5)));
    // Both the stored range and the trimmed range must handle the empty span.
    for (int trimmed : {0, 1}) {
        RecordingMeter meter;
        Texture_Analis_First(Record(in, out, kFirstMean, 3, 0, 1, trimmed), &meter);
        EXPECT_TRUE(Responder().Asked().empty());
        EXPECT_EQ(ReadLayer(out), std::vector<double>(72, 0.0));
    }
}

TEST(TextureJob, ARangeNearTheSmallestDoublesGivesTheLevelsOfAnyOtherRange)
{
    // Samples 1e-310 + j q with q two of the smallest subnormal steps, each level j = 0..255
    // once: a range of 510 such steps, so narrow that 255 over it overflows. Every sample has
    // level j exactly, so the jobs write what they write for a layer of the levels themselves.
    const int w = 16, h = 16;
    const double base = 1e-310, q = 2 * std::numeric_limits<double>::denorm_min();
    std::vector<double> levels, tiny;
    for (int i = 0; i < w * h; ++i) {
        // 37 is odd and so coprime with 256, so i = 0..255 visits each level j exactly once.
        const int j = (i * 37) % 256;
        levels.push_back(j);
        tiny.push_back(base + j * q);
    }
    TempDir dir;
    const std::string plain = dir.File("levels.rdp"), narrow = dir.File("narrow.rdp");
    ASSERT_TRUE(WriteLayer(plain, w, h, int(DataType::F64), levels));
    ASSERT_TRUE(WriteLayer(narrow, w, h, int(DataType::F64), tiny));
    {
        CRDPLayer layer;
        ASSERT_TRUE(layer.OpenLayer(narrow.c_str(), kOpenReadOnly));
        // Differences of these subnormals are exact, so the span is exactly 255 steps of q.
        ASSERT_EQ(layer.Max() - layer.Min(), 255 * q);
        const LevelRange range = TextureLevelRange(layer, false);
        // The lowest, middle and highest levels must each come out exactly.
        for (int j : {0, 1, 127, 128, 254, 255}) EXPECT_EQ(TextureLevel(base + j * q, range), j);
    }
    const struct {
        int dimensionality, statistic;
    } jobs[] = {{0, kFirstMean}, {0, kFirstEntropy}, {1, kGlcmContrast}};
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.statistic);
        // The want and got files are overwritten for each statistic.
        const std::string want = dir.File("want.rdp"), got = dir.File("got.rdp");
        RecordingMeter wantMeter, gotMeter;
        const auto run = job.dimensionality == 0 ? Texture_Analis_First : Texture_Analis_Second;
        run(Record(plain, want, job.statistic, 3), &wantMeter);
        run(Record(narrow, got, job.statistic, 3), &gotMeter);
        EXPECT_TRUE(Responder().Asked().empty());
        const auto values = ReadLayer(got);
        // Outputs must match bit for bit, not just within a tolerance.
        EXPECT_EQ(values, ReadLayer(want));
        // A positive maximum rules out both outputs agreeing only by being all zero.
        EXPECT_GT(*std::max_element(values.begin(), values.end()), 0.0);
    }
}

TEST(TextureJob, ARangeWiderThanTheLargestDoubleGivesItsLevels)
{
    // Samples from -1.5e308 to 1.5e308 in steps of 0.6e308: levels 0, 51, ..., 255, though
    // max - min is past the largest double. One window, so the centre holds the statistic of
    // these nine levels and the frame the border value.
    const int levels[9] = {0, 51, 102, 153, 204, 255, 0, 255, 102};
    std::vector<double> values;
    // Integer division l / 51 gives 0..5, so the factor runs from -2.5 to 2.5. For example, l =
    // 102 gives -0.5 * 0.6e308 = -0.3e308, and the span of 3e308 exceeds the largest double of
    // about 1.8e308.
    for (int l : levels) values.push_back((l / 51 - 2.5) * 0.6e308);
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    ASSERT_TRUE(WriteLayer(in, 3, 3, int(DataType::F64), values));
    {
        CRDPLayer layer;
        ASSERT_TRUE(layer.OpenLayer(in.c_str(), kOpenReadOnly));
        const LevelRange range = TextureLevelRange(layer, false);
        // Every sample must map exactly to its intended level despite the overflowing span.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(TextureLevel(values[std::size_t(i)], range), levels[i]) << i;
    }
    // Sum 1122 and sum of squares 218484 over nine levels; the vertical neighbour pairs differ
    // by 153 five times and by 51 once.
    const double mean = 1122.0 / 9;
    // Index 4 is the centre of the single 3 by 3 window. Only Mean has a nonzero border, the level
    // mean itself.
    const struct {
        int dimensionality, statistic;
        double centre, border;
    } jobs[] = {{0, kFirstMean, mean, mean},
                {0, kFirstStdDev, std::sqrt(218484.0 / 9 - mean * mean), 0},
                {1, kGlcmContrast, (5 * 153.0 * 153 + 51 * 51) / 6, 0}};
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.statistic);
        RecordingMeter meter;
        (job.dimensionality == 0 ? Texture_Analis_First : Texture_Analis_Second)(
            Record(in, out, job.statistic, 3), &meter);
        EXPECT_TRUE(Responder().Asked().empty());
        const auto got = ReadLayer(out);
        ASSERT_EQ(got.size(), 9u);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(got[std::size_t(i)], i == 4 ? job.centre : job.border, 1e-3) << i;
    }
}

TEST(TextureJob, PreTrimmingPilesOutliersAtTheEndLevels)
{
    // 0..99 everywhere, one sample far below and one far above: the histogram cuts both.
    const int w = 40, h = 40;
    std::vector<double> values;
    // Values 37i mod 100 fill 0..99.
    for (int i = 0; i < w * h; ++i) values.push_back(double((i * 37) % 100));
    // Two outliers, at (10,10) and (30,30).
    values[std::size_t(10 * w + 10)] = -10000;
    values[std::size_t(30 * w + 30)] = 10000;
    TempDir dir;
    const std::string in = dir.File("in.rdp"), out = dir.File("out.rdp");
    ASSERT_TRUE(WriteLayer(in, w, h, int(DataType::F32), values));
    {
        CRDPLayer layer;
        ASSERT_TRUE(layer.OpenLayer(in.c_str(), kOpenReadOnly));
        const LevelRange trimmed = TextureLevelRange(layer, true);
        // The trimmed range starts above the low outlier, and its top level, min + 255 / scale,
        // lies below the high outlier.
        EXPECT_GT(trimmed.min, -10000.0);
        EXPECT_LT(trimmed.min + 255 / trimmed.scale, 10000.0);
        // Outliers beyond the trimmed range clamp to the end levels 0 and 255.
        EXPECT_EQ(TextureLevel(-10000, trimmed), 0);
        EXPECT_EQ(TextureLevel(10000, trimmed), 255);
        // Untrimmed, the outliers take the ends and the rest crowds in the middle.
        const LevelRange stored = TextureLevelRange(layer, false);
        // Untrimmed, the span is 20000, so 0 maps near 127.5 and 99 only about 1.3 levels higher.
        EXPECT_NEAR(TextureLevel(0, stored), 127.5, 1);
        EXPECT_NEAR(TextureLevel(99, stored), 127.5, 2);
    }
    STextureParam* record = Record(in, out, kFirstStdDev, 3, 0, 1, 1);
    // Standard deviation has a border of 0.
    const auto want = Expected(in, 0, *record, 0.0f);
    RecordingMeter meter;
    Texture_Analis_First(record, &meter);
    const auto got = ReadLayer(out);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 4e-7 * std::fabs(want[i]) + 1e-9) << i;
}

TEST(TextureJob, EveryRealTypeGivesTheSameOutputForTheSameValues)
{
    std::vector<double> values;
    // Values 29i mod 101 lie in 0..100, so every type from 1 to 8 can hold them.
    for (int i = 0; i < 15 * 12; ++i) values.push_back(double((i * 29) % 101));
    TempDir dir;
    for (int statistic : {kGlcmEntropy, kGlcmHomogeneity}) {
        std::vector<double> first;
        for (int type = 1; type <= 8; ++type) {
            SCOPED_TRACE(type);
            const std::string in = dir.File("in" + std::to_string(type) + ".rdp");
            const std::string out = dir.File("out" + std::to_string(type) + ".rdp");
            ASSERT_TRUE(WriteLayer(in, 15, 12, type, values));
            RecordingMeter meter;
            // A 5 by 5 window, direction 3, distance 1.
            Texture_Analis_Second(Record(in, out, statistic, 5, 3, 1), &meter);
            const auto got = ReadLayer(out);
            // The first type's output is the reference for all the others.
            if (type == 1)
                first = got;
            else
                EXPECT_EQ(got, first);
        }
    }
}

TEST(TextureJob, AnInputWithoutStatisticsGetsTheLevelsOfItsComputedOnesAndStaysUnchanged)
{
    // A file of another writer may carry no statistics block: its levels then come from
    // statistics computed in memory, the same as those the file would have stored.
    TempDir dir;
    for (int statistic : {kFirstMean, kFirstEntropy}) {
        SCOPED_TRACE(statistic);
        const std::string with = dir.File("with.rdp"), bare = dir.File("bare.rdp");
        const std::string want = dir.File("want.rdp"), got = dir.File("got.rdp");
        ASSERT_TRUE(WriteLayer(with, 23, 17, int(DataType::F32), Ramp(23, 17)));
        // The copy is identical except for the statistics tag, which is removed next.
        std::filesystem::copy_file(with, bare, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(DeleteTag(bare.c_str(), TAG_STATISTICS));
        // A snapshot of the bare file, to confirm the job does not write computed statistics back
        // into it.
        const auto bareBytes = tarvenix::test::ReadWholeFile(bare);
        RecordingMeter withMeter, bareMeter;
        Texture_Analis_First(Record(with, want, statistic, 5), &withMeter);
        Texture_Analis_First(Record(bare, got, statistic, 5), &bareMeter);
        EXPECT_TRUE(Responder().Asked().empty());
        EXPECT_FALSE(bareMeter.FailureMarked());
        const auto values = ReadLayer(got);
        // Levels from computed statistics must give exactly the output of levels from stored ones.
        ASSERT_EQ(values, ReadLayer(want));
        EXPECT_GT(*std::max_element(values.begin(), values.end()), 0.0);
        EXPECT_EQ(tarvenix::test::ReadWholeFile(bare), bareBytes);
    }
}

}  // namespace

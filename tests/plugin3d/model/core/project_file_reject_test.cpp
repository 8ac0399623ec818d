// Damaged and crafted project files are refused with a message, never read past their
// end, and never nest deeper than the reader allows.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "platform/forms/exceptions.h"
#include "plugin3d/model/core/k_project.h"
#include "plugin3d/model/core/k_project_stream.h"
#include "tests/plugin3d/model/core/project_test_support.h"
#include "tests/support/test_environment.h"

using namespace kelvora::test;
using tarvenix::test::TempDir;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds one real project file, then hands the loader damaged copies of it and checks what comes
// back; every entry of the Rejects table must fail with this exact message. SampleFile saves a
// TKTestProject once and keeps its bytes. Each Reject pairs a label with a function that patches
// or rebuilds those bytes. LayoutOf and PartsOf locate the block size fields and records those
// patches target, and PartsOf(...).Bytes() reassembles edited blocks. Further tests cover deep and
// wide class trees, pipes and folders, a file truncated mid-read, and a seeded fuzz run.
constexpr char kFormatError[] = "Invalid Kelvora Project file format";
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// A small real file: a tree of four nodes and three objects that refer to each other.
const Bytes& SampleFile()
{
    // Built on first use and kept for the whole run, so every case patches the same bytes and the
    // offsets found in them never change between cases.
    static const Bytes bytes = [] {
        RegisterProjectTestClasses();
        TempDir dir;
        TOwned<TKTestProject> project(TKTestProject::New());
        project->SetName("Sample");
        project->setting = 9;
        TKDataBranch* a = TKDataBranch::NewNamed("a", 1, TKData::OfKey(3));
        project->tree->AddChild(a)->AddChild(TKDataBranch::NewNamed("a1"));
        project->tree->AddChild(TKDataBranch::NewNamed("b"));
        TKTestLinked* items[3];
        for (auto*& item : items) item = project->Add(TKTestLinked::New());
        // Each item's partner is the next one, and the last wraps to the first (0→1, 1→2, 2→0), so
        // item 0 refers to an item not yet read when it is loaded.
        for (int i = 0; i < 3; ++i) items[i]->partner = items[(i + 1) % 3];
        const std::string path = dir.File("sample.ktp");
        project->SaveToFile(path);
        return ReadBytes(path);
    }();
    return bytes;
}

// Loads bytes into a fresh project; the message of its failure, "" when it loads.
std::string LoadError(const Bytes& bytes)
{
    // Each call writes into its own temporary folder, so one case's file never carries into the
    // next.
    TempDir dir;
    const std::string path = dir.File("damaged.ktp");
    WriteBytes(path, bytes);
    // The project is made and dropped inside the lambda, so a load that fails partway also frees a
    // half-read project.
    return ErrorOf([&] {
        TOwned<TKTestProject> project(TKTestProject::New());
        project->LoadFromFile(path);
    });
}

// A copy of the sample with the four bytes at at replaced by v; at + 4 must lie within the sample.
Bytes WithInt32(std::size_t at, std::int32_t v)
{
    Bytes bytes = SampleFile();
    SetInt32At(bytes, at, v);
    return bytes;
}

// The first length bytes of the sample; length must not exceed its size.
Bytes CutAt(std::size_t length)
{
    const Bytes& bytes = SampleFile();
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
}

// An objects block whose data tree nests depth records, one inside the other.
Bytes NestedTreeBlock(int depth, std::int32_t treeClass)
{
    // payload[level] is what a record of that level carries after its 12-byte head (class, id,
    // size): a 4-byte child count, its child's whole record and 16 bytes of its own fields. For
    // depth 2, payload[2] = 20 and payload[1] = 4 + 12 + 20 + 16 = 52, so the block is 64 + 4
    // bytes.
    std::vector<std::int64_t> payload(std::size_t(depth) + 1);
    payload[std::size_t(depth)] = 4 + 16;  // the innermost node: no children, then its fields
    for (int level = depth - 1; level >= 1; --level)
        payload[std::size_t(level)] = 4 + 12 + payload[std::size_t(level) + 1] + 16;
    Bytes block;
    // Every head with its child count comes first, outermost first, each level using its own
    // number as id; the zeroed fields of all levels follow together, because each record's fields
    // come after its child.
    for (int level = 1; level <= depth; ++level) {
        PutInt32(block, treeClass);
        PutInt32(block, level);
        PutInt32(block, std::int32_t(payload[std::size_t(level)]));
        PutInt32(block, level == depth ? 0 : 1);
    }
    for (int level = 1; level <= depth; ++level) block.insert(block.end(), 16, 0);  // name, data, tag, flag
    PutInt32(block, 0);                                                             // no items
    return block;
}

// One table entry: what names the case in test names and output, and make builds its bytes only
// when the case runs.
struct Reject {
    std::string what;
    std::function<Bytes()> make;
};

// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const Reject& r, std::ostream* out)
{
    *out << r.what;
}

// The offset of a block's size field in the sample: D, M, T, H, B.
std::size_t BlockField(int block)
{
    // The layout is recomputed from the sample on each call; block is 0 to 4, in the order of
    // names in Rejects.
    const KtpLayout layout = LayoutOf(SampleFile());
    const std::size_t fields[] = {layout.d, layout.m, layout.t, layout.h, layout.b};
    return fields[block];
}

std::size_t Record(bool last)
{
    // The head offset of the tree root's record when last is false, and of the last item's record
    // when it is true.
    const KtpLayout layout = LayoutOf(SampleFile());
    return last ? layout.records.back() : layout.records.at(0);
}

// The table is made when the tests are listed, before any unit runs: each entry makes its
// file only when it runs.
std::vector<Reject> Rejects()
{
    std::vector<Reject> rejects;
    const char* names[] = {"D", "M", "T", "H", "B"};
    for (int block = 0; block < 5; ++block) {
        const std::string name = names[block];
        // Four damages per block size field: negative, one byte longer than what follows the
        // field, the largest int32, and the file cut halfway through the block's content.
        rejects.push_back({name + " is -1", [block] { return WithInt32(BlockField(block), -1); }});
        rejects.push_back({name + " runs past the end", [block] {
                               const std::size_t at = BlockField(block);
                               // size - at - 4 bytes follow the field, so one more makes the block
                               // end one byte past the file.
                               return WithInt32(at, std::int32_t(SampleFile().size() - at - 4 + 1));
                           }});
        rejects.push_back({name + " is 2^31 - 1", [block] { return WithInt32(BlockField(block), kMaxInt); }});
        rejects.push_back({"cut inside " + name, [block] {
                               const std::size_t at = BlockField(block);
                               // Cuts at the middle of the block's content as read from its own
                               // size field; for example, a 40-byte block whose field sits at 100
                               // leaves 124 bytes.
                               return CutAt(at + 4 + std::size_t(Int32At(SampleFile(), at)) / 2);
                           }});
    }
    // The signature is the first 8 bytes (PartsOf copies that many), so 5 leaves it unfinished.
    rejects.push_back({"cut inside the signature", [] { return CutAt(5); }});
    rejects.push_back({"an empty file", [] { return Bytes{}; }});
    rejects.push_back({"4096 modules", [] {
                           KtpParts parts = PartsOf(SampleFile());
                           // The modules block becomes a count of 4096 with no entries after it.
                           parts.modules.clear();
                           PutInt32(parts.modules, 4096);
                           return parts.Bytes();
                       }});
    rejects.push_back({"a version block near 2^31", [] {
                           KtpParts parts = PartsOf(SampleFile());
                           parts.modules.clear();
                           PutInt32(parts.modules, 1);
                           // One entry of size 9: a 4-byte length, the one-letter name and a
                           // 4-byte value.
                           PutInt32(parts.modules, 4 + 1 + 4);  // E: the name "m" and V
                           PutString(parts.modules, "m");
                           PutInt32(parts.modules, kMaxInt - 4);  // V + n + 8 passes 2^31
                           return parts.Bytes();
                       }});
    // Offset 8 in a record head is its size field (class, id, size); here it is the tree root's.
    rejects.push_back({"P is negative", [] { return WithInt32(Record(false) + 8, -1); }});
    rejects.push_back({"P runs past the end", [] {
                           const std::size_t at = Record(true);
                           // size - at covers everything from the last item's head to the end, so
                           // with its 12-byte head the record claims 12 bytes past the file.
                           return WithInt32(at + 8, std::int32_t(SampleFile().size() - at));
                       }});
    rejects.push_back({"object records nested 10,000 deep", [] {
                           KtpParts parts = PartsOf(SampleFile());
                           // The nested records take the class id of the sample's tree root from
                           // the first field of its head, so each level is of a class the sample
                           // already loads.
                           parts.objects = NestedTreeBlock(10000, Int32At(SampleFile(), Record(false)));
                           return parts.Bytes();
                       }});
    return rejects;
}

class ProjectFileRejects : public ::testing::TestWithParam<Reject> {};

TEST_P(ProjectFileRejects, WithTheFormatError)
{
    // make runs here, inside the test, so an entry whose construction throws fails only its own
    // case.
    EXPECT_EQ(LoadError(GetParam().make()), kFormatError);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// "D is -1" becomes "D_is__1".
INSTANTIATE_TEST_SUITE_P(Malformed, ProjectFileRejects, ::testing::ValuesIn(Rejects()), [](const auto& info) {
    std::string name;
    for (char c : info.param.what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(ProjectFileLimits, TheSampleLoadsAndRecordsNestedToTheLimitToo)
{
    // The untouched sample must load, so the refusals above come from the damage alone.
    EXPECT_EQ(LoadError(SampleFile()), "");
    KtpParts parts = PartsOf(SampleFile());
    // 4000 levels must load while 10,000 are refused, which puts the reader's nesting limit
    // between the two.
    parts.objects = NestedTreeBlock(4000, Int32At(SampleFile(), Record(false)));
    EXPECT_EQ(LoadError(parts.Bytes()), "");
}

TEST(ProjectFileLimits, AClassTreeNested100000DeepLoads)
{
    KtpParts parts = PartsOf(SampleFile());
    parts.classTree.clear();
    constexpr int kDepth = 100000;
    // The root keeps id 1 and the name TKObject with one child; below it hang kDepth nodes named X
    // with ids from 101, each holding the next and the last holding none.
    PutClassNode(parts.classTree, 1, 1, 0, "TKObject");
    for (int i = 1; i <= kDepth; ++i) PutClassNode(parts.classTree, i < kDepth ? 1 : 0, 100 + i, 0, "X");
    TempDir dir;
    const std::string path = dir.File("deep.ktp");
    WriteBytes(path, parts.Bytes());
    TOwned<TKTestProject> project(TKTestProject::New());
    project->LoadFromFile(path);
    // No class of the file is known any more: its records are skipped.
    EXPECT_EQ(project->tree, nullptr);
    EXPECT_TRUE(project->items.empty());
    int depth = 0;
    // Follows the first child until a node has none, so a chain of kDepth nodes under the root
    // counts kDepth.
    for (TKBranch* node = project->ClassTree(); node->Count() > 0; node = node->GetChild(0)) ++depth;
    EXPECT_EQ(depth, kDepth);
    project->SaveToFile(dir.File("again.ktp"));  // the deep tree is let go for a fresh one
    EXPECT_EQ(project->ClassTree()->Count(), 0);
}

// A class tree of 400,000 children (9 MB of file) is read and let go in steps that grow with
// the children, not with their square.
TEST(ProjectFileLimits, AClassTreeOf400000ChildrenLoadsAndIsLetGo)
{
    KtpParts parts = PartsOf(SampleFile());
    parts.classTree.clear();
    constexpr int kChildren = 400000;
    // One root with kChildren leaves, each with its own id from 100 upward and uses of 0.
    PutClassNode(parts.classTree, kChildren, 1, 0, "TKObject");
    for (int i = 0; i < kChildren; ++i) PutClassNode(parts.classTree, 0, 100 + i, 0, "Unknown");
    TempDir dir;
    const std::string path = dir.File("wide.ktp");
    WriteBytes(path, parts.Bytes());
    TOwned<TKTestProject> project(TKTestProject::New());
    project->LoadFromFile(path);
    EXPECT_EQ(project->ClassTree()->Count(), kChildren);
    // Frees the project inside the test, so releasing the wide tree is part of this test.
    project.reset();
}

TEST(ProjectFileLimits, ANamedPipeOrAFolderIsRefusedSayingWhatItIs)
{
    TempDir dir;
    const std::string pipe = dir.File("pipe.ktp");
    // A pipe that only the owner can read and write.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TOwned<TKTestProject> project(TKTestProject::New());
    EXPECT_EQ(ErrorOf([&] { project->LoadFromFile(pipe); }),
              "\"" + pipe + "\" is a named pipe, not a project file");
    EXPECT_EQ(ErrorOf([&] { CreateProjectFromFile(pipe); }),
              "\"" + pipe + "\" is a named pipe, not a project file");
    const std::string folder = dir.Path().string();
    EXPECT_EQ(ErrorOf([&] { project->LoadFromFile(folder); }),
              "\"" + folder + "\" is a folder, not a project file");
}

// Another program cuts the file short while the loader has it mapped: the read survives and
// the load is refused naming the file.
TEST(ProjectFileLimits, AFileCutShortWhileItIsReadIsRefused)
{
    TempDir dir;
    const std::string path = dir.File("cut.ktp");
    Bytes bytes = SampleFile();
    bytes.resize(bytes.size() + 64 * 4096, 0);  // pages enough to lose some
    WriteBytes(path, bytes);
    TOwned<TKProjectStream> stream(TKProjectStream::NewFor(nullptr, nullptr));
    std::int64_t size = 0;
    // size receives the length of the file as opened, which must match what was written.
    stream->Open(path, ksmRead, size);
    ASSERT_EQ(size, std::int64_t(bytes.size()));
    // Called before the truncation, it must not throw while the file is still whole.
    stream->CheckNotCut(path);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    // Filled with 1s so a byte that reads as zero can be told apart from one the read never
    // touched.
    std::vector<std::uint8_t> all(static_cast<std::size_t>(size), 1);
    stream->Read(all.data(), static_cast<int>(size));
    EXPECT_EQ(all.back(), 0) << "what is gone reads as zeros";
    EXPECT_EQ(ErrorOf([&] { stream->CheckNotCut(path); }),
              "\"" + path + "\" was cut short by another program while it was read: the layer is damaged.");
}

// Only the reader's own errors may come out of a damaged file.
bool IsProjectFileError(const std::string& message)
{
    auto endsWith = [&](const std::string& tail) {
        return message.size() >= tail.size() &&
               message.compare(message.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Exact matches are used for messages with no variable part; suffix or prefix matches are used
    // for those that carry a file or object name.
    return message == kFormatError || message == "Invalid String Size" || endsWith("Invalid control sum") ||
           endsWith("Can't load : Invalid Value") || message.find("Can't Load Object \n\r \"") == 0 ||
           message.find("Can't Link As \"") != std::string::npos;
}

TEST(ProjectFileFuzz, DamagedFilesFailWithTheReadersErrorsOnly)
{
    const Bytes& sample = SampleFile();
    const KtpLayout layout = LayoutOf(sample);
    // Where the extreme values may land: the five block size fields, the class-path length at 16,
    // and the class, id and size fields of each record.
    std::vector<std::size_t> sizeFields{layout.d, layout.m, layout.t, layout.h, layout.b, 16};
    for (std::size_t record : layout.records)
        for (std::size_t field = 0; field < 12; field += 4) sizeFields.push_back(record + field);
    const std::int32_t extremes[] = {-1,
                                     0,
                                     1,
                                     kMaxInt,
                                     std::numeric_limits<std::int32_t>::min(),
                                     kMaxInt - 8,
                                     std::int32_t(sample.size()),
                                     0xFFFC,
                                     0xFFFD};

    // A fixed seed makes every run apply the same damages, so a round number from a failure can be
    // replayed.
    std::mt19937 random(20240611);
    // Returns 0 to n-1; an n of 0 is treated as 1 so the modulo never divides by zero.
    auto below = [&](std::size_t n) { return std::size_t(random() % std::max<std::size_t>(n, 1)); };
    TempDir dir;
    const std::string path = dir.File("fuzz.ktp");
    int loaded = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes = sample;
        const int edits = 1 + int(random() % 3);
        // Makes 1 to 3 edits; once a cut empties the file, the remaining edits are skipped.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            switch (random() % 4) {
                case 0:  // bit flips
                    for (int n = 1 + int(random() % 4); n > 0; --n)
                        bytes[below(bytes.size())] ^= std::uint8_t(1u << (random() % 8));
                    break;
                case 1:  // a cut
                    // below(size) is at most size - 1, so a cut always removes at least one byte.
                    bytes.resize(below(bytes.size()));
                    break;
                case 2: {  // an insertion
                    Bytes extra(1 + below(16));
                    for (auto& b : extra) b = std::uint8_t(random());
                    // The position may equal the size, so the bytes can also be appended.
                    bytes.insert(bytes.begin() + std::ptrdiff_t(below(bytes.size() + 1)), extra.begin(),
                                 extra.end());
                    break;
                }
                default: {  // a size field set to an extreme
                    const std::size_t at = sizeFields[below(sizeFields.size())];
                    // Offsets come from the unedited sample, so after a cut a field past the end
                    // is left alone, and after an insertion the write may land off its field.
                    if (at + 4 <= bytes.size()) SetInt32At(bytes, at, extremes[below(std::size(extremes))]);
                    break;
                }
            }
        }
        // A new file each round: rewriting one in place makes the file system flush it.
        std::filesystem::remove(path);
        WriteBytes(path, bytes);
        const std::string error = ErrorOf([&] {
            TOwned<TKTestProject> project(TKTestProject::New());
            project->LoadFromFile(path);
        });
        if (error.empty()) {
            ++loaded;
            continue;
        }
        ++refused;
        ASSERT_TRUE(IsProjectFileError(error)) << "round " << round << ": " << error;
    }
    // More than half the rounds must be refused and at least one must still load, so the edits
    // neither all miss nor all break the file.
    EXPECT_GT(refused, 10000);
    EXPECT_GT(loaded, 0);
}

}  // namespace

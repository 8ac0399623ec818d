/*
 * Saves and loads a project as one file: a header block (signature, versions, class path, name,
 * description, modules and class tree), then an objects-header block and an objects block, each
 * after its own 32-bit size. Saving runs two passes: ComputeSizes writes through a stream that is
 * never opened to learn every block size and the class and object ids, then SaveToStream writes
 * the same data and checks that sizes and ids match. Loading reads the header, rebuilds the stored
 * class tree, pairs stored class ids with this run's classes, lets the subclass read its objects,
 * and then runs a link pass. A global list, made and freed by the unit's start and end functions,
 * holds every live project so FindProjectOf can search it. Description, modules, objects header
 * and objects come from virtual hooks that here store nothing.
 */
#include "plugin3d/model/core/k_project.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/forms/exceptions.h"
#include "platform/forms/format.h"
#include "plugin3d/model/core/k_objects_list.h"
#include "plugin3d/model/core/k_project_file.h"
#include "plugin3d/model/core/k_project_stream.h"
#include "plugin3d/model/core/k_rtd_registry.h"
#include "plugin3d/model/core/k_strings.h"

IMPLEMENT_TCLASS(TKProject, TKCustomChangeObject)

namespace {

// Null before StartProjects and after EndProjects, so every user of ProjectsList must accept null.
std::atomic<TKObjectsList*> g_projects{nullptr};

constexpr char kDefaultDescription[] = "This project is empty";
constexpr char kProjectPathRoot[] = "TKProject";
// The largest value a signed 32-bit size field can hold; a larger file or block cannot be
// described by the format.
constexpr std::int64_t kMaxFileSize = std::numeric_limits<std::int32_t>::max();

void Status(TKThread* thread, const char* text)
{
    // Thread is null when saving or loading through SaveToFile or LoadFromFile, and status text is
    // then dropped.
    if (thread) thread->SetStatusText(text);
}

std::string ExpandFileName(const std::string& name)
{
    // An empty name, or one the filesystem cannot make absolute, comes back unchanged; otherwise
    // "dir/../a.prj" becomes the normalized absolute path of "a.prj" in the current directory.
    if (name.empty()) return name;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

// A block size read from the file: never negative, never past what is left.
std::int32_t ReadBlockSize(TKProjectStream& stream)
{
    std::int32_t size = 0;
    ReadValue(&stream, size);
    if (size < 0 || size > stream.Remaining()) RaiseProjectFormatError();
    return size;
}

// The node of cls in the registry's "Classes" tree, or null.
TKDataBranch* RegisteredClassNode(TClass cls)
{
    TKDataBranch* classes = RegistryFindPath(nullptr, "Classes");
    return classes ? classes->FindDataInTree(TKData::OfClass(cls)) : nullptr;
}

// Every dot splits, so "a..b" gives "a", "" and "b", a trailing dot gives a trailing empty part,
// and empty text gives one empty part.
std::vector<std::string> SplitAtDots(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

std::int32_t Clamped32(std::int64_t v)
{
    // Negative values become 0 and values above kMaxFileSize become kMaxFileSize, e.g. -5 gives 0.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kMaxFileSize));
}

// A module entry: its size field, then the name, the version size and (none here) bytes.
std::int64_t ModuleEntryBytes(const std::string& name)
{
    // The first 4 bytes are the entry's own size field, which the stored entry size leaves out
    // (see SaveToStream); the name counts at its written length, measured by WriteStringToBuffer
    // with no buffer.
    return 4 + WriteStringToBuffer(nullptr, name) + 4;
}

// Runs body between operations 1 and 2 of kind on object. Operation 2 runs also when body
// fails; the body's failure is then the one that passes on.
template <class Body>
void Bracketed(TKObject& object, int kind, Body&& body)
{
    object.Operation(kopBeginOperation, kind);
    try {
        body();
    } catch (...) {
        try {
            object.Operation(kopEndOperation, kind);
        } catch (...) {
        }
        throw;
    }
    // On success the end operation runs outside the try, so its own failure does pass on.
    object.Operation(kopEndOperation, kind);
}

// Runs body, then release, also when body fails.
template <class Body, class Release>
void Releasing(Body&& body, Release&& release)
{
    try {
        body();
    } catch (...) {
        // Should release itself raise here, its exception replaces the body's.
        release();
        throw;
    }
    release();
}

void StartProjects()
{
    // The list is made before any project exists; projects made earlier find no list and are not
    // tracked.
    g_projects = TKObjectsList::NewNamed("Global List of KProjects");
    RegisterClassBranch(TKProject::StaticClass());
}

void EndProjects()
{
    // The pointer is cleared before the list is freed, so ProjectsList already returns null while
    // it goes and destructors then skip removal.
    FreeObject(g_projects.exchange(nullptr));
}

}  // namespace

const TUnitInfo kKProjectUnit{"KProject", StartProjects, EndProjects};

void RaiseProjectFormatError()
{
    throw EStreamError(ktext::kInvalidProjectFormat);
}

TKObjectsList* ProjectsList()
{
    // Acquire pairs with the store in StartProjects, so a reader that sees the list sees it built.
    return g_projects.load(std::memory_order_acquire);
}

// --- life ----------------------------------------------------------------------------------------

void TKProject::Init()
{
    TKCustomChangeObject::Init();
    m_versionMajor = 1;
    m_versionMinor = 0;
    m_modified = 0;
    m_fileName.clear();
    m_description = kDefaultDescription;
    // The class tree's root always stands for TKObject with tag 0; ResetClassTree restores exactly
    // this state.
    m_classTree.reset(TKDataBranch::NewNamed("TKObject", 0, TKData::OfClass(TKObject::StaticClass())));
    m_modules.reset(TKDataBranch::NewNamed(""));
    ClearMaps();
}

void TKProject::Create(void* owner)
{
    TKCustomChangeObject::Create(owner);
    // Registration happens only if the unit has started; the destructor removes the project the
    // same way.
    if (TKObjectsList* list = ProjectsList()) list->Add(this);
}

TKProject::~TKProject()
{
    // Done runs while the project is still in the list, so FindProjectOf can still reach it
    // meanwhile.
    Done();
    if (TKObjectsList* list = ProjectsList()) list->Remove(this);
}

void TKProject::Changing(std::intptr_t param)
{
    // The modified flag is set before the base class handles the change.
    m_modified.store(1, std::memory_order_release);
    TKCustomChangeObject::Changing(param);
}

std::string TKProject::Description() const
{
    TKSectionGuard guard(LockSection());
    return m_description;
}

void TKProject::SetDescription(const std::string& description)
{
    TKSectionGuard guard(LockSection());
    m_description = description;
}

std::string TKProject::FileName() const
{
    TKSectionGuard guard(LockSection());
    return m_fileName;
}

void TKProject::SetFileName(const std::string& fileName)
{
    TKWaitingSectionGuard guard(LockSection());
    m_fileName = fileName;
}

std::string TKProject::ReadFileName(TKThreadParams* params) const
{
    // The parameters carry the file name as raw bytes: the name ends at the first NUL or at Size,
    // and null data gives an empty name.
    const auto* bytes = static_cast<const char*>(params->Data());
    if (!bytes) return {};
    const std::size_t size = static_cast<std::size_t>(params->Size());
    return std::string(bytes, std::find(bytes, bytes + size, '\0'));
}

void TKProject::RaiseMismatch()
{
    // Raised whenever the counting and writing passes disagree on a size or an id.
    throw EStreamError(ControlSumText(this, this));
}

// --- the project's own parts (a subclass fills them) ----------------------------------------------

int TKProject::ReadDescription(const void* buffer, int size)
{
    std::string description;
    // A negative size is read as zero; the returned byte count is checked by LoadFromStream to lie
    // within the block.
    const int used = ReadStringFromBuffer(buffer, static_cast<std::size_t>(std::max(size, 0)), description);
    SetDescription(description);
    return used;
}

int TKProject::WriteDescription(void* buffer)
{
    // ComputeSizes calls this with a null buffer to learn the size; SaveToStream calls it with the
    // real buffer and compares the counts.
    return WriteStringToBuffer(buffer, Description());
}

void TKProject::CollectModules(TKDataBranch* modules)
{
    // By default a project has no modules: the branch is emptied and none is written.
    if (modules) modules->SetCount(0);
}

// By default any module and version bytes are accepted.
void TKProject::CheckModule(const std::string&, const void*, int) {}

// The default hooks write and read nothing, so both stream blocks are stored with size 0.
int TKProject::WriteObjectsHeader(TKObjectsStream*)
{
    return 0;
}

int TKProject::ReadObjectsHeader(TKObjectsStream*)
{
    return 0;
}

int TKProject::WriteObjects(TKObjectsStream*)
{
    return 0;
}

int TKProject::ReadObjects(TKObjectsStream*)
{
    return 0;
}

// --- maps ------------------------------------------------------------------------------------------

void TKProject::ClearMaps()
{
    // All per-pass state; ComputeSizes and LoadFromStream both start from it so nothing leaks
    // between passes.
    m_classMap.Clear();
    m_linkTable.Clear();
    m_savedClasses.clear();
    m_savedClassIndex.Clear();
    m_lastSavedClass = nullptr;
    m_lastSavedClassIndex = 0;
}

void TKProject::ResetClassTree()
{
    TKTreeLock lock;
    m_classTree->SetCount(0);
    m_classTree->SetTag(0);
    m_classTree->SetName("TKObject");
    m_classTree->SetData(TKData::OfClass(TKObject::StaticClass()));
}

TClass TKProject::StoredClass(std::int32_t storedClass) const
{
    // Null for ids BuildClassMap left out, such as classes this run does not know.
    const TClass* cls = m_classMap.Find(storedClass);
    return cls ? *cls : nullptr;
}

void TKProject::RecordLoaded(std::int32_t storedObject, TKObject* object)
{
    // The first object recorded under an id wins; a later duplicate id is ignored. The class is
    // kept beside the object.
    if (object) m_linkTable.TryEmplace(storedObject, {object, object->ClassType()});
}

void TKProject::ForgetLoaded(TKObject* object)
{
    // Every entry naming object is removed, not just the first.
    if (object)
        m_linkTable.EraseIf(
            [object](std::int32_t, const TKLoadedObject& loaded) { return loaded.object == object; });
}

void TKProject::CountSavedClassFirst(TClass cls)
{
    const TClass root = TKObject::StaticClass();
    // Null, TKObject itself and classes outside TKObject are not counted, which keeps
    // BuildSavedClassTree's walk up the parents bounded by TKObject.
    if (!cls || cls == root || !cls->InheritsFrom(root)) return;
    // A class met for the first time gets the next index; meeting A, B, A gives [(A, 2), (B, 1)]
    // with A at 0 and B at 1.
    const auto [index, added] = m_savedClassIndex.TryEmplace(cls, m_savedClasses.size());
    if (added) m_savedClasses.emplace_back(cls, 0);
    ++m_savedClasses[*index].second;
    m_lastSavedClass = cls;
    m_lastSavedClassIndex = *index;
}

// The class tree of the counted objects: for each class, in the order the pass met them,
// the chain of nodes from just below TKObject down to it; each node's Tag counts the objects
// of its class and of its subclasses, the root's all of them.
void TKProject::BuildSavedClassTree()
{
    TKTreeLock lock;
    const TClass root = TKObject::StaticClass();
    TKFlatMap<TClass, TKDataBranch*> nodes;
    nodes.TryEmplace(root, m_classTree.get());
    std::vector<TClass> chain;
    for (const auto& [cls, count] : m_savedClasses) {
        chain.clear();
        // The chain runs from the class up to, not including, TKObject; walking it reversed
        // attaches nodes top down.
        for (TClass c = cls; c != root; c = c->parent) chain.push_back(c);
        TKDataBranch* parent = m_classTree.get();
        for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
            // A shared ancestor gets its node once; later chains through it reuse the node from
            // the map.
            auto [node, added] = nodes.TryEmplace(*c, nullptr);
            if (added)
                *node = static_cast<TKDataBranch*>(
                    parent->AddChild(TKDataBranch::NewNamed((*c)->name, 0, TKData::OfClass(*c))));
            parent = *node;
        }
        // The count climbs to the class's node and each ancestor: two objects of A under B under
        // TKObject add 2 to A, B and the root, so the root's Tag is the total object count.
        for (TKBranch* up = parent; up; up = up->Parent())
            if (auto* counted = ObjectAs<TKDataBranch>(up)) counted->SetTag(counted->Tag() + count);
    }
}

// --- save ------------------------------------------------------------------------------------------

std::int64_t TKProject::ComputeSizes(TKProjectSizes& sizes)
{
    // Everything is reset so the counting pass starts from the same state as SaveToStream will.
    ClearMaps();
    ResetClassTree();
    m_modules->SetCount(0);
    TOwned<TKProjectStream> counting(TKProjectStream::NewFor(this, nullptr));
    // The root of the class tree is met first, in both passes.
    counting->ClassReference(TKObject::StaticClass());
    CollectModules(m_modules.get());
    const std::int64_t d = WriteDescription(nullptr);
    const std::int64_t h = WriteObjectsHeader(counting.get());
    const std::int64_t b = WriteObjects(counting.get());
    // The counting stream may hold only the two blocks' bytes; any other write, or a negative
    // count, means the passes cannot agree.
    if (d < 0 || h < 0 || b < 0 || counting->GetPosition() != h + b) RaiseMismatch();
    BuildSavedClassTree();
    // The modules block begins with its 4-byte entry count.
    std::int64_t m = 4;
    for (int i = 0; i < m_modules->Count(); ++i)
        if (TKDataBranch* module = m_modules->DataChild(i)) m += ModuleEntryBytes(module->Name());
    const std::int64_t t = ClassTreeBytes(m_classTree.get());
    const std::int64_t header = kFixedHeaderBytes - 8 +
                                WriteStringToBuffer(nullptr, ClassPathOf(ClassType())) +
                                WriteStringToBuffer(nullptr, Name()) + d + m + t;
    // Kept so SaveToStream can check that the writing pass hands out the same ids.
    m_countedClasses = counting->ClassesInOrder();
    m_countedObjects = counting->ObjectIdCount();
    sizes = {Clamped32(header), Clamped32(d), Clamped32(m), Clamped32(t), Clamped32(h), Clamped32(b)};
    // The 8 bytes are the two size fields before the stream blocks: header 100, blocks 0 and 40
    // give a total of 148.
    return header + h + b + 8;
}

int TKProject::SaveToStream(TKObjectsStream* stream)
{
    auto* out = ObjectAs<TKProjectStream>(stream);
    // Returns -1 for any stream that is not a project stream, or outside SaveProject, where
    // m_sizes is null.
    if (!out || !m_sizes) return -1;
    const TKProjectSizes sizes = *m_sizes;
    TKThread* thread = out->GetThread();

    Status(thread, ktext::kSaveHeader);
    // The same first reference as in the counting pass, so ids are handed out in the same order.
    out->ClassReference(TKObject::StaticClass());
    TKFlatMap<TClass, std::int32_t> countedIds;
    // The i-th class of the counting pass gets id i + 1; the lambda below gives 0 to any class not
    // met.
    for (std::size_t i = 0; i < m_countedClasses.size(); ++i)
        countedIds.TryEmplace(m_countedClasses[i], static_cast<std::int32_t>(i + 1));
    TKBlockWriter header(sizes.header);
    header.Append(kProjectSignature, sizeof kProjectSignature);
    header.Int32(VersionMajor());
    header.Int32(VersionMinor());
    header.String(ClassPathOf(ClassType()));
    header.String(Name());
    header.Int32(sizes.description);
    {
        // The description is written straight into the header's bytes and must fill exactly its
        // counted size.
        std::vector<std::uint8_t>& bytes = header.Bytes();
        const std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(sizes.description));
        if (WriteDescription(bytes.data() + at) != sizes.description) RaiseMismatch();
    }
    header.Int32(sizes.modules);
    header.Int32(m_modules->Count());
    for (int i = 0; i < m_modules->Count(); ++i) {
        const std::string name = m_modules->DataChild(i) ? m_modules->DataChild(i)->Name() : std::string();
        // The stored entry size leaves out its own 4-byte field, and the version size is written
        // as 0, with no version bytes.
        header.Int32(static_cast<std::int32_t>(ModuleEntryBytes(name) - 4));
        header.String(name);
        header.Int32(0);
    }
    header.Int32(sizes.classTree);
    WriteClassTree(header, m_classTree.get(), [&](TClass cls) {
        const std::int32_t* id = countedIds.Find(cls);
        return id ? *id : 0;
    });
    // The header must come out exactly at its counted size, or the file's offsets would not match.
    if (header.Bytes().size() != static_cast<std::size_t>(sizes.header)) RaiseMismatch();
    out->Write(header.Bytes().data(), sizes.header);

    Status(thread, ktext::kSaveObjectsHeader);
    WriteValue(out, sizes.objectsHeader);
    const int h = WriteObjectsHeader(out);
    if (h != sizes.objectsHeader) RaiseMismatch();

    Status(thread, ktext::kSaveObjects);
    // The root's Tag, the total object count, is the progress range.
    if (thread) thread->SetProgressRange(0, m_classTree->Tag(), 0);
    WriteValue(out, sizes.objects);
    const int b = WriteObjects(out);
    if (b != sizes.objects) RaiseMismatch();
    // The header was written with the ids of the counting pass: the writing pass must have
    // handed out the same ones.
    if (out->ClassesInOrder() != m_countedClasses || out->ObjectIdCount() != m_countedObjects)
        RaiseMismatch();
    return sizes.header + 8 + h + b;
}

void TKProject::SaveProject(TKThread* thread, TKThreadParams* params)
{
    // Without parameters there is no file name and nothing is done.
    if (!params) return;
    Status(thread, ktext::kStartingSave);
    SetFileName(ExpandFileName(ReadFileName(params)));
    TKProjectSizes sizes;
    // Points at a local; the release step clears it before the local goes out of scope.
    m_sizes = &sizes;
    TOwned<TKProjectStream> stream(TKProjectStream::NewFor(this, thread));
    // The new version of the file goes with the stream unless it was committed.
    Releasing(
        [&] {
            Bracketed(*this, kokSave, [&] {
                Status(thread, ktext::kSavePreparation);
                std::int64_t total = ComputeSizes(sizes);
                // The file's size fields are 32-bit: a larger project cannot be stored.
                if (total <= 0 || total > kMaxFileSize)
                    throw EInvalidOperation(ObjectErrorText(this, ktext::kCantSave, ktext::kInvalidValue));
                stream->Open(FileName(), ksmCreate, total);
                // The count this operation returns and the stream's position must both equal the
                // total counted in advance.
                const int written = Operation(kopSave, reinterpret_cast<std::intptr_t>(stream.get()));
                if (written != total || stream->GetPosition() != total) RaiseMismatch();
                Status(thread, ktext::kFinishingSave);
            });
            // The commit runs only after the end operation has run without failure.
            stream->Commit();
        },
        [&] {
            m_sizes = nullptr;
            // The file name is cleared after every save, whether it succeeded or failed.
            SetFileName("");
            stream.reset();
        });
}

void TKProject::SaveToFile(const std::string& fileName)
{
    TOwned<TKThreadParams> params(
        TKThreadParams::NewWith(fileName.data(), static_cast<int>(fileName.size())));
    SaveProject(nullptr, params.get());
}

// --- load ------------------------------------------------------------------------------------------

void TKProject::AddLoadRefusal(const std::string& text)
{
    // Refusals may be added from other threads during a load, so the list is guarded.
    std::lock_guard lock(m_refusalMutex);
    m_loadRefusals.push_back(text);
}

std::vector<std::string> TKProject::TakeLoadRefusals()
{
    std::lock_guard lock(m_refusalMutex);
    // The list is returned and left empty, so each refusal is taken once.
    return std::exchange(m_loadRefusals, {});
}

void TKProject::LoadProject(TKThread* thread, TKThreadParams* params)
{
    if (!params) return;
    {
        // Each load starts with no refusals, so TakeLoadRefusals afterwards gives only this
        // load's.
        std::lock_guard lock(m_refusalMutex);
        m_loadRefusals.clear();
    }
    Status(thread, ktext::kStartingLoad);
    SetFileName(ExpandFileName(ReadFileName(params)));
    TOwned<TKProjectStream> stream(TKProjectStream::NewFor(this, thread));
    Releasing(
        [&] {
            std::int64_t size = 0;
            // The file is opened before the bracket: when opening fails, neither begin nor end of
            // the load operation runs.
            stream->Open(FileName(), ksmRead, size);
            Bracketed(*this, kokLoad, [&] {
                try {
                    Operation(kopLoad, reinterpret_cast<std::intptr_t>(stream.get()));
                } catch (...) {
                    // Whatever the zeros of a file cut short made the reading raise, the
                    // user hears that the file was cut.
                    stream->CheckNotCut(FileName());
                    throw;
                }
                stream->CheckNotCut(FileName());
                // Links resolve only after the whole read is known not to have been cut.
                Operation(kopLink, reinterpret_cast<std::intptr_t>(stream.get()));
                Status(thread, ktext::kFinishingLoad);
            });
        },
        // Only the load's own links may reach its objects; none outlives it.
        [&] {
            stream.reset();
            SetFileName("");
            m_linkTable.Clear();
        });
}

void TKProject::LoadFromFile(const std::string& fileName)
{
    TOwned<TKThreadParams> params(
        TKThreadParams::NewWith(fileName.data(), static_cast<int>(fileName.size())));
    LoadProject(nullptr, params.get());
}

int TKProject::LoadFromStream(TKObjectsStream* stream)
{
    auto* in = ObjectAs<TKProjectStream>(stream);
    // Counting streams and other stream types are refused with -1.
    if (!in || in->IsCounting()) return -1;
    TKThread* thread = in->GetThread();
    const std::int64_t start = in->GetPosition();
    const TKProjectStream::MakingScope making(*in);

    Status(thread, ktext::kLoadHeader);
    ClearMaps();
    ResetClassTree();
    m_modules->SetCount(0);
    char signature[sizeof kProjectSignature];
    in->Read(signature, sizeof signature);
    // Any other signature makes the file not a project file.
    if (std::memcmp(signature, kProjectSignature, sizeof signature) != 0) RaiseProjectFormatError();
    std::int32_t major = 0, minor = 0;
    ReadValue(in, major);
    ReadValue(in, minor);
    // The versions are stored as read; no value is refused.
    m_versionMajor = major;
    m_versionMinor = minor;
    std::string classPath, name;
    ReadStringFrom(in, classPath);
    ReadStringFrom(in, name);
    SetName(name);

    // The blocks read into memory are read in place, through the mapping.
    auto block = [&](auto&& parse) {
        // The size is checked against what is left; the reader then gets the bytes in place, and
        // the position moves past the block however much the reader used.
        const std::int32_t size = ReadBlockSize(*in);
        const std::int64_t at = in->GetPosition();
        parse(in->Peek(size), size);
        in->SetPosition(at + size);
    };
    block([&](const std::uint8_t* data, std::int32_t size) {
        const int used = ReadDescription(data, size);
        // The description reader must report a count within its block.
        if (used < 0 || used > size) RaiseProjectFormatError();
    });
    block([&](const std::uint8_t* data, std::int32_t size) { ReadModules(data, size); });
    block([&](const std::uint8_t* data, std::int32_t size) { ReadClassTree(data, size); });

    // The stream blocks: their readers cannot read past them, and the next block starts at
    // the end of the one before, whatever its reader used.
    auto streamBlock = [&](auto&& read) {
        const std::int32_t size = ReadBlockSize(*in);
        const std::int64_t end = in->GetPosition() + size;
        int used;
        {
            // The limit ends before the position moves to the block's end.
            TKStreamLimit limit(*in, end);
            used = read();
        }
        if (used > size) RaiseProjectFormatError();
        in->SetPosition(end);
    };
    Status(thread, ktext::kLoadObjectsHeader);
    streamBlock([&] { return ReadObjectsHeader(in); });
    Status(thread, ktext::kLoadObjects);
    // The loaded tree's root Tag, the stored object count, is the progress range.
    if (thread) thread->SetProgressRange(0, m_classTree->Tag(), 0);
    // The class map must exist before objects are read so StoredClass can resolve their stored
    // class ids.
    BuildClassMap();
    streamBlock([&] {
        // The records the class tree counts, as many as the block can hold: their ids go to
        // the link table's array even where they run ahead of the records read.
        const std::int64_t records = std::min<std::int64_t>(
            std::max(m_classTree->Tag(), 0), in->Remaining() / TKObjectsStream::kRecordHeadSize);
        m_linkTable.ExpectIds(static_cast<std::size_t>(records));
        return ReadObjects(in);
    });
    return static_cast<int>(std::min<std::int64_t>(in->GetPosition() - start, kMaxFileSize));
}

void TKProject::ReadModules(const std::uint8_t* data, std::int64_t size)
{
    TKBlockReader in(data, size);
    const std::int32_t count = in.Int32();
    // The unsigned compare refuses negative counts too: -1 becomes 4294967295 and exceeds
    // kMaxModules.
    if (static_cast<std::uint32_t>(count) > static_cast<std::uint32_t>(kMaxModules))
        RaiseProjectFormatError();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t entrySize = in.Int32();
        const std::uint8_t* entryData = in.Bytes(entrySize);
        TKBlockReader entry(entryData, entrySize);
        const std::string name = entry.String();
        const std::int32_t versionSize = entry.Int32();
        // The entry must hold the name's characters, both 4-byte fields and the version bytes,
        // with a negative version size refused first.
        if (versionSize < 0 ||
            std::int64_t(entrySize) < std::int64_t(versionSize) + std::int64_t(name.size()) + 8)
            RaiseProjectFormatError();
        const std::uint8_t* version = entry.Bytes(versionSize);
        // The module is added before CheckModule, so one CheckModule then refuses stays in the
        // list while the failure passes on.
        m_modules->AddChild(TKDataBranch::NewNamed(name));
        CheckModule(name, version, versionSize);
    }
}

// Nodes are read depth first without recursion; a node joins its parent once its own
// subtree is complete, while the parent is not yet attached, so that joining never walks
// up a long chain of ancestors.
void TKProject::ReadClassTree(const std::uint8_t* data, std::int64_t size)
{
    TKBlockReader in(data, size);
    auto readNode = [&](TKDataBranch* node) {
        const std::int32_t children = in.Int32();
        const std::int32_t storedClass = in.Int32();
        const std::int32_t uses = in.Int32();
        const std::string name = in.String();
        // Each child takes at least kClassNodeBytes, so a child count larger than the bytes left
        // can hold is refused before any node is made.
        if (children < 0 || std::int64_t(children) * kClassNodeBytes > in.Left()) RaiseProjectFormatError();
        // The stored class id is kept as a key; BuildClassMap later pairs it with a class of this
        // run.
        node->SetData(TKData::OfKey(storedClass));
        node->SetTag(uses);
        node->SetName(name);
        return children;
    };
    struct Frame {
        TKDataBranch* node;
        std::int32_t left;
    };
    TKTreeLock lock;
    TKDataBranch* root = m_classTree.get();
    // The root is reused, not allocated, and after its frame pops it is joined to no parent.
    std::vector<Frame> open{{root, 0}};
    try {
        open.back().left = readNode(root);
        while (!open.empty()) {
            if (open.back().left == 0) {
                TKDataBranch* complete = open.back().node;
                open.pop_back();
                if (!open.empty()) open.back().node->AddChild(complete);
                continue;
            }
            --open.back().left;
            // A node is allocated only when its parent still expects a child, and is read into
            // right away.
            open.push_back({TKDataBranch::New(nullptr), 0});
            open.back().left = readNode(open.back().node);
        }
    } catch (...) {
        // The nodes of open frames, all but the root at index 0, are freed, and the root is
        // emptied, so no partial tree stays; when the root's own read fails, only the root is
        // emptied.
        for (std::size_t i = open.size(); i-- > 1;) open[i].node->Free();
        root->SetCount(0);
        throw;
    }
}

// Pairs the stored class ids with the classes of this run: the loaded tree and the
// registry's "Classes" tree are walked in step from TKObject; a loaded node without a
// registered twin (a class this program does not know) is left out with its subtree.
void TKProject::BuildClassMap()
{
    m_classMap.Clear();
    TKTreeLock lock;
    TKDataBranch* registered = RegisteredClassNode(TKObject::StaticClass());
    // Without a registered TKObject node the map stays empty and every stored class resolves to
    // null.
    if (!registered) return;
    auto storedId = [](TKDataBranch* node) { return static_cast<std::int32_t>(node->Data().AsKey()); };
    // Id 0 stands for no id and is never mapped.
    if (const std::int32_t id = storedId(m_classTree.get()); id != 0)
        m_classMap.TryEmplace(id, TKObject::StaticClass());
    std::vector<std::pair<TKDataBranch*, TKDataBranch*>> pending{{m_classTree.get(), registered}};
    while (!pending.empty()) {
        const auto [loaded, twin] = pending.back();
        pending.pop_back();
        for (int i = 0; i < loaded->Count(); ++i) {
            TKDataBranch* child = loaded->DataChild(i);
            if (!child) continue;
            TKDataBranch* childTwin = twin->FindChildByName(child->Name(), false);
            const TClass cls = childTwin ? childTwin->Data().AsClass() : nullptr;
            if (!cls) continue;
            // With duplicate ids, the first class mapped wins.
            if (const std::int32_t id = storedId(child); id != 0) m_classMap.TryEmplace(id, cls);
            pending.emplace_back(child, childTwin);
        }
    }
}

// --- classes and files -----------------------------------------------------------------------------

std::string ClassPathOf(TClass cls)
{
    const TClass project = TKProject::StaticClass();
    // Classes outside TKProject give an empty path; a class Foo under Bar under TKProject gives
    // "TKProject.Bar.Foo".
    if (!cls || !cls->InheritsFrom(project)) return {};
    if (cls == project) return kProjectPathRoot;
    return ClassPathOf(cls->parent) + "." + cls->name;
}

TClass ResolveProjectClass(const std::string& path)
{
    const std::size_t rootLength = sizeof kProjectPathRoot - 1;
    if (path.size() < rootLength || !SameText(path.substr(0, rootLength), kProjectPathRoot)) return nullptr;
    TClass result = TKProject::StaticClass();
    if (path.size() == rootLength) return result;
    // After the root there must be a dot and at least one more character, so "TKProjectX" and
    // "TKProject." are refused.
    if (path[rootLength] != '.' || path.size() < rootLength + 2) return nullptr;
    TKTreeLock lock;
    TKDataBranch* node = RegisteredClassNode(result);
    // The walk stops at the first name not registered and returns the deepest class found:
    // "TKProject.Bar.Unknown" gives Bar.
    for (const std::string& name : SplitAtDots(path.substr(rootLength + 1))) {
        TKDataBranch* child = node ? node->FindChildByName(name, false) : nullptr;
        const TClass cls = child ? child->Data().AsClass() : nullptr;
        if (!cls) break;
        node = child;
        result = cls;
    }
    return result;
}

TKProject* CreateProjectFromFile(const std::string& fileName)
{
    std::string classPath;
    {
        // The stream lives only in this block, so the file is closed again before the project is
        // made.
        TOwned<TKProjectStream> stream(TKProjectStream::NewFor(nullptr, nullptr));
        std::int64_t size = 0;
        stream->Open(fileName, ksmRead, size);
        try {
            char signature[sizeof kProjectSignature];
            stream->Read(signature, sizeof signature);
            if (std::memcmp(signature, kProjectSignature, sizeof signature) != 0) RaiseProjectFormatError();
            std::int32_t versions[2];
            // The versions are read only to get past them; they are not used.
            stream->Read(versions, sizeof versions);
            ReadStringFrom(stream.get(), classPath);
        } catch (...) {
            stream->CheckNotCut(fileName);
            throw;
        }
        stream->CheckNotCut(fileName);
    }
    const TClass cls = ResolveProjectClass(classPath);
    // The class must be a project class and have a factory, or the file is refused.
    if (!cls || !cls->InheritsFrom(TKProject::StaticClass()) || !cls->make) RaiseProjectFormatError();
    return static_cast<TKProject*>(cls->Construct(nullptr));
}

TKProject* FindProjectOf(TObject* object)
{
    TKObjectsList* list = ProjectsList();
    // A null object, or no global list, finds nothing.
    if (!object || !list) return nullptr;
    for (TObject* item : list->Snapshot()) {
        auto* project = ObjectAs<TKProject>(item);
        TKFindRequest request{object, nullptr};
        // The first project in list order whose container search answers above zero is returned.
        if (project && project->Operation(kopFindContainer, reinterpret_cast<std::intptr_t>(&request)) > 0)
            return project;
    }
    return nullptr;
}

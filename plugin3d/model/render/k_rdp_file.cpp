/*
 * Reads layer files by mapping them whole into memory. TKRDPFile maps the view, checks the "RDPR"
 * head and version, and collects the version-3 layer entries. On the first good mapping after Open
 * it builds one TKRDPLayer per slot of Layout, plus a tree of names; later mappings rebind the
 * same layer objects in place. Each layer's Bind walks its file layer's block chain for a
 * descriptor (width, height, code) and a data block, and keeps a pointer into the view only when
 * the block holds every row inside the file. Layers map and unmap the file on demand through
 * Acquire and Release, and every row read or write ends with CheckNotCut.
 */
#include "plugin3d/model/render/k_rdp_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "platform/forms/exceptions.h"
#include "platform/kernel/file_mapping.h"
#include "plugin3d/model/core/k_project_stream.h"
#include "platform/kernel/files.h"
#include "platform/last_error.h"

IMPLEMENT_TCLASS(TKRDPLayer, TKLayer)
IMPLEMENT_TCLASS(TKRDPFile, TKFileLayerKeeper)

namespace {

// Layout of layer files: a 12-byte head ("RDPR", version, a word no reader reads), then
// 12-byte layer entries (version 3) and block headers linked by absolute offsets.
constexpr std::int64_t kHeadBytes = 12;
constexpr std::int64_t kHeaderBytes = 12;
// Layer entries and block headers are both three int32 fields. An entry holds its first block's
// offset at +4 and the next entry's offset at +8. A block holds its key at +0, its payload offset
// at +4 and the next block's offset at +8.
constexpr int kEntryFirstBlock = 4;
constexpr int kEntryNext = 8;
constexpr int kBlockKey = 0;
constexpr int kBlockPayload = 4;
constexpr int kBlockNext = 8;
// The two block keys a layer's chain is searched for: the descriptor and the sample data.
constexpr std::int32_t kDescriptorKey = 0;
constexpr std::int32_t kDataKey = 1;
// The descriptor fields the reader takes: width +4, height +8, code +12.
constexpr std::int64_t kDescriptorBytes = 16;
// A data block's payload starts with a 32-bit byte count, read as unsigned, followed by the
// samples.
constexpr std::int64_t kCountBytes = 4;

// Only an existing non-directory counts; a failed attribute query reads as absent.
bool FileExists(const std::string& name)
{
    const DWORD attributes = GetFileAttributes(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// lexically_normal drops "." and ".." parts, so two spellings of one path compare equal in Open.
// When absolute() fails, the name comes back unchanged.
std::string ExpandFileName(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    return error ? name : full.lexically_normal().string();
}

// Splits only at '/', so a name whose separators are all backslashes comes back whole.
std::string ExtractFileName(const std::string& name)
{
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Returns the extension with its dot ("a/b.RDP" gives ".RDP"). It returns empty when there is no
// dot or the last dot lies in a directory part.
std::string ExtractFileExt(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot);
}

// Takes the error code before CloseHandle can overwrite it, closes up to two handles, restores the
// code and then raises it.
[[noreturn]] void RaiseErrorClosing(HANDLE first, HANDLE second = nullptr)
{
    const DWORD error = GetLastError();
    if (first) CloseHandle(first);
    if (second) CloseHandle(second);
    SetLastError(error);
    RaiseLastOSError();
}

// Runs an update bracket around work; the bracket closes also when work raises.
template <class Work>
void InUpdate(TKCustomChangeObject& object, std::intptr_t param, Work&& work)
{
    object.BeginUpdate(false, param);
    try {
        work();
    } catch (...) {
        object.EndUpdate(false, param);
        throw;
    }
    object.EndUpdate(false, param);
}

}  // namespace

// ---- TKRDPLayer ------------------------------------------------------------------------

TKRDPLayer::~TKRDPLayer()
{
    // Done runs first. Then the file drops its array entry and tree data for this layer, so
    // neither still names the freed layer.
    Done();
    if (m_file) m_file->ForgetLayer(this);
    m_file = nullptr;
}

void TKRDPLayer::Place(TKRDPFile* file, int fileLayer, int part)
{
    // Under the layer's lock, so the three fields change together for anyone else holding it.
    TKObjectLock lock(*this);
    m_file = file;
    m_fileLayer = fileLayer;
    m_part = part;
}

// Drops only the pointers into the view, before the view goes away. Format, code and the cut-short
// flag stay as they were.
void TKRDPLayer::ClearData()
{
    m_data = nullptr;
    m_firstBlock = nullptr;
}

void TKRDPLayer::Acquire()
{
    // EnsureMapped maps only an open, unmapped file; MapFile then rebinds this layer and the
    // others.
    if (m_file) m_file->EnsureMapped();
}

void TKRDPLayer::Release()
{
    if (m_file) m_file->ReleaseIfUnused();
}

void TKRDPLayer::SetFormat(int, int, int) {}

void* TKRDPLayer::GetElementPtr(int x, int y)
{
    if (!m_data) return nullptr;
    // Example: element size 8 and width 100 give 800 row bytes, so (3,2) is data + 1600 + 24.
    return m_data + std::int64_t(y) * m_rowBytes + std::int64_t(x) * m_elementSize;
}

void TKRDPLayer::GetDescription(std::string& text)
{
    std::string path;
    if (m_file && m_file->m_root) {
        TKTreeLock lock;
        if (TKDataBranch* node = m_file->m_root->FindDataInTree(TKData::OfObject(this)))
            path = node->GetPath(m_file->m_root, '.');
    }
    text = DescribeAs(path);
}

void TKRDPLayer::ReadRow(int row, void* dest, int destType, std::int64_t destStride, int count)
{
    // m_data is read once, so the checks and the copy use the same pointer.
    const std::uint8_t* data = m_data;
    if (!data || m_width <= 0 || m_height <= 0 || row < 0 || row >= m_height) return;
    // At most width elements are converted, whatever count asks. CheckNotCut afterwards raises
    // when the pages just read belong to a file cut short or changed, so such a row does not pass
    // unnoticed.
    ConvertElements(dest, destType, destStride, data + std::int64_t(row) * m_rowBytes, m_elementType,
                    m_elementSize, std::min(m_width, count));
    if (m_file) m_file->CheckNotCut();
}

void TKRDPLayer::WriteRow(int row, const void* source, int sourceType, std::int64_t sourceStride, int count)
{
    // A read-only file is mapped read-only: a store there would fault.
    std::uint8_t* data = m_data;
    if (!data || !m_writable || m_width <= 0 || m_height <= 0 || row < 0 || row >= m_height) return;
    ConvertElements(data + std::int64_t(row) * m_rowBytes, m_elementType, m_elementSize, source, sourceType,
                    sourceStride, std::min(m_width, count));
    if (m_file) m_file->CheckNotCut();
}

void TKRDPLayer::Bind()
{
    TKRDPFile* file = m_file;
    if (!file) return;
    // The file's lock before the layer's, as everywhere.
    TKObjectLock fileLock(*file);
    // When the file is not mapped, the layer is left as it is.
    if (!file->IsMapped()) return;
    InUpdate(*this, 1, [&] {
        const int n = m_fileLayer;
        m_firstBlock = file->LayerEntry(n);
        m_data = nullptr;
        m_cutShort = false;
        // FindPayload answers -1 when the chain has no descriptor or its 16 bytes do not lie in
        // the file. Such a layer gets an unknown format with everything at 0.
        const std::int64_t descriptor = file->FindPayload(n, kDescriptorKey, kDescriptorBytes);
        if (descriptor < 0) {
            m_code = 0;
            StoreFormat(ketUnknown, 0, 0);
            m_elementSize = 0;
            m_rowBytes = 0;
            return;
        }
        m_code = file->ReadInt(descriptor + 12);
        // The code alone picks element type and element size; the descriptor's width and height
        // come next.
        const TKLayerCodeInfo info = LayerCodeInfo(m_code);
        const std::int32_t width = file->ReadInt(descriptor + 4);
        const std::int32_t height = file->ReadInt(descriptor + 8);
        StoreFormat(info.elementType, width, height);
        m_elementSize = info.elementSize;
        // Row bytes count whole elements, so both parts of a complex layer share one stride. A
        // width or height <= 0 leaves the layer without data below.
        m_rowBytes = std::int64_t(m_elementSize) * width;
        m_writable = !file->m_readOnly;
        const std::int64_t block = file->FindPayload(n, kDataKey, kCountBytes);
        if (block < 0 || width <= 0 || height <= 0) return;
        // Read as unsigned, so a stored -1 becomes 4294967295 rather than a negative size.
        const std::int64_t count = static_cast<std::uint32_t>(file->ReadInt(block));
        // The samples must end before the file does, and the block must hold every row.
        // Height x row bytes can pass 2^63 (2^31 rows of 2^35 bytes), so it is tested by division.
        const bool inside = block + kCountBytes + count < file->m_size;
        // Example: with 800 row bytes and height 1000, a count of 800000 gives 1000 rows, enough.
        // A count of 799999 gives 999, too few.
        const bool holdsLayer = m_rowBytes == 0 || height <= count / m_rowBytes;
        // The data points at this part's first sample: just past the count, moved by part x the
        // size of one part, so part 1 of a complex element starts one part in.
        if (inside && holdsLayer)
            m_data =
                file->m_view + block + kCountBytes + std::int64_t(m_part) * ElementTypeSize(info.elementType);
        // A block that holds just the layer's rows but runs past the end of the file is the
        // layer of a file cut short: it has no data, and its readers say why.
        m_cutShort = !inside && m_rowBytes > 0 && count / m_rowBytes == height && count % m_rowBytes == 0;
    });
}

// ---- TKRDPFile -------------------------------------------------------------------------

void TKRDPFile::Init()
{
    // Starts read-only, with an unnamed root whose data is the file itself. GetDescription and
    // RebuildTree work under this root.
    TKFileLayerKeeper::Init();
    m_readOnly = true;
    m_root = TKDataBranch::NewNamed("", 0, TKData::OfObject(this));
}

TKRDPFile::~TKRDPFile()
{
    // Close can raise from listeners. The view, the layers and the tree are still released below,
    // under the waiting guard.
    Done();
    try {
        Close(true);
    } catch (...) {
        // Freed anyway below.
    }
    TKWaitingSectionGuard guard(LockSection());
    ReleaseView();
    FreeLayersFrom(0);
    m_layers.clear();
    FreeAndNil(m_root);
}

// offset > 0 rules out the 0 that HeaderField answers for a bad header. Comparing against m_size -
// bytes avoids overflowing offset + bytes. Example: with size 100 and 12 bytes, offsets 1 to 88
// fit.
bool TKRDPFile::Fits(std::int64_t offset, std::int64_t bytes) const
{
    return offset > 0 && offset <= m_size - bytes;
}

std::int32_t TKRDPFile::ReadInt(std::int64_t offset) const
{
    std::int32_t value;
    // memcpy, since offsets taken from the file need not be 4-aligned.
    std::memcpy(&value, m_view + offset, sizeof value);  // files are little-endian, as this machine
    return value;
}

std::int32_t TKRDPFile::HeaderField(std::int64_t header, int at) const
{
    return Fits(header, kHeaderBytes) ? ReadInt(header + at) : 0;
}

void TKRDPFile::ReadEntries()
{
    m_entries.clear();
    // Version 2 has no entry list; FirstBlockOffset puts its one layer's first block right after
    // the head.
    if (m_version != 3) return;
    // The entry at 12 always counts. A next link that returns to an entry already taken
    // ends the list, as in the suite's own reader, so both list the same layers.
    std::unordered_set<std::int64_t> seen;
    std::int64_t entry = kHeadBytes;
    for (;;) {
        m_entries.push_back(entry);
        seen.insert(entry);
        const std::int64_t next = HeaderField(entry, kEntryNext);
        // The list also ends at a 0 or out-of-file link, or after kMaxLinks entries, so the loop
        // is bounded on any file. An entry whose header does not fit is still counted. Its fields
        // read as 0, so it gets no blocks and it ends the list.
        if (next <= 0 || next >= m_size || seen.count(next) || m_entries.size() == std::size_t(kMaxLinks))
            break;
        entry = next;
    }
}

std::int64_t TKRDPFile::FirstBlockOffset(int n) const
{
    // Answers -1 in these cases: no view, a negative n, an n beyond the entries, or a first block
    // whose 12-byte header is not inside the file.
    if (!m_view || n < 0) return -1;
    std::int64_t first = -1;
    if (m_version == 2)
        first = n == 0 ? kHeadBytes : -1;
    else if (m_version == 3 && n < static_cast<int>(m_entries.size()))
        first = HeaderField(m_entries[std::size_t(n)], kEntryFirstBlock);
    return Fits(first, kHeaderBytes) ? first : -1;
}

const std::uint8_t* TKRDPFile::LayerEntry(int n) const
{
    // Under the section guard, so the view cannot be swapped between the mapped test and the
    // pointer sum.
    TKSectionGuard guard(LockSection());
    if (!IsMapped()) return nullptr;
    const std::int64_t first = FirstBlockOffset(n);
    return first < 0 ? nullptr : m_view + first;
}

std::int64_t TKRDPFile::FindPayload(int n, std::int32_t key, std::int64_t bytes) const
{
    // Walks the chain from the first block, at most kMaxLinks links past it, and checks that each
    // next header fits before reading it. Only the first block with key counts: when its payload
    // does not hold bytes, the search fails rather than looking further.
    std::int64_t header = FirstBlockOffset(n);
    if (header < 0) return -1;
    for (int links = 0;; ++links) {
        if (ReadInt(header + kBlockKey) == key) {
            const std::int64_t payload = ReadInt(header + kBlockPayload);
            return Fits(payload, bytes) ? payload : -1;
        }
        if (links == kMaxLinks) return -1;
        header = ReadInt(header + kBlockNext);
        if (!Fits(header, kHeaderBytes)) return -1;
    }
}

const std::uint8_t* TKRDPFile::LayerBlock(int n, std::int32_t key) const
{
    TKSectionGuard guard(LockSection());
    if (!IsMapped()) return nullptr;
    // Asks only that one byte of payload lie in the file; the caller must check the rest.
    const std::int64_t payload = FindPayload(n, key, 1);
    return payload < 0 ? nullptr : m_view + payload;
}

std::int32_t TKRDPFile::LayerCode(int n) const
{
    const std::int64_t descriptor = FindPayload(n, kDescriptorKey, kDescriptorBytes);
    return descriptor < 0 ? 0 : ReadInt(descriptor + 12);
}

std::vector<TKRDPFile::Slot> TKRDPFile::Layout() const
{
    std::vector<Slot> slots;
    // Version 2 gives one file layer. Each complex layer adds a second slot for part 1. Example:
    // codes plain, complex, plain give (0,0),(1,0),(1,1),(2,0).
    const int layers = m_version == 2 ? 1 : static_cast<int>(m_entries.size());
    for (int j = 0; j < layers; ++j) {
        slots.push_back({j, 0});
        if (LayerCodeInfo(LayerCode(j)).complex) slots.push_back({j, 1});
    }
    return slots;
}

void TKRDPFile::SetCount(int n)
{
    n = std::max(n, 0);
    TKObjectLock lock(*this);
    // The same count does nothing, not even an update bracket.
    if (n == Count()) return;
    InUpdate(*this, 0, [&] {
        // Objects at and past n are freed first, so a shrink leaves none of them in the array.
        FreeLayersFrom(n);
        // Rounds up to a multiple of 16. Example: n = 17 gives 32, n = 16 gives 16, and n = 0
        // gives 0.
        const std::size_t capacity = (std::size_t(n) + 15) / 16 * 16;
        if (capacity != m_layers.size()) {
            try {
                m_layers.resize(capacity, nullptr);
                m_layers.shrink_to_fit();
            } catch (...) {
                // When the array cannot be resized, every layer is freed and the count set to 0,
                // so the count and the array still agree.
                FreeLayersFrom(0);
                std::vector<TKRDPLayer*>().swap(m_layers);
                StoreCount(0);
                throw;
            }
        }
        StoreCount(n);
        for (int i = 0; i < n; ++i) {
            TKRDPLayer*& layer = m_layers[std::size_t(i)];
            if (!layer) {
                try {
                    layer = TKRDPLayer::New(this);
                } catch (...) {
                    // The entry stays empty; GetLayer answers null for it.
                }
            }
            // Re-placing each layer with its own indices points it at this file. New objects hold
            // (0,0) until BuildLayers places them.
            if (layer) layer->Place(this, layer->m_fileLayer, layer->m_part);
        }
    });
}

void TKRDPFile::FreeLayersFrom(int n)
{
    for (std::size_t i = std::size_t(std::max(n, 0)); i < m_layers.size(); ++i) {
        // The entry is emptied and the layer's file pointer cleared before Free, so the
        // destructor's ForgetLayer call does not come back to this array.
        TKRDPLayer* layer = std::exchange(m_layers[i], nullptr);
        if (!layer) continue;
        layer->m_file = nullptr;
        try {
            layer->Free();
        } catch (...) {
            // A listener's failure must not keep the other layers alive.
        }
    }
}

void TKRDPFile::ForgetLayer(TKRDPLayer* layer)
{
    // Reached from a layer's destructor. It nulls the layer's array entry and clears its tree
    // node's data, so neither still names the freed layer.
    TKWaitingSectionGuard guard(LockSection());
    const auto found = std::find(m_layers.begin(), m_layers.end(), layer);
    if (found != m_layers.end()) *found = nullptr;
    if (m_root) {
        TKTreeLock lock;
        if (TKDataBranch* node = m_root->FindDataInTree(TKData::OfObject(layer))) node->SetData({});
    }
}

TKLayer* TKRDPFile::GetLayer(int n)
{
    return GetRDPLayer(n);
}

TKRDPLayer* TKRDPFile::GetRDPLayer(int n) const
{
    TKSectionGuard guard(LockSection());
    // Null for an n outside the count, or for an entry whose object could not be made.
    return n >= 0 && n < Count() ? m_layers[std::size_t(n)] : nullptr;
}

int TKRDPFile::FileLayerCount() const
{
    TKSectionGuard guard(LockSection());
    return m_fileLayers;
}

bool TKRDPFile::IsReadOnly() const
{
    TKSectionGuard guard(LockSection());
    return m_readOnly;
}

const std::uint8_t* TKRDPFile::ViewBase() const
{
    TKSectionGuard guard(LockSection());
    return m_view;
}

std::int64_t TKRDPFile::FileSize() const
{
    TKSectionGuard guard(LockSection());
    return m_size;
}

bool TKRDPFile::IsBadFormat()
{
    TKSectionGuard guard(LockSection());
    return m_badFormat;
}

bool TKRDPFile::IsMapped() const
{
    TKSectionGuard guard(LockSection());
    // A view of a bad-format or closed file counts as unmapped, so BuildLayers and Bind do nothing
    // with it.
    return !m_badFormat && m_mapping && m_view && !IsClosed();
}

TKDataBranch* TKRDPFile::MakeBranch()
{
    // TOwned frees the copy if Assign raises; ownership passes to the caller only on success.
    TOwned<TKDataBranch> copy(TKDataBranch::New(nullptr));
    TKTreeLock lock;
    copy->Assign(m_root);
    return copy.release();
}

void TKRDPFile::Open(const std::string& name, std::uint32_t shareMode, std::uint32_t flagsAndAttributes,
                     std::uint32_t readOnly)
{
    // A missing file changes nothing, not even the file already open.
    if (!FileExists(name)) return;
    const std::string full = ExpandFileName(name);
    TKObjectLock lock(*this);
    // Opening the same full path again keeps the current layers and tree.
    if (full == FileName()) return;
    // Closing first removes the previous file's layers and tree before the new one is mapped.
    Close(true);
    StoreFileName(full);
    m_shareMode = shareMode;
    m_flags = flagsAndAttributes;
    m_readOnly = readOnly != 0;
    InUpdate(*this, 0, [&] {
        try {
            MapFile();
        } catch (...) {
            // Forgotten, so that opening the name again tries again.
            Unmap();
            StoreFileName({});
            throw;
        }
        // Once the structure has been read, the view is released; layers map it again through
        // Acquire when accessed.
        Unmap();
    });
}

void TKRDPFile::MapFile()
{
    TKObjectLock lock(*this);
    const std::string name = FileName();
    // Does nothing when already mapped, unnamed or missing.
    if (m_view || m_mapping || name.empty() || !FileExists(name)) return;
    HANDLE file = CreateFileA(name.c_str(), m_readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                              m_shareMode, nullptr, OPEN_EXISTING, m_flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseLastOSError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) RaiseErrorClosing(file);
    if (size.QuadPart >= kMaxFileSize) {
        CloseHandle(file);
        throw EStreamError("File \"" + name + "\" is very large");
    }
    // An empty file has nothing to map; it is simply not a layer file.
    if (size.QuadPart > 0) {
        HANDLE mapping =
            CreateFileMappingA(file, nullptr, m_readOnly ? PAGE_READONLY : PAGE_READWRITE, 0, 0, nullptr);
        if (!mapping) RaiseErrorClosing(file);
        void* view = MapViewOfFile(mapping, m_readOnly ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0, 0);
        if (!view) RaiseErrorClosing(mapping, file);
        m_mapping = mapping;
        m_view = static_cast<std::uint8_t*>(view);
        m_mappedStamp = ViewMappedStamp(view);
        m_size = size.QuadPart;
    }
    // The file handle can close now; the mapping object keeps the file open for the view.
    CloseHandle(file);
    SetClosed(false);
    // The format counts as bad until the head proves otherwise. With nothing mapped, m_size is 0
    // and the head test fails.
    m_badFormat = true;
    m_version = 0;
    // Example: a head starting "RDPR" with 3 at offset 4 gives version 3. Any version but 2 or 3
    // leaves the format bad.
    if (m_size >= kHeadBytes && std::memcmp(m_view, "RDPR", 4) == 0) {
        const std::int32_t version = ReadInt(4);
        if (version == 2 || version == 3) {
            m_badFormat = false;
            m_version = version;
        }
    }
    if (m_badFormat) return;
    ReadEntries();
    // A file cut short while its head was read is a damaged file, not a crash.
    if (IsViewDamaged(m_view)) {
        m_badFormat = true;
        m_entries.clear();
        return;
    }
    // The first good mapping after Open builds the layer objects and the tree; later mappings only
    // rebind.
    if (!m_built) {
        BuildLayers();
        return;
    }
    // A new view of the open file: the layer objects callers hold are rebound in place,
    // and keep no data when the file's layers are no longer the ones they stand for.
    std::vector<Slot> placed;
    for (int i = 0; i < Count(); ++i) {
        const TKRDPLayer* layer = m_layers[std::size_t(i)];
        if (layer) placed.push_back({layer->m_fileLayer, layer->m_part});
    }
    // Layers are rebound only when every object exists and their slots match the current Layout.
    // Otherwise they stay without data, which ReleaseView already cleared.
    if (placed.size() == std::size_t(Count()) && placed == Layout()) BindAll();
}

void TKRDPFile::CheckNotCut()
{
    const std::uint8_t* view = m_view;
    if (!view) return;
    platform::FileStamp now;
    const bool cut = IsViewDamaged(view, &now);
    // The cheap tests run without the lock, which is taken only to clear data and mark the file
    // bad.
    if (!cut && !platform::ContentChanged(m_mappedStamp, now)) return;
    TKObjectLock lock(*this);
    // What was read of the lost pages were zeros the file never held, and what was read of a
    // file changed meanwhile may be of two versions: no layer reads on.
    for (TKRDPLayer* layer : m_layers)
        if (layer) layer->ClearData();
    m_badFormat = true;
    // !cut is true when the file changed but was not cut; FileCutText is told which.
    throw ELayerFileCut(FileCutText(FileName(), !cut));
}

void TKRDPFile::BuildLayers()
{
    TKObjectLock lock(*this);
    if (!IsMapped()) return;
    // m_fileLayers counts file layers. SetCount gets the slot count, which counts complex layers
    // twice.
    m_fileLayers = m_version == 2 ? 1 : static_cast<std::int32_t>(m_entries.size());
    const std::vector<Slot> slots = Layout();
    SetCount(static_cast<int>(slots.size()));
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (TKRDPLayer* layer = m_layers[i]) layer->Place(this, slots[i].fileLayer, slots[i].part);
    BindAll();
    RebuildTree();
    m_built = true;
}

void TKRDPFile::BindAll()
{
    for (int i = 0; i < Count(); ++i)
        if (TKRDPLayer* layer = m_layers[std::size_t(i)]) layer->Bind();
}

void TKRDPFile::RebuildTree()
{
    TKTreeLock lock;
    m_root->SetCount(0);
    m_root->SetName(ExtractFileName(FileName()));
    TKDataBranch* branch = nullptr;
    int branchLayer = -1;
    for (int i = 0; i < Count(); ++i) {
        TKRDPLayer* layer = m_layers[std::size_t(i)];
        if (!layer) continue;
        // A file layer's slots lie next to each other, so a new branch starts each time the file
        // layer changes. Example: slots (1,0) and (1,1) share "Layer 2".
        if (!branch || branchLayer != layer->m_fileLayer) {
            branchLayer = layer->m_fileLayer;
            branch = TKDataBranch::NewNamed("Layer " + std::to_string(branchLayer + 1));
            m_root->AddChild(branch);
        }
        const TKData data = TKData::OfObject(layer);
        // A layer is named by its place in the file, as the user picked it ("Layer 2.Real"),
        // so that editors showing the layer's name show something the user recognises.
        if (!LayerCodeInfo(layer->m_code).complex) {
            branch->SetData(data);
            layer->SetName(branch->Name());
        } else {
            const char* part = layer->m_part == 0 ? "Real" : "Image";
            branch->AddChild(TKDataBranch::NewNamed(part, 0, data));
            layer->SetName(branch->Name() + "." + part);
        }
    }
}

void TKRDPFile::ReleaseView()
{
    if (!m_view && !m_mapping) return;
    // Layers lose their pointers before the unmap, so none points into a freed view.
    for (TKRDPLayer* layer : m_layers)
        if (layer) layer->ClearData();
    if (m_view) UnmapViewOfFile(m_view);
    if (m_mapping) CloseHandle(m_mapping);
    m_view = nullptr;
    m_mapping = nullptr;
    m_size = 0;
    // Entries are offsets of this view; the next mapping reads them again.
    m_entries.clear();
}

void TKRDPFile::Unmap()
{
    TKObjectLock lock(*this);
    ReleaseView();
}

void TKRDPFile::EnsureMapped()
{
    TKObjectLock lock(*this);
    if (IsClosed() || m_view) return;
    MapFile();
}

void TKRDPFile::ReleaseIfUnused()
{
    TKObjectLock lock(*this);
    if (!IsMapped()) return;
    // A single accessed layer keeps the view mapped for all of them.
    for (int i = 0; i < Count(); ++i)
        if (const TKRDPLayer* layer = m_layers[std::size_t(i)]; layer && layer->IsAccessed()) return;
    Unmap();
}

void TKRDPFile::Close(bool flag)
{
    // Close(false) does nothing.
    if (!flag) return;
    TKObjectLock lock(*this);
    if (IsClosed()) return;
    InUpdate(*this, 0, [&] {
        // State is reset first, so a failure below still leaves the file closed and forgotten.
        SetClosed(true);
        StoreFileName({});
        m_badFormat = false;
        m_fileLayers = 0;
        m_version = 0;
        m_built = false;
        // What follows runs even when one of its steps raises.
        std::exception_ptr failure;
        try {
            Unmap();
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            SetCount(0);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        {
            TKTreeLock treeLock;
            m_root->SetCount(0);
            m_root->SetName({});
        }
        // The first failure is raised only after the tree has been emptied.
        if (failure) std::rethrow_exception(failure);
    });
}

TKFileLayerKeeper* CreateRDPFileKeeper(const std::string& fileName)
{
    std::string extension = ExtractFileExt(fileName);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".rdp" ? TKRDPFile::New(nullptr) : nullptr;
}

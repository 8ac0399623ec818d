#include "viewer/frame/frame_save.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "outside/basecore/data_type.h"
#include "outside/basecore/file_helpers.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/memory_map.h"
#include "outside/basecore/meter_info.h"
#include "outside/basecore/rdp_except.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/tags.h"
#include "outside/basecore/thread_runner.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/files.h"
#include "platform/kernel/read_watch.h"
#include "platform/last_error.h"
#include "viewer/frame/frame_viewer_internal.h"

namespace {

/// Lends the layer a meter for as long as the guard lives.
class MeterLoan {
public:
    MeterLoan(CRDPLayer& layer, CMeterInfoBase* meter) : m_layer(layer), m_old(layer.GetMeterInfo())
    {
        layer.SetMeterInfo(meter);
    }
    ~MeterLoan() { m_layer.SetMeterInfo(m_old); }
    MeterLoan(const MeterLoan&) = delete;
    MeterLoan& operator=(const MeterLoan&) = delete;

private:
    CRDPLayer& m_layer;
    CMeterInfoBase* m_old;
};

SaveOutcome Failed(DWORD error)
{
    ::SetLastError(error);
    return SaveOutcome::kFailed;
}

/// The file of a view the save read that another program cut short meanwhile (the working
/// copy, or the user's file that gives the other layers and the tags, also when it was cut
/// before the save mapped it), or changed since the save first read it, with `changed` set;
/// or "": what was read past a cut were zeros the file does not hold, and what was read of a
/// changed file may be of two versions.
std::string CutFile(const CRDPLayer& work, const CMemoryMap& original, const char* tagSource, bool* changed)
{
    *changed = false;
    if (work.IsDamaged()) return work.GetFileName().str();
    if (original.IsDamaged()) return tagSource;
    if (original.AdresData() &&
        layerfile::LayerCutShort({original.AdresData(), std::int64_t(original.Size())}, 0))
        return tagSource;
    return platform::CutReadFile(changed);
}

/// Fails the save naming the cut (or change): whatever the failure it caused (a write out of
/// vanished pages fails with a code of its own), the user hears that the file was cut.
SaveOutcome FailedCut(const std::string& file, bool changed)
{
    SetLastLayerError(ERROR_FILE_INVALID, nullptr, frame_files::LayerCutText(file.c_str(), changed).str());
    return SaveOutcome::kFailed;
}

/// FailedCut for the file the thread's watch found cut or changed; empty when it found none.
std::optional<SaveOutcome> FailedIfWatchedCut()
{
    bool changed = false;
    if (const std::string file = platform::CutReadFile(&changed); !file.empty())
        return FailedCut(file, changed);
    return std::nullopt;
}

/// The samples of the layer as one block, or null when its rows are not laid out as one.
const BYTE* ContiguousSamples(const CRDPLayer& layer)
{
    void** rows = layer.GetRows();
    if (!rows) return nullptr;
    const std::int64_t rowBytes = std::int64_t(layer.Width()) * typeInfo(DataType(layer.Type())).elementBytes;
    const BYTE* first = static_cast<const BYTE*>(rows[0]);
    for (int y = 1; y < layer.Height(); ++y)
        if (static_cast<const BYTE*>(rows[y]) != first + std::int64_t(y) * rowBytes) return nullptr;
    return first;
}

/// Puts the samples into the new version straight from the working copy's memory, on a
/// thread of its own, band by band as the statistics hand their rows over (on several
/// threads at once, which never wait for it): the first rows ready first. Each 64 MiB
/// stretch of the file starts on its way to disk when the band that crosses its end is
/// written (those before it are then written, or nearly: the bands come in about their
/// order), so that the commit's sync has little left. Stopped and waited for at the latest
/// when it goes.
class SampleWriter {
public:
    SampleWriter(platform::AtomicFile& out, const BYTE* samples, std::int64_t rowBytes, std::int64_t offset,
                 std::int64_t bytes)
        : m_out(out), m_samples(samples), m_rowBytes(rowBytes), m_offset(offset), m_bytes(bytes)
    {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to spare: the samples are written with the rest.
        }
    }
    ~SampleWriter() { Finish(true); }
    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    bool Started() const { return m_thread.joinable(); }

    /// Hands over the rows [firstRow, endRow), read by the statistics.
    void operator()(int firstRow, int endRow)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ready.push({firstRow, endRow});
        }
        m_wake.notify_one();
    }

    /// Waits until every band handed over is written; with `stop`, only for the one being
    /// written.
    void Finish(bool stop)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_handedOver = true;
            m_stop = m_stop || stop;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }

    /// Why a write failed, or 0. Read after Finish.
    DWORD Error() const { return m_error; }
    /// True when every sample is in the version. Read after Finish.
    bool Complete() const { return !m_error && m_written == m_bytes; }

private:
    using Rows = std::pair<int, int>;
    static constexpr std::int64_t kStretch = std::int64_t(64) << 20;

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_handedOver || !m_ready.empty(); });
            if (m_stop || (m_ready.empty() && m_handedOver)) return;
            const Rows rows = m_ready.top();
            m_ready.pop();
            lock.unlock();
            Write(rows);
            lock.lock();
        }
    }

    void Write(const Rows& rows)
    {
        if (m_error) return;  // the save fails anyway
        const std::int64_t begin = std::int64_t(rows.first) * m_rowBytes;
        const std::int64_t end = std::int64_t(rows.second) * m_rowBytes;
        if (!m_out.WriteAt(std::uint64_t(m_offset + begin), m_samples + begin, std::uint64_t(end - begin))) {
            const DWORD e = ::GetLastError();
            m_error = e ? e : DWORD(ERROR_WRITE_FAULT);
            return;
        }
        m_written += end - begin;
        if (begin / kStretch != end / kStretch) {
            const std::int64_t stretch = end / kStretch * kStretch;
            m_out.StartWriteBack(std::uint64_t(m_offset + stretch - kStretch), std::uint64_t(kStretch));
        }
    }

    platform::AtomicFile& m_out;
    const BYTE* m_samples;
    std::int64_t m_rowBytes;
    std::int64_t m_offset;
    std::int64_t m_bytes;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::priority_queue<Rows, std::vector<Rows>, std::greater<Rows>> m_ready;
    bool m_handedOver = false;
    bool m_stop = false;
    // The writing thread's own until it ends.
    DWORD m_error = 0;
    std::int64_t m_written = 0;
    std::thread m_thread;
};

/// The statistics of the samples saved, computed into the working copy (its own may predate
/// the last edit), every band of rows handed to `rowsRead` (may be empty) as soon as it was
/// read. Empty when they were computed, else how the save ends.
std::optional<SaveOutcome> SavedStatistics(CRDPLayer& work, CMeterInfoBase* meter,
                                           const std::function<void(int, int)>& rowsRead)
{
    try {
        MeterLoan loan(work, meter);
        if (!work.StatisticCountStreamed(rowsRead)) return SaveOutcome::kFailed;
    } catch (CRDPExcept* e) {
        const bool cancelled = e->GetCode() == RDP_ERROR_CANCEL;
        e->Delete();
        if (cancelled) return SaveOutcome::kCancelled;
        // The row driver stops a read of a cut file with a failure of its own.
        if (const auto cut = FailedIfWatchedCut()) return cut;
        return Failed(ERROR_OPERATION_ABORTED);
    }
    return std::nullopt;
}

/// A progress call of the save's own between its steps: waits while the stop question is
/// open, and tells whether the user stopped the save (nothing has replaced the file yet).
bool StoppedBetweenSteps(CMeterInfoBase* meter)
{
    if (!meter) return false;
    try {
        meter->DeltaPos(0);
    } catch (CRDPExcept* e) {
        const bool cancelled = e->GetCode() == RDP_ERROR_CANCEL;
        e->Delete();
        return cancelled;
    }
    return meter->IsStopped() != FALSE;
}

/// The blocks of the saved layer after its descriptor and samples: its statistics, the
/// blocks the file has for it, its other tags, then the edits.
std::vector<layerfile::BlockOut> BlocksOf(const CRDPLayer& work,
                                          const std::vector<layerfile::BlockOut>& inFile,
                                          const TagEdits* edits)
{
    std::vector<layerfile::BlockOut> blocks;
    std::set<int> keys;
    for (int key : {TAG_STATISTICS, TAG_PHASE_STATISTICS, TAG_PART_STATISTICS}) {
        const void* block = work.GetTag(key);
        const int size = work.GetSizeTag(key);
        if (block && size > 0) blocks.push_back({key, static_cast<const BYTE*>(block), size});
    }
    for (const layerfile::BlockOut& b : inFile) {
        if (IsLayerOwnKey(b.key)) continue;
        blocks.push_back(b);
        keys.insert(b.key);
    }
    for (int key : work.GetTagIds()) {
        if (IsLayerOwnKey(key) || keys.count(key)) continue;
        const void* tag = work.GetTag(key);
        const int size = work.GetSizeTag(key);
        if (tag && size >= 0) blocks.push_back({key, static_cast<const BYTE*>(tag), size});
    }
    if (edits) {
        std::erase_if(blocks, [&](const layerfile::BlockOut& b) {
            return !IsLayerOwnKey(b.key) && (edits->set.count(b.key) || edits->remove.count(b.key));
        });
        for (const auto& [key, bytes] : edits->set)
            if (!IsLayerOwnKey(key)) blocks.push_back({key, bytes.data(), std::int64_t(bytes.size())});
    }
    return blocks;
}

}  // namespace

SaveOutcome SaveLayerOver(CRDPLayer& work, const char* target, const char* tagSource, CMeterInfoBase* meter,
                          const TagEdits* edits, std::string* why, const std::function<bool()>& mayReplace)
{
    if (why) why->clear();
    if (!work.IsOpen() || !target || !*target || !isValidType(work.Type()))
        return Failed(ERROR_INVALID_HANDLE);
    const BYTE* samples = ContiguousSamples(work);
    if (!samples) return Failed(ERROR_NOT_SUPPORTED);

    // Everything the save reads is in a watch, so that the writer itself refuses to commit
    // once one of them was cut: the user's file (mapped below) and the working copy, mapped
    // when the layer was shown. A save called outside a job brings its own.
    std::optional<platform::ReadWatchScope> ownWatch;
    if (!platform::ThreadReadWatch()) ownWatch.emplace(NewJobReadWatch());
    const platform::WatchedView workRead = work.NoteRead();

    // The user's file gives the other layers and the tags of this one; its version on disk
    // stays the old one until the new one replaces it at the very end. What stands in the
    // way is told only after the statistics below, which come first in any case.
    CMemoryMap original;
    std::vector<layerfile::LayerOut> layers;
    std::vector<layerfile::SourceFile> sources;
    DWORD refused = 0;
    std::string refusal;
    // Where the samples must be written again with the rest (see below), they are copied from
    // the working copy's file by the file system where it keeps them there.
    {
        layerfile::SourceFile file;
        if (work.GetMappedFile(&file.base, &file.size, &file.file)) sources.push_back(file);
    }
    if (tagSource && *tagSource && FileFind(tagSource)) {
        // The other layers are written back as they are, so every one of them must be read
        // whole: a file that cannot be is refused rather than saved without what it holds.
        if (!original.Open(tagSource, CMemoryMap::kReadOnly)) {
            const DWORD e = ::GetLastError();
            refusal = "the file cannot be read";
            refused = e ? e : ERROR_READ_FAULT;
        } else {
            const layerfile::FileView view{original.AdresData(), std::int64_t(original.Size())};
            layerfile::FileIndex index(view);
            if (index.Version() != 0) refused = layerfile::DescribeFile(index, &layers, &refusal);
            if (!refused) sources.push_back({view.data, view.size, original.File()});
        }
    }
    if (layers.empty()) layers.emplace_back();

    layerfile::LayerOut& layer = layers[0];
    const std::vector<layerfile::BlockOut> inFile = std::move(layer.blocks);
    layer.width = work.Width();
    layer.height = work.Height();
    layer.type = work.Type();
    layer.samples = samples;
    const std::int64_t sampleBytes = layerfile::SampleBytes(layer.width, layer.height, layer.type);

    // The samples go into the new version as the statistics read them. Where they go
    // depends only on how many blocks the layer has, and computing the statistics adds but
    // the part statistics of a complex layer that had none: the blocks are counted as they
    // will be, and checked once the statistics are done (on a miss, the samples are written
    // again with the rest).
    platform::AtomicFile out;
    DWORD failed = 0;
    std::int64_t ahead = -1;
    if (!refused) {
        layer.blocks = BlocksOf(work, inFile, edits);
        if (work.IsComplex() && !work.GetTag(TAG_PART_STATISTICS))
            layer.blocks.push_back({TAG_PART_STATISTICS, nullptr, 0});
        const std::vector<std::int64_t> offsets = layerfile::PlannedSampleOffsets(layers);
        if (!offsets.empty()) {
            if (!out.Create(target) ||
                !out.SetSize(std::uint64_t(layerfile::PlannedSize(layers)), sources.empty()))
                failed = ::GetLastError();
            else
                ahead = offsets[0];
        }
    }
    const std::int64_t rowBytes = std::int64_t(layer.width) * typeInfo(DataType(layer.type)).elementBytes;
    std::optional<SampleWriter> writer;
    std::function<void(int, int)> rowsRead;
    if (ahead >= 0) {
        writer.emplace(out, samples, rowBytes, ahead, sampleBytes);
        if (writer->Started()) rowsRead = std::ref(*writer);
    }
    const std::optional<SaveOutcome> stopped = SavedStatistics(work, meter, rowsRead);
    if (writer) writer->Finish(stopped.has_value());
    if (stopped) return *stopped;  // `out` goes with what it holds
    bool changed = false;
    const auto cut = [&] { return CutFile(work, original, tagSource, &changed); };
    if (const std::string file = cut(); !file.empty()) return FailedCut(file, changed);
    if (refused) {
        if (why) *why = refusal;
        return Failed(refused);
    }
    if (failed) return Failed(failed);
    if (writer && writer->Error()) return Failed(writer->Error());
    const bool inPlace = writer && writer->Complete();

    layer.blocks = BlocksOf(work, inFile, edits);
    const std::vector<std::int64_t> offsets = layerfile::PlannedSampleOffsets(layers);
    layer.samplesWritten = inPlace && !offsets.empty() && offsets[0] == ahead;
    if (StoppedBetweenSteps(meter)) return SaveOutcome::kCancelled;  // `out` goes with what it holds
    if (!out.IsOpen() && !out.Create(target)) return SaveOutcome::kFailed;
    if (const DWORD e = layerfile::WriteFile(out, layers, nullptr, sources)) {
        out.Discard();
        if (const std::string file = cut(); !file.empty()) return FailedCut(file, changed);
        return Failed(e);
    }
    // Zeros read past a cut never replace the user's file.
    if (const std::string file = cut(); !file.empty()) {
        out.Discard();
        return FailedCut(file, changed);
    }
    // The version reaches the disk first (the long part of the commit, seconds for a large
    // layer), so that a stop the user asks for meanwhile still leaves the file as it was.
    // A write the disk lost is told once: the commit's own sync would not see it again.
    if (!::FlushFileBuffers(out.Handle())) {
        const DWORD e = ::GetLastError();
        out.Discard();
        return Failed(e);
    }
    if (StoppedBetweenSteps(meter)) {
        out.Discard();
        return SaveOutcome::kCancelled;
    }
    original.Close();
    if (out.Commit(TRUE, mayReplace)) return SaveOutcome::kDone;
    if (::GetLastError() == ERROR_CANCELLED) return SaveOutcome::kCancelled;
    if (const auto failed = FailedIfWatchedCut()) return *failed;
    return SaveOutcome::kFailed;
}

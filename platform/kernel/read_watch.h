#pragma once

// What a piece of work read through views of files, and whether another program cut one of
// those files short meanwhile (IsViewDamaged) or changed it: the lost pages read as zeros, and
// a file cut and grown back, or rewritten in place, gave a mix of two versions; neither may be
// written out or reported as a result. A change shows in the file's stamp (file_stamp.h),
// taken when the view is noted and compared with one look at the file whenever the watch is
// asked. The code that runs a job gives its thread a watch
// for the job's life (ReadWatchScope); every view a reader maps on that thread, or on a helper
// of its row bands, is noted in it (WatchedView), and whether a view was cut is kept when it
// is unmapped, so that a view closed early still counts. The band engine asks the watch when a
// job's last band is done and the atomic writer asks before it commits: every job refuses a
// cut input without asking for it itself. Threads without a watch note and ask nothing.

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/kernel/file_stamp.h"
#include "platform/types.h"

namespace platform {

/// Raises the failure of work that read a file another program cut (`file` is its name as
/// it was opened), or, with `changed`, changed without cutting it short; never returns. The
/// library that runs jobs gives its own error type here.
using ReadCutFailure = void (*)(const char* file, bool changed);

/// The failure of work that read a cut (or changed) file when its watch names no failure of
/// its own.
class PLATFORM_API ReadCutError : public std::runtime_error {
public:
    explicit ReadCutError(const std::string& file, bool changed = false);
    /// The cut file's name as it was opened.
    const std::string& File() const { return m_file; }

private:
    std::string m_file;
};

/// The files one piece of work has read through views. Shared: a view noted in it keeps it
/// alive until the view is unmapped, on whatever thread that happens. Thread-safe.
class PLATFORM_API ReadWatch : public std::enable_shared_from_this<ReadWatch> {
public:
    /// `fail` raises the failure ThrowIfCut reports a cut with (null: ReadCutError).
    explicit ReadWatch(ReadCutFailure fail = nullptr);
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    /// The name, as it was opened, of the first file read whose view was found cut or changed
    /// since it was noted (views still mapped are asked now, one look at the file each; those
    /// unmapped were asked then); empty when none was. `changed` (may be null) tells which.
    std::string CutFile(bool* changed = nullptr) const;
    /// Raises the watch's failure when a file read was cut or changed.
    void ThrowIfCut() const;

private:
    friend class WatchedView;
    void Add(const void* view, const char* file);
    void Release(const void* view);

    struct Noted {
        std::uint64_t order;  // which was noted first, among views still mapped
        std::string file;
        FileStamp stamp;  // the file's when noted; not known for views it cannot be asked of
    };
    /// Whether the view of `noted` was cut (1) or its file changed (2) since it was noted; 0.
    static int Spoilt(const void* view, const Noted& noted);
    ReadCutFailure m_fail;
    mutable std::mutex m_lock;
    // By the view's address: a job that maps many views finds each in one step when it goes.
    // A view noted twice (the map's own note and a reader's) has two entries.
    std::unordered_multimap<const void*, Noted> m_open;
    std::uint64_t m_noted = 0;
    mutable std::string m_cut;  // once a cut or change is seen, it stays
    mutable bool m_changed = false;
};

/// Makes `watch` the watch of the work on this thread for the life of the scope; the
/// thread's previous watch comes back after it.
class PLATFORM_API ReadWatchScope {
public:
    explicit ReadWatchScope(std::shared_ptr<ReadWatch> watch);
    ~ReadWatchScope();
    ReadWatchScope(const ReadWatchScope&) = delete;
    ReadWatchScope& operator=(const ReadWatchScope&) = delete;

private:
    std::shared_ptr<ReadWatch> m_watch;
    ReadWatch* m_previous;
};

/// The watch of the work this thread runs (a helper of a row band: the watch of the thread
/// that started the job); null when it has none.
PLATFORM_API ReadWatch* ThreadReadWatch();
/// The cut or changed file this thread's watch knows of (ReadWatch::CutFile); empty without
/// a watch.
PLATFORM_API std::string CutReadFile(bool* changed = nullptr);

/// A view of a file noted in the watch of the thread that mapped it; Release, before the
/// view is unmapped, keeps whether it was cut. Empty when the thread had no watch. Movable.
class PLATFORM_API WatchedView {
public:
    WatchedView() = default;
    /// Notes `view` (the address MapViewOfFile returned) of `file` in this thread's watch, with
    /// the stamp its file has now.
    WatchedView(const void* view, const char* file);
    ~WatchedView();
    WatchedView(WatchedView&& other) noexcept;
    WatchedView& operator=(WatchedView&& other) noexcept;
    WatchedView(const WatchedView&) = delete;
    WatchedView& operator=(const WatchedView&) = delete;

    /// The view is about to be unmapped: its watch keeps whether it was cut.
    void Release();

private:
    std::shared_ptr<ReadWatch> m_watch;
    const void* m_view = nullptr;
};

}  // namespace platform

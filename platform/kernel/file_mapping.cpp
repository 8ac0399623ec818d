#include "platform/kernel/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/kernel/descriptor_reserve.h"
#include "platform/kernel/file_object.h"
#include "platform/last_error.h"

namespace {

class MappingObject final : public platform::KernelObject {
public:
    /// A mapping of fresh memory: owns its descriptor.
    MappingObject(int fd, std::uint64_t size, DWORD protect) : m_fd(fd), m_size(size), m_protect(protect) {}
    /// A mapping of a file on disk, which another process may cut short. It shares the file's
    /// descriptor (the file object lives while the mapping or one of its views does) instead
    /// of holding a second one: one descriptor per file however many views it has.
    MappingObject(std::shared_ptr<platform::FileObject> file, std::uint64_t size, DWORD protect)
        : m_fd(file->Fd()), m_size(size), m_protect(protect), m_file(std::move(file))
    {
    }
    ~MappingObject() override
    {
        if (!m_file) ::close(m_fd);
    }
    MappingObject(const MappingObject&) = delete;
    MappingObject& operator=(const MappingObject&) = delete;

    int Fd() const { return m_fd; }
    std::uint64_t Size() const { return m_size; }
    DWORD Protect() const { return m_protect; }
    bool OfFile() const { return m_file != nullptr; }

private:
    int m_fd;
    std::uint64_t m_size;
    DWORD m_protect;
    std::shared_ptr<platform::FileObject> m_file;
};

struct GuardSlot;

struct View {
    void* mapBase = nullptr;  // page-aligned address mmap returned
    std::size_t mapLength = 0;
    std::size_t length = 0;  // what the caller asked for, from the address it got
    // Views of files only: the view's slot in the cut-file table, and the mapping, which keeps
    // the file open while the view lives (as a section lives while a view of it does), so that
    // a file cut short even within its last page is seen (fstat) by IsViewDamaged.
    GuardSlot* guard = nullptr;
    std::shared_ptr<MappingObject> mapping;
    platform::FileStamp mapped;  // of a view the process only reads: the file as it was mapped
};

struct ViewTable {
    std::shared_mutex mutex;
    std::map<std::uintptr_t, View> views;  // by the address handed out
};

ViewTable& Views()
{
    static auto* table = new ViewTable;
    return *table;
}

struct BlockTable {
    std::mutex mutex;
    std::map<std::uintptr_t, std::size_t> blocks;  // address -> mapped length
};

BlockTable& Blocks()
{
    static auto* table = new BlockTable;
    return *table;
}

/// True when [at, at + bytes) lies in a block of VirtualAlloc.
bool InPrivateBlock(std::uintptr_t at, std::size_t bytes)
{
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    auto it = table.blocks.upper_bound(at);
    if (it == table.blocks.begin()) return false;
    --it;
    return at - it->first < it->second && bytes <= it->second - (at - it->first);
}

// Blocks from this size on are worth huge pages: a 2 MiB page replaces 512 small faults.
constexpr std::size_t kHugePageBlock = std::size_t(4) << 20;

std::uint64_t PageSize()
{
    static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

HANDLE FailHandle(DWORD code)
{
    SetLastError(code);
    return nullptr;
}

// Views of files another process may cut short. A page of such a view past the file's new end
// faults with SIGBUS on the next access; the handler puts zero pages in the place of the
// rest of the view and marks it, so that the reader sees a damaged file (IsViewDamaged)
// instead of the program being killed. The handler reads the table without a lock: static
// arrays of atomics, never freed or moved, of which it scans the slots ever used. A view keeps
// its slot; released slots go to a free list, so claiming one costs the same however many
// views there are. Readers ask after every row they read, from many threads at once: an
// open-addressing hash on the view's address finds its slot in a probe or two, without a lock.
// Claims and releases are serialised by one lock; a released entry of the hash becomes a
// tombstone that keeps the probe chains behind it whole, and empty again once none does.
struct GuardSlot {
    std::atomic<std::uintptr_t> start{0};  // 0: free
    std::atomic<std::uintptr_t> end{0};
    std::atomic<int> damaged{0};
    std::atomic<int> fd{0};  // the file, held open by the view's mapping (set before start); all-zero
                             // defaults keep the table out of the program's data
    std::atomic<std::uint64_t> fileEnd{0};    // where the view ends in the file
    std::atomic<std::uintptr_t> zeroFrom{0};  // where the zero pages put in its place begin (0: none)
    std::atomic<int> readOnly{0};             // the process never writes the file through it
    std::size_t entry = 0;                    // its entry in the hash (under g_guardClaims)
};
// 262,144 views at once: more than the system lets one process map.
constexpr std::size_t kGuardSlots = std::size_t(1) << 18;
// Twice as many entries as slots, so that probe chains stay short.
constexpr int kEntryBits = 19;
constexpr std::size_t kGuardEntries = std::size_t(1) << kEntryBits;
constexpr std::uint32_t kNoEntry = 0;
constexpr std::uint32_t kTombstone = 1;  // other entries: the slot's index + 2
GuardSlot g_guard[kGuardSlots];
std::atomic<std::uint32_t> g_guardEntries[kGuardEntries];
std::atomic<std::size_t> g_guardSlotsUsed{0};  // slots [0, this) have held a view
std::mutex g_guardClaims;
/// Slots released for new views (under g_guardClaims).
std::vector<std::uint32_t>& FreeGuardSlots()
{
    static auto* slots = new std::vector<std::uint32_t>;
    return *slots;
}
struct sigaction g_previousBus {};
std::once_flag g_busHandlerInstalled;

std::size_t HomeEntry(std::uintptr_t address)
{
    // Views start at page offsets plus a delta: mix the bits before taking the top ones.
    return static_cast<std::size_t>((std::uint64_t(address) * 0x9E3779B97F4A7C15ull) >> (64 - kEntryBits));
}

std::size_t NextEntry(std::size_t entry)
{
    return (entry + 1) & (kGuardEntries - 1);
}

/// Puts zero pages over [from, to) of a view in place; async-signal-safe.
bool ZeroPages(std::uintptr_t from, std::uintptr_t to)
{
    return ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
}

// A page mapped for nothing but being given back: when the rest of the process has taken
// the system's map count (the system lets a count one past it stand), even a replacement
// in place is refused; the handler unmaps this page and tries again. Shared, so that it
// never merges with a neighbour (unmapping part of a mapping would need a mapping more).
std::atomic<void*> g_spareMapping{nullptr};

void KeepSpareMapping()
{
    if (g_spareMapping.load(std::memory_order_acquire)) return;
    void* page = ::mmap(nullptr, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), PROT_NONE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    void* none = nullptr;
    if (!g_spareMapping.compare_exchange_strong(none, page, std::memory_order_acq_rel))
        ::munmap(page, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
}

bool GiveSpareMappingBack()
{
    void* page = g_spareMapping.exchange(nullptr, std::memory_order_acq_rel);
    return page && ::munmap(page, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) == 0;
}

std::size_t MostMappings();
std::size_t ProcessMappings();

/// Whether the rest of a view may be mended apart from what was read before it: that splits
/// the view's mapping in two, one mapping more, which must leave the system's count at most
/// full. Otherwise (and when the count cannot be read) the whole view is replaced in place,
/// which needs no mapping of its own: so a mend never takes the one the next mend needs.
bool RoomForASplit()
{
    const std::size_t counted = ProcessMappings();
    return counted != 0 && counted < MostMappings();
}

bool RecoverView(std::uintptr_t at)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t used = g_guardSlotsUsed.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < used; ++i) {
        GuardSlot& slot = g_guard[i];
        const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
        if (start == 0) continue;
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (at < start || at >= end) continue;
        const std::uintptr_t first = start - start % page;
        const std::uintptr_t from = at - at % page;
        const std::uintptr_t to = (end + page - 1) / page * page;
        // The rest of the view from the lost page keeps what was read before it, while the
        // system's count has room for the split; else the whole view is replaced in place: it
        // is damaged anyway. Past the count even that is refused, and the spare page goes.
        std::uintptr_t zeroed = from;
        if (from == first || !RoomForASplit() || !ZeroPages(from, to)) {
            zeroed = first;
            if (!ZeroPages(first, to) && !(GiveSpareMappingBack() && ZeroPages(first, to))) return false;
        }
        // The zero pages stay when the file is made whole again: readers ask where they begin.
        std::uintptr_t seen = slot.zeroFrom.load(std::memory_order_acquire);
        while ((seen == 0 || zeroed < seen) &&
               !slot.zeroFrom.compare_exchange_weak(seen, zeroed, std::memory_order_acq_rel)) {
        }
        slot.damaged.store(1, std::memory_order_release);
        return true;
    }
    return false;
}

void OnBusError(int signal, siginfo_t* info, void* context)
{
    // The mend's calls must not change what the interrupted code reads of errno.
    const int savedErrno = errno;
    if (RecoverView(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr))) {
        errno = savedErrno;
        return;
    }
    errno = savedErrno;
    // Not a view of ours: what would have happened without this handler.
    if (g_previousBus.sa_flags & SA_SIGINFO) {
        if (g_previousBus.sa_sigaction) return g_previousBus.sa_sigaction(signal, info, context);
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN &&
               g_previousBus.sa_handler) {
        return g_previousBus.sa_handler(signal);
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

void InstallBusHandler()
{
    std::call_once(g_busHandlerInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBus);
    });
}

/// A slot of the table for a view of the file `fd` that ends at `fileEnd` in it; null when
/// the table holds as many views as it may.
GuardSlot* GuardView(void* address, std::size_t length, int fd, std::uint64_t fileEnd, bool readOnly)
{
    InstallBusHandler();
    KeepSpareMapping();
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    std::lock_guard lock(g_guardClaims);
    std::size_t index = 0;
    const std::size_t used = g_guardSlotsUsed.load(std::memory_order_relaxed);
    if (!FreeGuardSlots().empty()) {
        index = FreeGuardSlots().back();
        FreeGuardSlots().pop_back();
    } else if (used < kGuardSlots) {
        index = used;
    } else {
        return nullptr;
    }
    // The range is written before the start that publishes it, so that the handler and
    // the readers never see a half-set slot.
    GuardSlot& slot = g_guard[index];
    slot.damaged.store(0, std::memory_order_relaxed);
    slot.zeroFrom.store(0, std::memory_order_relaxed);
    slot.end.store(start + length, std::memory_order_relaxed);
    slot.fd.store(fd, std::memory_order_relaxed);
    slot.fileEnd.store(fileEnd, std::memory_order_relaxed);
    slot.readOnly.store(readOnly ? 1 : 0, std::memory_order_relaxed);
    slot.start.store(start, std::memory_order_release);
    if (index == used) g_guardSlotsUsed.store(used + 1, std::memory_order_release);
    std::size_t entry = HomeEntry(start);
    while (g_guardEntries[entry].load(std::memory_order_relaxed) > kTombstone) entry = NextEntry(entry);
    slot.entry = entry;
    g_guardEntries[entry].store(static_cast<std::uint32_t>(index + 2), std::memory_order_release);
    return &slot;
}

void ReleaseGuard(GuardSlot* slot)
{
    std::lock_guard lock(g_guardClaims);
    std::size_t entry = slot->entry;
    g_guardEntries[entry].store(kTombstone, std::memory_order_release);
    // Tombstones with an empty entry behind them end no chain a lookup must follow.
    while (g_guardEntries[entry].load(std::memory_order_relaxed) == kTombstone &&
           g_guardEntries[NextEntry(entry)].load(std::memory_order_relaxed) == kNoEntry) {
        g_guardEntries[entry].store(kNoEntry, std::memory_order_release);
        entry = (entry - 1) & (kGuardEntries - 1);
    }
    slot->start.store(0, std::memory_order_release);
    FreeGuardSlots().push_back(static_cast<std::uint32_t>(slot - g_guard));
}

/// The slot of the view handed out at `address`; null for other addresses.
GuardSlot* GuardOf(std::uintptr_t address)
{
    if (address == 0) return nullptr;
    std::size_t entry = HomeEntry(address);
    for (std::size_t probes = 0; probes < kGuardEntries; ++probes, entry = NextEntry(entry)) {
        const std::uint32_t value = g_guardEntries[entry].load(std::memory_order_acquire);
        if (value == kNoEntry) return nullptr;
        if (value == kTombstone) continue;
        GuardSlot& slot = g_guard[value - 2];
        if (slot.start.load(std::memory_order_acquire) == address) return &slot;
    }
    return nullptr;
}

// The system refuses a process more than vm.max_map_count mappings; past that, a thread's
// stack, the toolkit's memory or the handler's zero pages fail. Views and blocks stop a
// reserve short of it. The first of them counts the process's mappings as the system sees
// them (the toolkit, the libraries and the threads hold thousands by then); each is then
// counted as a mapping of its own until the count reaches what was left, and the process's
// mappings are counted again (views of one file at adjacent addresses and offsets are one),
// which gives the room left until the next count.
std::atomic<std::size_t> g_mappingsHeld{0};
std::atomic<std::size_t> g_mappingsAllowed{0};  // the held count up to which no count is needed; 0: none yet
std::mutex g_mappingCount;

std::size_t MostMappings()
{
    static const std::size_t most = [] {
        std::size_t value = 65530;  // the system's default
        if (FILE* f = std::fopen("/proc/sys/vm/max_map_count", "re")) {
            unsigned long long read = 0;
            if (std::fscanf(f, "%llu", &read) == 1 && read > 0) value = static_cast<std::size_t>(read);
            std::fclose(f);
        }
        return value;
    }();
    return most;
}

/// What the rest of the program keeps of the map count.
std::size_t MappingReserve()
{
    return std::min(MostMappings() / 2, std::max<std::size_t>(1024, MostMappings() / 16));
}

/// The process's mappings as the system counts them; 0 when they cannot be read.
std::size_t ProcessMappings()
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t lines = 0;
    // Read in the bus handler too, on whatever stack the faulting thread has.
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        lines += std::count(buffer, buffer + n, '\n');
    ::close(fd);
    return lines;
}

/// Counts one more mapping; false (nothing counted) when the system's count would come
/// within the reserve.
bool TakeMapping()
{
    const std::size_t held = g_mappingsHeld.fetch_add(1, std::memory_order_relaxed) + 1;
    if (held <= g_mappingsAllowed.load(std::memory_order_relaxed)) return true;
    std::lock_guard lock(g_mappingCount);
    if (held <= g_mappingsAllowed.load(std::memory_order_relaxed)) return true;
    const std::size_t counted = ProcessMappings();
    const std::size_t limit = MostMappings() - MappingReserve();
    if (counted == 0 && g_mappingsAllowed.load(std::memory_order_relaxed) == 0) {
        // Without the system's list, views and blocks alone are counted, up to the reserve.
        g_mappingsAllowed.store(limit, std::memory_order_relaxed);
        if (held <= limit) return true;
    }
    if (counted == 0 || counted >= limit) {
        g_mappingsHeld.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    g_mappingsAllowed.store(held + (limit - counted) - 1, std::memory_order_relaxed);
    return true;
}

void GiveMappingBack()
{
    g_mappingsHeld.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

HANDLE CreateFileMapping(HANDLE file, void*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                         LPCSTR)
{
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)
        return FailHandle(ERROR_INVALID_PARAMETER);
    std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size > static_cast<std::uint64_t>(INT64_MAX)) return FailHandle(ERROR_INVALID_PARAMETER);

    int fd = -1;
    if (file == INVALID_HANDLE_VALUE) {
        if (size == 0) return FailHandle(ERROR_INVALID_PARAMETER);
        fd = platform::KeepOutOfReserve(::memfd_create("tarvenix-mapping", MFD_CLOEXEC));
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            const int e = errno;
            if (fd >= 0) ::close(fd);
            return FailHandle(ErrorFromErrno(e));
        }
        return platform::RegisterHandle(std::make_shared<MappingObject>(fd, size, protect));
    }

    auto object = platform::LookupHandle<platform::FileObject>(file);
    if (!object) return nullptr;
    if (!object->CanRead() || (protect == PAGE_READWRITE && !object->CanWrite()))
        return FailHandle(ERROR_ACCESS_DENIED);
    struct stat st {};
    if (::fstat(object->Fd(), &st) != 0) return FailHandle(ErrorFromErrno(errno));
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (size == 0) {
        if (fileSize == 0) return FailHandle(ERROR_FILE_INVALID);
        size = fileSize;
    } else if (size > fileSize) {
        // Only a writable mapping may make the file longer; a read-only one past the end
        // would fault on first touch.
        if (protect != PAGE_READWRITE) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
        if (::ftruncate(object->Fd(), static_cast<off_t>(size)) != 0)
            return FailHandle(ErrorFromErrno(errno));
    }
    return platform::RegisterHandle(std::make_shared<MappingObject>(std::move(object), size, protect));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto object = platform::LookupHandle<MappingObject>(mapping);
    if (!object) return nullptr;
    const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset >= object->Size() || (bytes != 0 && bytes > object->Size() - offset))
        return FailHandle(ERROR_INVALID_PARAMETER);
    const std::uint64_t length = bytes ? bytes : object->Size() - offset;
    if (length > SIZE_MAX - PageSize()) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);

    int prot = PROT_READ;
    int flags = MAP_SHARED;
    const bool wantsWrite = (access & FILE_MAP_WRITE) != 0;
    if ((access & FILE_MAP_COPY) && !wantsWrite) {
        prot |= PROT_WRITE;
        flags = MAP_PRIVATE;
    } else if (wantsWrite) {
        if (object->Protect() != PAGE_READWRITE) return FailHandle(ERROR_ACCESS_DENIED);
        prot |= PROT_WRITE;
    } else if (!(access & FILE_MAP_READ)) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }

    // Near the system's map count a cut could not be mended and the toolkit could not map
    // memory: refused before that, as when the guard's table is full.
    if (!TakeMapping()) return FailHandle(ERROR_TOO_MANY_OPEN_FILES);
    const std::uint64_t delta = offset % PageSize();
    const std::size_t mapLength = static_cast<std::size_t>(length + delta);
    void* base = ::mmap(nullptr, mapLength, prot, flags, object->Fd(), static_cast<off_t>(offset - delta));
    if (base == MAP_FAILED) {
        GiveMappingBack();
        return FailHandle(ErrorFromErrno(errno));
    }
    auto* address = static_cast<char*>(base) + delta;
    View view{base, mapLength, static_cast<std::size_t>(length), nullptr, nullptr};
    if (object->OfFile()) {
        const bool readOnly = (prot & PROT_WRITE) == 0 || flags == MAP_PRIVATE;
        view.guard = GuardView(address, view.length, object->Fd(), offset + length, readOnly);
        if (!view.guard) {
            // Past the table's end a cut of the file would kill the program: refused instead.
            ::munmap(base, mapLength);
            GiveMappingBack();
            return FailHandle(ERROR_TOO_MANY_OPEN_FILES);
        }
        view.mapping = object;
        if (readOnly) view.mapped = platform::StampOfOpenFile(object->Fd());
    }
    ViewTable& table = Views();
    std::lock_guard lock(table.mutex);
    table.views[reinterpret_cast<std::uintptr_t>(address)] = std::move(view);
    return address;
}

BOOL UnmapViewOfFile(LPCVOID base)
{
    View view{};
    {
        ViewTable& table = Views();
        std::lock_guard lock(table.mutex);
        auto it = table.views.find(reinterpret_cast<std::uintptr_t>(base));
        if (it == table.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(it->second);
        table.views.erase(it);
    }
    if (view.guard) ReleaseGuard(view.guard);
    if (::munmap(view.mapBase, view.mapLength) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    GiveMappingBack();
    return TRUE;
}

BOOL IsViewDamaged(LPCVOID base)
{
    return IsViewDamaged(base, nullptr);
}

BOOL IsViewDamaged(LPCVOID base, platform::FileStamp* now)
{
    if (now) *now = {};
    GuardSlot* slot = GuardOf(reinterpret_cast<std::uintptr_t>(base));
    if (!slot) return FALSE;
    if (slot->damaged.load(std::memory_order_acquire)) return TRUE;
    // Bytes past a new end inside the last page read as zeros without a fault: a file that
    // no longer holds the whole view is damaged all the same, and stays so. The view's mapping
    // keeps the file open while the view lives.
    const platform::FileStamp stamp = platform::StampOfOpenFile(slot->fd.load(std::memory_order_relaxed));
    if (stamp.known &&
        static_cast<std::uint64_t>(stamp.size) < slot->fileEnd.load(std::memory_order_relaxed)) {
        slot->damaged.store(1, std::memory_order_release);
        return TRUE;
    }
    if (now && slot->readOnly.load(std::memory_order_relaxed)) *now = stamp;
    return FALSE;
}

platform::FileStamp ViewMappedStamp(LPCVOID base)
{
    ViewTable& table = Views();
    std::shared_lock lock(table.mutex);
    const auto it = table.views.find(reinterpret_cast<std::uintptr_t>(base));
    return it == table.views.end() ? platform::FileStamp() : it->second.mapped;
}

SIZE_T ViewZerosFrom(LPCVOID base)
{
    GuardSlot* slot = GuardOf(reinterpret_cast<std::uintptr_t>(base));
    if (!slot) return SIZE_T(-1);
    const std::uintptr_t zeros = slot->zeroFrom.load(std::memory_order_acquire);
    if (zeros == 0) return SIZE_T(-1);
    const std::uintptr_t start = slot->start.load(std::memory_order_acquire);
    return zeros <= start ? 0 : SIZE_T(zeros - start);
}

void GuardFileViews()
{
    InstallBusHandler();
}

BOOL RecoverCutFileView(const void* address)
{
    return RecoverView(reinterpret_cast<std::uintptr_t>(address)) ? TRUE : FALSE;
}

BOOL FlushViewOfFile(LPCVOID address, SIZE_T bytes)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t viewStart = 0;
    View view{};
    {
        ViewTable& table = Views();
        std::shared_lock lock(table.mutex);
        auto it = table.views.upper_bound(at);
        if (it != table.views.begin()) {
            --it;
            viewStart = it->first;
            view = it->second;
        }
    }
    if (view.length == 0 || at >= viewStart + view.length) {
        // The process's own memory has no file to write to: there is nothing to flush.
        if (InPrivateBlock(at, bytes)) return TRUE;
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    const std::uintptr_t end =
        bytes ? std::min<std::uintptr_t>(at + bytes, viewStart + view.length) : viewStart + view.length;
    const std::uintptr_t alignedStart = at - at % PageSize();
    if (::msync(reinterpret_cast<void*>(alignedStart), end - alignedStart, MS_ASYNC) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect)
{
    if (address || size == 0 || (allocationType & MEM_COMMIT) == 0 || protect != PAGE_READWRITE ||
        size > SIZE_MAX - PageSize()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::size_t length = static_cast<std::size_t>((size + PageSize() - 1) / PageSize() * PageSize());
    // A block is a mapping as a view is: refused short of the system's map count, as the
    // system refuses memory it has not got.
    if (!TakeMapping()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        const int e = errno;
        GiveMappingBack();
        SetLastError(ErrorFromErrno(e));
        return nullptr;
    }
    if (length >= kHugePageBlock) (void)::madvise(base, length, MADV_HUGEPAGE);
    BlockTable& table = Blocks();
    std::lock_guard lock(table.mutex);
    table.blocks[reinterpret_cast<std::uintptr_t>(base)] = length;
    return base;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType)
{
    if (!address || size != 0 || freeType != MEM_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::size_t length = 0;
    {
        BlockTable& table = Blocks();
        std::lock_guard lock(table.mutex);
        auto it = table.blocks.find(reinterpret_cast<std::uintptr_t>(address));
        if (it == table.blocks.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        table.blocks.erase(it);
    }
    if (::munmap(address, length) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    GiveMappingBack();
    return TRUE;
}

// Many layers open at once: opening 100, 300 and 1,000 small layers in viewers, per viewer
// against fewer viewers (a new window must not cost more the more windows there are), with
// the memory a viewer holds and what stays after it closed; a second round of 300 against
// the first in the same process; and the file views' guard at 200,000 views: asking whether
// the last view is damaged and claiming a slot against the same with no other view.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_registry.h"
#include "platform/kernel/file_mapping.h"
#include "platform/kernel/files.h"
#include "platform/app/win_app.h"
#include "platform/last_error.h"
#include "platform/window/wnd.h"
#include "viewer/core/view_result_param.h"
#include "viewer/core/viewer_messages.h"
#include "viewer/frame/frame_viewer.h"
#include "viewer/frame/viewer_functions.h"

namespace {

class Host : public CWnd {
public:
    int reports = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_VIEWER && (lParam == kViewerShown || lParam == kViewerFailed)) ++reports;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

template <class F>
bool PumpUntil(F&& done)
{
    const auto limit = std::chrono::minutes(10);
    const auto until = std::chrono::steady_clock::now() + limit;
    // The idle pass runs each time the loop is about to wait, as in the program's own loop:
    // what a user pays for every viewer open is counted too.
    CWinThread thread;
    platform::IdleWhenWaiting idle(thread);
    // Waits for the viewers' reports rather than spinning: the CPU figure is the viewers' own.
    // A timer at the limit wakes the wait should no report ever come.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    while (!done() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What the program's own loop deletes once it is back (the bench runs none).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

/// `count` small layers of their own (each viewer builds its own picture), made once.
const std::vector<std::string>& SmallLayers(BenchContext& ctx, int count)
{
    static std::vector<std::string> layers;
    const std::string source = ctx.Layer(64, 48, 7);
    while (int(layers.size()) < count) {
        layers.push_back(ctx.File("small-" + std::to_string(layers.size()) + ".rdp"));
        std::filesystem::copy_file(source, layers.back(), std::filesystem::copy_options::overwrite_existing);
    }
    return layers;
}

/// Resident memory of the process now, in MiB.
double ResidentMiB()
{
    double kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %lf", &kib) == 1) break;
        std::fclose(f);
    }
    return kib / 1024.0;
}

/// What a round of viewers cost: the opening's times, and the resident memory before the
/// round, with all its viewers open and after they have closed.
struct Round {
    Timing open;
    double before = 0, opened = 0, closed = 0;
    double idle = 0;  ///< one idle pass (the command states of every shown window) with all open
};

/// Opens a viewer on each of `count` layers until every one has shown its picture, then
/// closes them all.
Round OpenViewers(BenchContext& ctx, int count)
{
    const auto& layers = SmallLayers(ctx, count);
    Host host;
    host.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0);
    std::vector<HWND> frames;
    Round round;
    round.before = ResidentMiB();
    round.open = Measure([&] {
        for (int i = 0; i < count; ++i) {
            ViewResultParam p;
            p.parent = &host;
            p.fileName = layers[std::size_t(i)].c_str();
            if (CFrameViewer* frame = ViewerCreate(&p)) frames.push_back(frame->GetSafeHwnd());
        }
        if (!PumpUntil([&] { return host.reports >= count; })) {
            std::fprintf(stderr, "many viewers bench: %d of %d viewers shown\n", host.reports, count);
            std::exit(1);
        }
    });
    round.opened = ResidentMiB();
    CWinThread thread;
    round.idle = Seconds([&] { thread.OnIdle(0); });
    for (HWND frame : frames)
        if (CWnd* wnd = CWnd::FromHandle(frame)) wnd->SendMessage(WM_CLOSE, 0, 0);
    PumpUntil([&] {
        for (HWND frame : frames)
            if (IsWindow(frame)) return false;
        return true;
    });
    host.DestroyWindow();
    // What the closed windows leave for the loop to free (deferred deletes) goes first, then
    // the loop waits once, as the program's does between a user's actions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool woken = false;
    QTimer::singleShot(0, [&woken] { woken = true; });
    PumpUntil([&] { return woken; });
    round.closed = ResidentMiB();
    return round;
}

/// `rounds` rounds of 100 viewers against one round of 100 x rounds, in the same process;
/// prints what a viewer holds while open and what stays after the big round has closed.
BenchTimes ManyAgainstHundreds(BenchContext& ctx, int rounds)
{
    BenchTimes t;
    const Round hundred = OpenViewers(ctx, 100), many = OpenViewers(ctx, 100 * rounds);
    t.referenceSeconds = rounds * hundred.open.wall;
    t.referenceCpuSeconds = rounds * hundred.open.cpu;
    t.seconds = many.open.wall;
    t.cpuSeconds = many.open.cpu;
    std::printf(
        "viewers: %d open: %.2f MiB resident a viewer; %.0f MiB before, %.0f MiB after their close "
        "(%+.1f %%); an idle pass %.2f ms (%.2f ms with 100 open)\n",
        100 * rounds, (many.opened - many.before) / (100 * rounds), many.before, many.closed,
        100.0 * (many.closed - many.before) / many.before, many.idle * 1e3, hundred.idle * 1e3);
    return t;
}

const bool kViewers100 = RegisterBench("viewers-open-100", "100 x one viewer", [](BenchContext& ctx) {
    // Each viewer writes its settings durably, so that wall times follow the disk's load: the
    // CPU times tell the per-viewer cost on a busy machine.
    BenchTimes t;
    const Timing one = OpenViewers(ctx, 1).open, hundred = OpenViewers(ctx, 100).open;
    t.referenceSeconds = 100 * one.wall;
    t.referenceCpuSeconds = 100 * one.cpu;
    t.seconds = hundred.wall;
    t.cpuSeconds = hundred.cpu;
    return t;
});

const bool kViewers300 = RegisterBench("viewers-open-300", "3 x 100 viewers",
                                       [](BenchContext& ctx) { return ManyAgainstHundreds(ctx, 3); });

const bool kViewers1000 = RegisterBench("viewers-open-1000", "10 x 100 viewers",
                                        [](BenchContext& ctx) { return ManyAgainstHundreds(ctx, 10); });

const bool kViewersAgain = RegisterBench("viewers-reopen-300", "the first 300", [](BenchContext& ctx) {
    // A second round in the same process pays nothing for the first one, now closed.
    BenchTimes t;
    const Round first = OpenViewers(ctx, 300), second = OpenViewers(ctx, 300);
    t.referenceSeconds = first.open.wall;
    t.referenceCpuSeconds = first.open.cpu;
    t.seconds = second.open.wall;
    t.cpuSeconds = second.open.cpu;
    std::printf("viewers: a second 300: %.0f MiB before the first, %.0f MiB after the second closed\n",
                first.before, second.closed);
    return t;
});

constexpr int kViews = 200000;
constexpr int kAsks = 1000000;
constexpr int kClaims = 10000;
volatile BOOL g_sink;

/// Maps and unmaps kClaims views of the mapping, one at a time.
double ClaimSeconds(HANDLE mapping)
{
    return Seconds([&] {
        for (int i = 0; i < kClaims; ++i) UnmapViewOfFile(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4096));
    });
}

const bool kViewGuard = RegisterBench("view-guard-200k", "the first view", [](BenchContext& ctx) {
    // One page per view of a sparse file, mapped from its end down: the system puts each view
    // below the last and joins them, so that 200,000 views fit in its map count.
    const std::string path = ctx.File("views.bin");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(kViews) * 4096) != 0) std::exit(1);
    ::close(fd);
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    BenchTimes t;
    const double claimAlone = ClaimSeconds(mapping);
    std::vector<const void*> views;
    views.reserve(kViews);
    for (int i = kViews - 1; i >= 0; --i) {
        const std::uint64_t offset = std::uint64_t(i) * 4096;
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, DWORD(offset >> 32), DWORD(offset), 4096);
        if (!view) {
            std::fprintf(stderr, "view guard bench: view %zu refused (%lu)\n", views.size(),
                         static_cast<unsigned long>(GetLastError()));
            std::exit(1);
        }
        views.push_back(view);
    }
    const double claimAmongMany = ClaimSeconds(mapping);
    t.referenceSeconds = Seconds([&] {
        for (int i = 0; i < kAsks; ++i) g_sink = IsViewDamaged(views.front());
    });
    t.seconds = Seconds([&] {
        for (int i = 0; i < kAsks; ++i) g_sink = IsViewDamaged(views.back());
    });
    std::printf("view guard: %d slot claims %.3f ms alone, %.3f ms among 200,000 views\n", kClaims,
                claimAlone * 1e3, claimAmongMany * 1e3);
    for (const void* view : views) UnmapViewOfFile(view);
    CloseHandle(mapping);
    std::filesystem::remove(path);
    return t;
});

}  // namespace

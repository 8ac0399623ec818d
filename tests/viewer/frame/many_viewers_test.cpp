#include <dirent.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/gdi/surface_internal.h"
#include "platform/window/paint_target_internal.h"
#include "platform/window/window_internal.h"
#include "tests/support/test_environment.h"
#include "tests/viewer/frame/frame_test_support.h"

using frame_test::NotifyWindow;

namespace {

// Qt runs pools of threads of its own (it converts large pictures in parts): they serve the
// whole process, hold an event descriptor each and leave after a while of their own accord, so
// they are not counted; the program's threads and descriptors are.
constexpr const char* kQtPoolThread = "Thread (pooled)";
constexpr const char* kEventDescriptor = "anon_inode:[eventfd]";

/// The entries of a folder of /proc/self, less "." and ".." and those `skip(path)` holds for.
template <class Skip>
int Entries(const std::string& folder, Skip skip)
{
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' && !skip(folder + "/" + entry->d_name)) ++count;
        ::closedir(dir);
    }
    return count;
}

int Descriptors()
{
    // The descriptor of the folder being read counts too, the same each time.
    return Entries("/proc/self/fd", [](const std::string& path) {
        std::array<char, 256> target{};
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        return n > 0 && std::string(target.data(), std::size_t(n)) == kEventDescriptor;
    });
}

int Threads()
{
    return Entries("/proc/self/task", [](const std::string& path) {
        std::ifstream comm(path + "/comm");
        std::string name;
        std::getline(comm, name);
        return name == kQtPoolThread;
    });
}

/// The maps of files (layers' views, libraries): the anonymous ones come and go with the
/// allocator's own regions (the sanitizer's above all), whatever the viewers hold.
int FileMaps()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(" /") != std::string::npos) ++count;
    return count;
}

/// What the program holds that a closed viewer must give back.
struct Holdings {
    std::size_t windows = 0;
    qsizetype widgets = 0;
    int descriptors = 0;
    int threads = 0;
    int maps = 0;
    bool operator==(const Holdings&) const = default;
};

Holdings Now()
{
    tarvenix::test::PumpEvents();
    return {platform::AllWindows().size(), QApplication::allWidgets().size(), Descriptors(), Threads(),
            FileMaps()};
}

void PrintTo(const Holdings& h, std::ostream* os)
{
    *os << h.windows << " windows, " << h.widgets << " widgets, " << h.descriptors << " descriptors, "
        << h.threads << " threads, " << h.maps << " maps of files";
}

/// Opens a viewer on each file, each shown before the next opens, then closes them all.
void OpenAndClose(const std::vector<std::string>& files, NotifyWindow& parent)
{
    std::vector<CFrameViewer*> viewers;
    for (const std::string& file : files) {
        CFrameViewer* viewer = frame_test::OpenViewer(file, parent);
        ASSERT_NE(viewer, nullptr) << file;
        viewers.push_back(viewer);
    }
    for (CFrameViewer* viewer : viewers) frame_test::CloseViewer(viewer);
}

}  // namespace

TEST(ManyViewers, EachRoundOfViewersOpenedAndClosedLeavesWhatTheProgramHoldsAsItWas)
{
    tarvenix::test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) {
        files.push_back(dir.File("small-" + std::to_string(i) + ".rdp"));
        frame_test::MakeLayerFile(files.back(), 64, 48);
    }
    NotifyWindow parent;
    // A first round makes what the program keeps for its life (thread pools, caches).
    OpenAndClose({files.begin(), files.begin() + 2}, parent);
    const Holdings before = Now();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenAndClose(files, parent);
        EXPECT_EQ(Now(), before);
    }
}

namespace {

/// Counts the activations of top-level windows, as the toolkit delivers them.
class ActivationCounter : public QObject {
public:
    ActivationCounter() { qApp->installEventFilter(this); }
    ~ActivationCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

TEST(ManyViewers, AViewerOfASmallLayerHoldsFewWidgetsAndOpeningItActivatesItOnce)
{
    tarvenix::test::TempDir dir;
    NotifyWindow parent;
    constexpr int kViewers = 5;
    std::vector<std::string> files;
    for (int i = 0; i < kViewers; ++i) {
        files.push_back(dir.File("small-" + std::to_string(i) + ".rdp"));
        frame_test::MakeLayerFile(files.back(), 64, 48);
    }
    OpenAndClose({files[0]}, parent);
    const qsizetype widgetsBefore = Now().widgets;
    std::vector<CFrameViewer*> viewers;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ActivationCounter activations;
        viewers.push_back(frame_test::OpenViewer(file, parent));
        ASSERT_NE(viewers.back(), nullptr);
        tarvenix::test::PumpEvents();
        // Every window the toolkit activates costs a walk over every widget of the program.
        EXPECT_EQ(activations.count, 1);
        EXPECT_EQ(CWnd::GetActiveWindow(), viewers.back());
    }
    // The tool windows and the table a viewer may show are not made until they are asked for.
    const qsizetype perViewer = (Now().widgets - widgetsBefore) / kViewers;
    EXPECT_LE(perViewer, 9);
    for (CFrameViewer* viewer : viewers) frame_test::CloseViewer(viewer);
}

TEST(ManyViewers, AnInactiveViewerLetsThePictureOfItsViewGoAndShowsTheSameWhenShownOrActiveAgain)
{
    tarvenix::test::TempDir dir;
    NotifyWindow parent;
    const std::string files[2] = {dir.File("first.rdp"), dir.File("second.rdp")};
    for (const std::string& file : files) frame_test::MakeLayerFile(file, 64, 48);
    const auto parked = [](CFrameViewer* viewer) {
        const auto surface = platform::FindSharedSurface(viewer->GetViewRect()->GetSafeHwnd());
        return surface && surface->image.isNull();
    };

    CFrameViewer* first = frame_test::OpenViewer(files[0], parent);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tarvenix::test::PumpUntil([&] { return CWnd::GetActiveWindow() == first; }));
    const QImage shown = tarvenix::test::GrabWindow(*first);
    CFrameViewer* second = frame_test::OpenViewer(files[1], parent);
    ASSERT_NE(second, nullptr);
    // Each open viewer but the one in use would hold a second copy of what it shows.
    EXPECT_TRUE(tarvenix::test::PumpUntil([&] { return parked(first); }));
    EXPECT_FALSE(parked(second));
    EXPECT_TRUE(
        tarvenix::test::ImagesEqual(tarvenix::test::GrabWindow(*first), shown, "viewer_inactive_shown"));

    first->SetActiveWindow();
    EXPECT_TRUE(tarvenix::test::PumpUntil([&] { return parked(second); }));
    tarvenix::test::SaveTestOutput(tarvenix::test::GrabWholeWindow(*first), "viewer_active_again");
    EXPECT_TRUE(
        tarvenix::test::ImagesEqual(tarvenix::test::GrabWindow(*first), shown, "viewer_active_again_client"));
    frame_test::CloseViewer(second);
    frame_test::CloseViewer(first);
}

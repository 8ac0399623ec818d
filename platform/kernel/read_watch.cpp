/*
 * Tracks, per thread, the file views a job reads and whether another program cut or changed those
 * files meanwhile. A WatchedView notes its view in the thread's watch with the file's stamp and,
 * on release, asks the file once. CutFile also asks every view still mapped. The first spoilt file
 * found stays for good, and ThrowIfCut raises it. ReadWatchScope installs a watch on a thread and
 * restores the previous one afterwards.
 */
#include "platform/kernel/read_watch.h"

#include <algorithm>
#include <utility>

#include "platform/kernel/file_mapping.h"

namespace platform {
namespace {
// A raw pointer is enough here because the ReadWatchScope that set it holds the shared owner for
// as long as it is installed.
thread_local ReadWatch* t_watch = nullptr;
}  // namespace

ReadCutError::ReadCutError(const std::string& file, bool changed)
    : std::runtime_error(
          "\"" + file +
          (changed ? "\" was changed by another program while it was read: what was read of it "
                     "cannot be used."
                   : "\" was cut short by another program while it was read: the layer is damaged.")),
      m_file(file)
{
}

ReadWatch::ReadWatch(ReadCutFailure fail) : m_fail(fail) {}

int ReadWatch::Spoilt(const void* view, const Noted& noted)
{
    FileStamp now;
    // A cut outranks a change: a damaged view gives 1 without its stamps being compared.
    if (IsViewDamaged(view, &now)) return 1;
    return ContentChanged(noted.stamp, now) ? 2 : 0;
}

void ReadWatch::Add(const void* view, const char* file)
{
    FileStamp stamp;
    IsViewDamaged(view, &stamp);  // a view found cut already is reported as cut
    std::lock_guard lock(m_lock);
    // m_noted only grows, so order ranks notes by when they were made; a null file name is kept as
    // an empty name.
    m_open.emplace(view, Noted{m_noted++, file ? file : "", stamp});
}

void ReadWatch::Release(const void* view)
{
    std::lock_guard lock(m_lock);
    const auto [first, last] = m_open.equal_range(view);
    if (first == last) return;
    // A view noted twice releases its earliest note first, the one with the lowest order.
    const auto it = std::min_element(
        first, last, [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    // Once a spoilt file is kept, later releases skip the look at the file.
    if (m_cut.empty()) {
        if (const int spoilt = Spoilt(view, it->second)) {
            m_cut = it->second.file;
            m_changed = spoilt == 2;
        }
    }
    m_open.erase(it);
}

std::string ReadWatch::CutFile(bool* changed) const
{
    std::lock_guard lock(m_lock);
    if (m_cut.empty()) {
        // The map keeps no order: of the views found cut or changed, the one noted first names
        // the file. A view noted twice is looked at once: its notes are neighbours in the map.
        const Noted* first = nullptr;
        int firstSpoilt = 0;
        const void* asked = nullptr;
        FileStamp now;
        bool damaged = false;
        for (const auto& [view, noted] : m_open) {
            // Example: spoilt notes with order 3 and 5. If 5 is met first, 3 replaces it; if 3 is
            // met first, 5 is skipped.
            if (first && noted.order > first->order) continue;
            // Relies on a view's two entries being adjacent, so the one look at the file serves
            // both.
            if (view != asked) {
                damaged = IsViewDamaged(view, &now);
                asked = view;
            }
            const int spoilt = damaged ? 1 : ContentChanged(noted.stamp, now) ? 2 : 0;
            if (spoilt) {
                first = &noted;
                firstSpoilt = spoilt;
            }
        }
        if (first) {
            m_cut = first->file;
            m_changed = firstSpoilt == 2;
        }
    }
    if (changed) *changed = m_changed;
    return m_cut;
}

void ReadWatch::ThrowIfCut() const
{
    bool changed = false;
    const std::string file = CutFile(&changed);
    if (file.empty()) return;
    // If m_fail returns, ReadCutError is thrown instead.
    if (m_fail) m_fail(file.c_str(), changed);
    throw ReadCutError(file, changed);
}

ReadWatchScope::ReadWatchScope(std::shared_ptr<ReadWatch> watch)
    : m_watch(std::move(watch)), m_previous(t_watch)
{
    t_watch = m_watch.get();
}

ReadWatchScope::~ReadWatchScope()
{
    t_watch = m_previous;
}

ReadWatch* ThreadReadWatch()
{
    return t_watch;
}

std::string CutReadFile(bool* changed)
{
    // Without a watch the caller still reads a defined false.
    if (changed) *changed = false;
    return t_watch ? t_watch->CutFile(changed) : std::string();
}

WatchedView::WatchedView(const void* view, const char* file)
{
    if (!t_watch || !view) return;
    // Holding the watch here keeps it alive until Release, even after the scope that installed it
    // has ended.
    m_watch = t_watch->shared_from_this();
    m_view = view;
    m_watch->Add(view, file);
}

WatchedView::~WatchedView()
{
    Release();
}

WatchedView::WatchedView(WatchedView&& other) noexcept
    : m_watch(std::move(other.m_watch)), m_view(std::exchange(other.m_view, nullptr))
{
}

WatchedView& WatchedView::operator=(WatchedView&& other) noexcept
{
    if (this != &other) {
        // The view this object already holds is released first; otherwise its note would stay in
        // m_open.
        Release();
        m_watch = std::move(other.m_watch);
        m_view = std::exchange(other.m_view, nullptr);
    }
    return *this;
}

void WatchedView::Release()
{
    // After the reset, a second Release does nothing.
    if (m_watch) m_watch->Release(m_view);
    m_watch.reset();
    m_view = nullptr;
}

}  // namespace platform

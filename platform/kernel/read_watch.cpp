#include "platform/kernel/read_watch.h"

#include <algorithm>
#include <utility>

#include "platform/kernel/file_mapping.h"

namespace platform {
namespace {
thread_local ReadWatch* t_watch = nullptr;
}  // namespace

ReadCutError::ReadCutError(const std::string& file)
    : std::runtime_error("\"" + file +
                         "\" was cut short by another program while it was read: the layer is damaged."),
      m_file(file)
{
}

ReadWatch::ReadWatch(ReadCutFailure fail) : m_fail(fail) {}

void ReadWatch::Add(const void* view, const char* file)
{
    std::lock_guard lock(m_lock);
    m_open.emplace(view, Noted{m_noted++, file ? file : ""});
}

void ReadWatch::Release(const void* view)
{
    std::lock_guard lock(m_lock);
    const auto [first, last] = m_open.equal_range(view);
    if (first == last) return;
    const auto it = std::min_element(
        first, last, [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    if (m_cut.empty() && IsViewDamaged(view)) m_cut = it->second.file;
    m_open.erase(it);
}

std::string ReadWatch::CutFile() const
{
    std::lock_guard lock(m_lock);
    if (!m_cut.empty()) return m_cut;
    // The map keeps no order: of the views found cut, the one noted first names the file.
    const Noted* first = nullptr;
    for (const auto& [view, noted] : m_open)
        if ((!first || noted.order < first->order) && IsViewDamaged(view)) first = &noted;
    if (first) m_cut = first->file;
    return m_cut;
}

void ReadWatch::ThrowIfCut() const
{
    const std::string file = CutFile();
    if (file.empty()) return;
    if (m_fail) m_fail(file.c_str());
    throw ReadCutError(file);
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

std::string CutReadFile()
{
    return t_watch ? t_watch->CutFile() : std::string();
}

WatchedView::WatchedView(const void* view, const char* file)
{
    if (!t_watch || !view) return;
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
        Release();
        m_watch = std::move(other.m_watch);
        m_view = std::exchange(other.m_view, nullptr);
    }
    return *this;
}

void WatchedView::Release()
{
    if (m_watch) m_watch->Release(m_view);
    m_watch.reset();
    m_view = nullptr;
}

}  // namespace platform

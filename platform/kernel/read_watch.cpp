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
    m_open.push_back({view, file ? file : ""});
}

void ReadWatch::Release(const void* view)
{
    std::lock_guard lock(m_lock);
    const auto it = std::find_if(m_open.begin(), m_open.end(), [&](const View& v) { return v.base == view; });
    if (it == m_open.end()) return;
    if (m_cut.empty() && IsViewDamaged(it->base)) m_cut = it->file;
    m_open.erase(it);
}

std::string ReadWatch::CutFile() const
{
    std::lock_guard lock(m_lock);
    for (const View& v : m_open) {
        if (!m_cut.empty()) break;
        if (IsViewDamaged(v.base)) m_cut = v.file;
    }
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

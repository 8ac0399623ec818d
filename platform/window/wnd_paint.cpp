/*
 * Paints windows into their offscreen surfaces. Invalidation calls accumulate an invalid region
 * and an erase flag in WindowData, and PaintPending consumes them by opening a QPainter on the
 * widget's surface, pointing paintTarget at it and dispatching WM_ERASEBKGND and then WM_PAINT.
 * Drawing done outside painting is tracked in drawnOutside and shown through widget updates. Calls
 * from other threads are moved to the UI thread, and a surface shared with workers is locked only
 * while the painter opens and closes.
 */
#include "platform/window/wnd.h"

#include <mutex>

#include <QPainter>

#include "platform/gdi/region.h"
#include "platform/window/ui_thread.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget_internal.h"
#include "platform/qt_types_internal.h"

namespace platform {

namespace {

// Stays empty until SetPaintDcHooks runs; meanwhile erase handlers get a null HDC and DcFromHandle
// returns null.
PaintDcHooks g_paintHooks;

}  // namespace

void PaintPending(CWnd* wnd, bool fromPaintEvent)
{
    WindowData* data = DataOf(wnd);
    if (!data || !data->generic || data->invalid.isEmpty()) return;
    // QPointer turns null if the widget is deleted during the handlers, which the final update
    // checks.
    QPointer<WindowWidget> widget = data->generic;
    // Outside a paint event, a hidden window keeps its invalid region for a later pass.
    if (!fromPaintEvent && !widget->isVisible()) return;
    EventDepthScope depth;  // a window destroyed while it paints keeps its widget until later
    const QSize client = ClientSize(*data);
    EnsureSurface(*data, client);
    // Clipped to the client area: an invalid 500x500 box in a 300x200 client paints only 300x200.
    const QRegion region = data->invalid & QRegion(QRect(QPoint(0, 0), client));
    const bool erase = data->erasePending;
    // Cleared before the handlers run, so an invalidation made during WM_PAINT is kept for the
    // next pass.
    data->invalid = QRegion();
    data->erasePending = false;
    if (region.isEmpty()) return;
    // The painted region is redrawn, so drawings made outside painting there no longer need
    // keeping.
    data->drawnOutside -= region;

    // The painter opens and closes under the surface's lock: workers may be drawing on it.
    const std::shared_ptr<SharedSurface> shared = FindSharedSurface(wnd->m_hWnd);
    std::unique_lock<std::recursive_mutex> lock;
    if (shared) lock = std::unique_lock(shared->mutex);
    QPainter painter(&widget->Surface());
    if (lock) lock.unlock();
    painter.setClipRegion(region);
    const QRect bounds = region.boundingRect();
    PaintTarget target{&painter, &widget->Surface(), &region, CRect(ToRect(bounds)), erase};
    // A nested PaintPending on the same window restores the outer target when it returns.
    PaintTarget* previous = data->paintTarget;
    data->paintTarget = &target;
    const HWND hwnd = wnd->m_hWnd;
    try {
        if (erase) {
            HDC dc = g_paintHooks.open ? g_paintHooks.open(hwnd, &painter) : nullptr;
            const LRESULT erased = Dispatch(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            if (dc && g_paintHooks.close) g_paintHooks.close(dc);
            // A nonzero answer means the background is done; 0 leaves erase set for the WM_PAINT
            // handler.
            target.erase = erased == 0;
        }
        // The erase handler may have destroyed the window.
        if (LookupWindow(hwnd) == wnd) Dispatch(wnd, WM_PAINT, 0, 0);
    } catch (const std::exception& error) {
        // Exceptions are reported, not rethrown, so the target is restored and the painter is
        // still ended.
        ReportHandlerFailure(error.what());
    }
    if (LookupWindow(hwnd) == wnd) DataOf(wnd)->paintTarget = previous;
    if (shared) lock.lock();
    painter.end();
    if (lock) lock.unlock();
    // During a paint event the widget is already repainting; otherwise it is asked to show the
    // painted bounds.
    if (!fromPaintEvent && widget) widget->update(bounds);
}

PaintTarget* CurrentPaintTarget(HWND hwnd)
{
    WindowData* data = DataOf(LookupWindow(hwnd));
    return data ? data->paintTarget : nullptr;
}

QImage* WindowSurface(HWND hwnd)
{
    CWnd* wnd = LookupWindow(hwnd);
    WindowData* data = DataOf(wnd);
    if (!data || !data->generic) return nullptr;
    const bool parked = data->surfaceParked;
    EnsureSurface(*data, ClientSize(*data));
    // What is drawn outside painting goes over what the window shows: a surface made again
    // shows it once more before anyone draws on it or reads it.
    if (parked) {
        PaintPending(wnd, false);
        if (LookupWindow(hwnd) != wnd) return nullptr;  // its painting destroyed it
    }
    return &data->generic->Surface();
}

void RestoreParkedSurface(HWND hwnd)
{
    WindowData* data = DataOf(LookupWindow(hwnd));
    if (data && data->surfaceParked && data->widget) data->widget->update();
}

void FlushWindowSurface(HWND hwnd, const RECT& rect)
{
    WindowData* data = DataOf(LookupWindow(hwnd));
    if (!data || !data->widget) return;
    if (data->generic) {
        // Only generic windows track drawing done outside painting.
        data->drawnOutside += ToQRect(rect);
        // A freehand line adds a box a segment: its bounds are enough to know what to keep.
        if (data->drawnOutside.rectCount() > 64) data->drawnOutside = data->drawnOutside.boundingRect();
    }
    data->widget->update(ToQRect(rect));
}

void SetPaintDcHooks(const PaintDcHooks& hooks)
{
    g_paintHooks = hooks;
}

CDC* DcFromHandle(HDC dc)
{
    return dc && g_paintHooks.fromHandle ? g_paintHooks.fromHandle(dc) : nullptr;
}

}  // namespace platform

using namespace platform;

// --- painting
// ------------------------------------------------------------------------------------------------
void CWnd::Invalidate(BOOL bErase)
{
    InvalidateRect(nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    if (!IsUiThread()) return RunOnUiThread([&] { InvalidateRect(lpRect, bErase); });
    if (!m_data || !m_data->widget) return;
    QWidget* w = m_data->widget;
    const QRect client(QPoint(0, 0), ClientSize(*m_data));
    // A null rect means the whole client area; only its client part is stored as invalid, but the
    // widget is updated with the full area.
    const QRect area = lpRect ? ToQRect(*lpRect) : client;
    m_data->invalid += area & client;
    // The erase flag stays set until the next paint pass, even if later calls pass FALSE.
    if (bErase) m_data->erasePending = true;
    w->update(area);
}

void CWnd::InvalidateRgn(CRgn* pRgn, BOOL bErase)
{
    if (!pRgn) return InvalidateRect(nullptr, bErase);
    if (!IsUiThread()) return RunOnUiThread([&] { InvalidateRgn(pRgn, bErase); });
    if (!m_data || !m_data->widget) return;
    QRegion area;
    const SpanRegion spans = GetRgnSpans(static_cast<HRGN>(*pRgn));
    for (RegionBand band : spans.Bands())
        for (const Span& span : band.spans)
            area += QRect(span.x0, band.top, span.x1 - span.x0, band.bottom - band.top);
    area &= QRect(QPoint(0, 0), ClientSize(*m_data));
    m_data->invalid += area;
    if (bErase) m_data->erasePending = true;
    m_data->widget->update(area);
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    if (!IsUiThread()) return RunOnUiThread([&] { ValidateRect(lpRect); });
    if (!m_data) return;
    // Only the invalid region changes; the erase flag and any update already asked of the widget
    // stay.
    if (!lpRect)
        m_data->invalid = QRegion();
    else
        m_data->invalid -= ToQRect(*lpRect);
}

void CWnd::UpdateWindow()
{
    if (!IsUiThread()) return RunOnUiThread([&] { UpdateWindow(); });
    PaintPending(this, false);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    if (!IsUiThread()) return CallOnUiThread([&] { return RedrawWindow(lpRectUpdate, prgnUpdate, flags); });
    if (!m_data) return FALSE;
    // Given a region, the whole client area is used: only whether prgnUpdate is null matters here.
    const LPCRECT area = prgnUpdate ? nullptr : lpRectUpdate;
    if (flags & RDW_INVALIDATE) InvalidateRect(area, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ValidateRect(area);
    if (flags & RDW_ALLCHILDREN) {
        for (HWND child : ChildWindows(m_hWnd))
            if (CWnd* wnd = LookupWindow(child)) wnd->RedrawWindow(nullptr, nullptr, flags);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow();
    return TRUE;
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL)
{
    if (!m_data || m_data->invalid.isEmpty()) {
        if (lpRect) *lpRect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    // Reports the bounding box of the invalid region; the erase argument is ignored.
    const QRect r = m_data->invalid.boundingRect();
    if (lpRect) *lpRect = platform::ToRect(r);
    return TRUE;
}

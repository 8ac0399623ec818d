/*
 * Draws a histogram into an off-screen 32-bit DIB section and copies it to the window only on
 * WM_PAINT, so every change goes through DrawPass on the memory DC and then ShowNow. Layout
 * derives every rectangle from the client size, and it must run (through MakeDib) before anything
 * is drawn. DrawPass paints in a fixed order: background or status text, colour strip, count
 * series, grid, selection, read-out panel, frames and range markers. Mouse handlers either drag a
 * value selection or, in the other drag mode, zoom the shown range and count scale, and each calls
 * Redraw. The child scroll strip reports positions back through WM_HISTSCROLL, which shifts the
 * shown range of the single shown channel.
 */
#include "viewer/analysis/hist_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "outside/basecore/dib_file.h"
#include "outside/basecore/math_helpers.h"
#include "outside/basecore/region_info.h"
#include "platform/controls/flat_scroll_bar.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/region.h"
#include "platform/gdi/window_dc.h"
#include "platform/window/messages.h"
#include "viewer/analysis/hist_data.h"

namespace {

// Layout unit in pixels; plot margins are multiples of it, e.g. the plot ends 10 * 6 = 60 px from
// the right and 15 * 6 = 90 px from the bottom.
constexpr int kUnit = 6;
// Wanted pixel distance between value grid lines; DrawGrid divides the plot width by it to get a
// raw step.
constexpr double kValueSpacing = 100.0;
// Wanted pixel distance between count grid lines, used like kValueSpacing on the plot height.
constexpr double kCountSpacing = 30.0;
// Upper bound on grid lines per axis, so a very small step cannot make the grid loops run long.
constexpr int kGridLineCap = 2000;
// COLORREF keeps red in the low byte, so these two constants mix red with blue and green with
// blue.
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kCyan = 0xFFFF00;

// Formats one double with a printf-style format into a new CString.
CString Fmt(const char* format, double v)
{
    CString s;
    s.Format(format, v);
    return s;
}

// Draws text at (x, y) with anything outside clip cut off, so long read-outs cannot spill into
// neighbouring panel cells.
void TextClipped(HDC dc, int x, int y, const RECT& clip, const CString& text)
{
    ::ExtTextOut(dc, x, y, ETO_CLIPPED, &clip, text, UINT(text.GetLength()), nullptr);
}

// Scope guard for a pen: the constructor creates the pen and selects it, and the destructor
// selects the previous pen back before deleting this one. The restore must come first, because the
// pen is still selected until then. Guards in the same scope unwind in reverse order.
struct GdiPen {
    HPEN pen;
    HGDIOBJ old;
    HDC dc;
    GdiPen(HDC d, int style, COLORREF c) : pen(::CreatePen(style, 0, c)), old(::SelectObject(d, pen)), dc(d)
    {
    }
    ~GdiPen()
    {
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    }
};

// Fills a rectangle with a brush that lives only for this call.
void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = ::CreateSolidBrush(c);
    ::FillRect(dc, &r, b);
    ::DeleteObject(b);
}

// Maps a non-ready status code to the message DrawStatus shows; kHistFailed is tested before the
// -9..-1 range, so it wins if it falls inside that range, and any other code gives an empty
// string.
const char* StatusText(int status)
{
    if (status == 0) return "Can't draw the histogram, because max = min !";
    if (status == -10) return "Calculation histogram";
    if (status == kHistFailed) return "Can't draw the histogram, because it could not be counted !";
    if (status >= -9 && status <= -1) return "Can't draw the histogram, because invalid data !";
    return "";
}

}  // namespace

// --- scroll strip -------------------------------------------------------------------------

BOOL CHistScrollWnd::Create(CWnd* parent, UINT id)
{
    // The strip starts with an empty rectangle; the view places it later with
    // MoveWindow(m_scrollRect).
    if (!CreateEx(0, AfxRegisterWndClass(0), "Hist Scroll Wnd", WS_CHILD | WS_VISIBLE | WS_HSCROLL,
                  CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    // Turns the horizontal bar into a flat scroll bar, so all later access uses the FlatSB_*
    // calls.
    InitializeFlatSB(GetSafeHwnd());
    FlatSB_EnableScrollBar(GetSafeHwnd(), SB_HORZ, ESB_ENABLE_BOTH);
    FlatSB_ShowScrollBar(GetSafeHwnd(), SB_HORZ, TRUE);
    return TRUE;
}

// Sets a new range and page and puts the thumb back to 0.
void CHistScrollWnd::SetRange(int min, int max, int page)
{
    SetScroll(min, max, 0, page);
}

// nPage is unsigned, so a negative page is raised to 0 first. m_nMin and m_nMax are cached because
// OnScroll clamps line steps against them.
void CHistScrollWnd::SetScroll(int min, int max, int position, int page)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = min;
    info.nMax = max;
    info.nPage = UINT(std::max(page, 0));
    info.nPos = position;
    FlatSB_SetScrollInfo(GetSafeHwnd(), SB_HORZ, &info, TRUE);
    m_nMin = min;
    m_nMax = max;
}

// Reads the thumb position back from the bar itself, after the bar has applied its own clamping.
int CHistScrollWnd::GetPos() const
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    FlatSB_GetScrollInfo(GetSafeHwnd(), SB_HORZ, &info);
    return info.nPos;
}

// Works out the next position from the scroll code: line steps clamp to the cached range here,
// while page steps move by the page size and are left for the bar to clamp. For example, position
// 10 with page 40 asks for -30, and the bar holds it at its minimum.
void CHistScrollWnd::OnScroll(UINT code, int thumb)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    FlatSB_GetScrollInfo(GetSafeHwnd(), SB_HORZ, &info);
    int pos = info.nPos;
    switch (code) {
        case SB_LINELEFT:
            pos = std::max(pos - 1, m_nMin);
            break;
        case SB_LINERIGHT:
            pos = std::min(pos + 1, m_nMax);
            break;
        case SB_PAGELEFT:
            pos -= int(info.nPage);
            break;
        case SB_PAGERIGHT:
            pos += int(info.nPage);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = thumb;
            break;
        default:
            break;
    }
    FlatSB_SetScrollPos(GetSafeHwnd(), SB_HORZ, pos, TRUE);
    // The parent hears where the bar really is: page steps are clamped by the bar itself.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_HISTSCROLL, 22, GetPos());
}

// The thumb position in the high word of wParam is 16 bits; the short cast keeps its sign before
// it reaches OnScroll.
LRESULT CHistScrollWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL) {
        OnScroll(LOWORD(wParam), short(HIWORD(wParam)));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- view: buffer and layout --------------------------------------------------------------

CHistView::CHistView()
{
    // The view owns this single font: every draw pass selects it, the tip gets it, and the
    // destructor deletes it.
    m_hFont = ::CreateFont(13, 0, 0, 0, 300, FALSE, FALSE, FALSE, 204, 0, 0, 0, 0x20, "Tahoma");
}

// The first bitmap of the memory DC is selected back before DeleteDC, so the DIB section is no
// longer selected anywhere when it is deleted next.
CHistView::~CHistView()
{
    if (m_hMemDC) {
        if (m_hFirstBitmap) ::SelectObject(m_hMemDC, m_hFirstBitmap);
        ::DeleteDC(m_hMemDC);
    }
    if (m_hDib) ::DeleteObject(m_hDib);
    if (m_hFont) ::DeleteObject(m_hFont);
}

// The class brush is black, but WM_ERASEBKGND is swallowed in WindowProc, so the DIB blit covers
// the client instead.
BOOL CHistView::Create(CWnd* parent, UINT id)
{
    LPCTSTR cls =
        AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW, nullptr, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    if (!CreateEx(WS_EX_CLIENTEDGE, cls, "Histogram", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    // The strip is a child of this view, so the WM_HISTSCROLL it sends to its parent lands in this
    // view's WindowProc.
    if (!m_scroll.Create(this, 269)) return FALSE;
    m_tip.Create(this);
    return TRUE;
}

// Shows the marker tip for the text TipTextAt finds under p, or hides the tip when there is none.
// A tip already showing the same text is left alone, so mouse moves over one triangle do not
// re-show it each time.
void CHistView::ShowTip(CPoint p)
{
    CRect marker;
    const CString text = TipTextAt(p, &marker);
    if (text.IsEmpty()) {
        m_tip.Hide();
        return;
    }
    if (m_tip.IsShown() && m_tip.GetShownText() == text) return;
    // The tip stands beside the triangle, over the band above the plot; it stays while the
    // mouse is on the triangle (edges included).
    const CRect hover(marker.left, marker.top, marker.right + 1, marker.bottom + 1);
    // The tip is anchored at a zero-size rectangle 4 px right of the triangle and 8 px above its
    // top; hover is one pixel larger on the right and bottom because CRect treats those edges as
    // exclusive, while TipTextAt counts them as inside.
    m_tip.Show(CRect(marker.right + 4, marker.top - 8, marker.right + 4, marker.top - 8), text, 0, &hover,
               m_hFont);
}

// Returns false for an empty client and keeps the previous rectangles then. Worked example, client
// 600x400 with m_nCountRoom 40: plot (66, 13, 540, 310), colour strip rows 310..318, scroll bar
// from y 336, panel from 318 + 37.5 rounded down to the client bottom minus 2.
bool CHistView::Layout()
{
    CRect c;
    GetClientRect(&c);
    if (c.IsRectEmpty()) return false;
    m_client = c;
    const int W = c.Width(), H = c.Height();
    m_plot = CRect(std::max(11 * kUnit, m_nCountRoom), 13, W - 10 * kUnit, H - 15 * kUnit);
    m_strip = CRect(m_plot.left, H - 15 * kUnit, m_plot.right - 1, H - 15 * kUnit + 8);
    m_panel = CRect(m_strip.left, Round(m_strip.bottom + 2.5 * 15), m_strip.right + 1, c.bottom - 2);
    const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL) + 2 * ::GetSystemMetrics(SM_CYBORDER);
    m_scrollRect = CRect(m_plot.left, m_strip.bottom + 18, m_plot.right, m_strip.bottom + 18 + barHeight);
    // Text anchors 0..5 are two rows of three columns inside the panel. Anchor 6 sits right of the
    // scroll bar for the high end, 7 left of it for the low end (drawn right-aligned), and 8 left
    // of the plot top for the count-axis label.
    const int p0 = m_panel.left + 5, third = m_panel.Width() / 3;
    m_text[0] = CPoint(p0, m_panel.top + 5);
    m_text[1] = CPoint(p0, m_panel.top + 20);
    m_text[2] = CPoint(p0 + third, m_panel.top + 5);
    m_text[3] = CPoint(p0 + third, m_panel.top + 20);
    m_text[4] = CPoint(p0 + 2 * third, m_panel.top + 5);
    m_text[5] = CPoint(p0 + 2 * third, m_panel.top + 20);
    m_text[6] = CPoint(m_scrollRect.right + 3, m_scrollRect.top);
    m_text[7] = CPoint(m_scrollRect.left - 3, m_scrollRect.top);
    m_text[8] = CPoint(m_plot.left - 5, m_plot.top + 12);
    return true;
}

// Keeps one memory DC and makes a new DIB section matching the client on every call. The new
// bitmap is selected before the old one is deleted, so a bitmap is never deleted while selected.
bool CHistView::MakeDib()
{
    if (!Layout()) return false;
    if (!m_hMemDC) {
        CClientDC wdc(this);
        m_hMemDC = ::CreateCompatibleDC(wdc.GetSafeHdc());
        if (!m_hMemDC) return false;
    }
    BITMAPINFO info{};
    // 40 is the size of BITMAPINFOHEADER; the positive height makes the rows bottom-up, which
    // BufferPixel relies on.
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = m_client.Width();
    info.bmiHeader.biHeight = m_client.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(m_hMemDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return false;
    HGDIOBJ old = ::SelectObject(m_hMemDC, dib);
    // Only the bitmap the DC was created with is kept, so the destructor can select it back.
    if (!m_hFirstBitmap) m_hFirstBitmap = old;
    if (m_hDib) ::DeleteObject(m_hDib);
    m_hDib = dib;
    m_pBits = bits;
    m_nWidth = m_client.Width();
    m_nHeight = m_client.Height();
    return true;
}

// Builds the buffer at the current client size and draws it once; FALSE if either step fails or
// nothing could be drawn.
BOOL CHistView::InitBuffer()
{
    if (!MakeDib()) return FALSE;
    return DrawPass(m_hMemDC, true) ? TRUE : FALSE;
}

// This order fixes the m_colors indices used everywhere: 0 background, 1 grid, 2 graph, 3 axes, 4
// grid text, 5 text, 6 selection.
void CHistView::SetColors(const GraphThemeItem& t)
{
    const COLORREF c[7] = {t.background, t.grid, t.graph, t.axes, t.gridText, t.text, t.selection};
    std::copy(c, c + 7, m_colors);
}

// Mode 0 draws no grid; modes 1 and 2 draw it, and mode 2 also multiplies the count-axis top by
// the grid factor (see CountAxisTop). Out-of-range modes return 0 and change nothing.
int CHistView::SetGridMode(int mode)
{
    if (mode < 0 || mode > 2) return 0;
    m_nGridMode = mode;
    Redraw(1, 1);
    return 1;
}

// Slot into m_sel and m_pixelScale: 0 in mode 1 or when no channel is chosen, otherwise channel -
// 2, so channels 3..5 map to slots 1..3, the same mapping DrawPass uses.
int CHistView::ChannelIndex() const
{
    if (!m_pData || m_pData->m_nMode == 1) return 0;
    return m_pData->m_nChannel ? m_pData->m_nChannel - 2 : 0;
}

void CHistView::SetGridFactor(int code)
{
    if (!m_pData) return;
    // The channel number is 1 in mode 1, otherwise the chosen channel, with 3 standing in when
    // none is chosen.
    const int channel = m_pData->m_nMode == 1 ? 1 : (m_pData->m_nChannel ? m_pData->m_nChannel : 3);
    m_pData->Channel(channel).gridFactor = m_pData->GridFactor(code, channel);
}

// Invalidate plus UpdateWindow paints synchronously, so the blit in WM_PAINT shows the buffer
// before this returns.
void CHistView::ShowNow()
{
    if (!GetSafeHwnd()) return;
    Invalidate(TRUE);
    UpdateWindow();
}

// Does nothing until data is set and the buffer exists. With keepRange 0 in mode 1, the shown
// range is reset to the display min/max first. Returns what DrawPass returns: 1 for a plot, 0 for
// a status text or nothing.
int CHistView::Redraw(int keepRange, int show)
{
    if (!m_pData || !m_hMemDC) return 0;
    if (!keepRange && m_pData->m_nMode == 1) {
        HistChannel& c = m_pData->m_single;
        c.shownLo = c.displayMin;
        c.shownHi = c.displayMax;
    }
    const int drawn = DrawPass(m_hMemDC, true);
    if (show) ShowNow();
    return drawn;
}

void CHistView::ShowScroll(bool show)
{
    if (m_scroll.GetSafeHwnd()) m_scroll.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Reads one buffer pixel as a COLORREF, or CLR_INVALID outside the buffer. Row y = 0 is the last
// row in memory, and the bytes are reordered because COLORREF keeps red low.
COLORREF CHistView::BufferPixel(int x, int y) const
{
    if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return CLR_INVALID;
    // Bottom-up rows, 0x00RRGGBB words.
    const auto* row = static_cast<const std::uint32_t*>(m_pBits) + std::int64_t(m_nHeight - 1 - y) * m_nWidth;
    const std::uint32_t v = row[x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// --- view: drawing ------------------------------------------------------------------------

void CHistView::DrawStatus(HDC dc, int status)
{
    // The status screen is just an etched frame with the message at one third of the width and
    // half the height; the scroll strip is hidden because there is no plot to scroll.
    RECT r = m_client;
    ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
    const char* text = StatusText(status);
    ::TextOut(dc, m_client.Width() / 3, m_client.Height() / 2, text, int(std::strlen(text)));
    ShowScroll(false);
}

// Redraws the whole buffer; returns 0 without data, before Layout has filled m_client, or when the
// status is not ready.
int CHistView::DrawPass(HDC dc, bool toBuffer)
{
    if (!m_pData || m_client.IsRectEmpty()) return 0;
    (void)toBuffer;
    // The old font is selected back on both exits below.
    HGDIOBJ oldFont = ::SelectObject(dc, m_hFont);
    ::SetBkColor(dc, m_colors[0]);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    ::SetTextColor(dc, m_colors[3]);
    ::SetROP2(dc, R2_COPYPEN);
    FillSolid(dc, m_client, m_colors[0]);
    // Any status other than ready draws only the message, with no plot.
    if (m_pData->m_nStatus != kHistReady) {
        DrawStatus(dc, m_pData->m_nStatus);
        ::SelectObject(dc, oldFont);
        return 0;
    }
    // The count labels left of the plot get the room their widest text needs.
    const HistChannel& shown = m_pData->Shown();
    int widest = 0;
    for (const CString& label : {Fmt("%.4g", m_nGridMode == 0 ? 0.0 : shown.countScale * shown.gridFactor),
                                 Fmt("%g", CountAxisTop())}) {
        SIZE extent{};
        ::GetTextExtentPoint32(dc, label, label.GetLength(), &extent);
        widest = std::max(widest, int(extent.cx));
    }
    // Layout is redone only when the needed room changes. For example, a widest label of 34 px
    // gives 44, but Layout still keeps the plot left at 66 px at least. The scroll strip is moved
    // to match.
    if (widest + 10 != m_nCountRoom) {
        m_nCountRoom = widest + 10;
        Layout();
        if (m_scroll.GetSafeHwnd()) m_scroll.MoveWindow(&m_scrollRect);
    }
    const int plotH = m_plot.Height();
    const int firstChannel = m_pData->m_nMode == 1 ? 1 : 3;
    const int lastChannel = m_pData->m_nMode == 1 ? 1 : 5;
    // Pixels per count for each channel slot (channel 1 goes to slot 0, channels 3..5 to slots
    // 1..3), or 0 when the count scale is not positive; OnButtonDown uses it to turn a click
    // height into a count level.
    for (int ch = firstChannel; ch <= lastChannel; ++ch) {
        const HistChannel& c = m_pData->Channel(ch);
        const int slot = ch == 1 ? 0 : ch - 2;
        m_pixelScale[slot] = c.countScale > 0.0 ? plotH / c.countScale : 0.0;
    }
    // all means several channels at once: no colour strip, selection or markers, and the series
    // are combined by XOR.
    const bool all = !m_pData->OneChannelShown();
    if (!all) DrawStrip(dc);
    if (all) {
        for (int ch = 3; ch <= 5; ++ch) DrawSeries(dc, ch, true);
    } else {
        DrawSeries(dc, m_pData->m_nMode == 1 ? 1 : m_pData->m_nChannel, false);
    }
    ::SetROP2(dc, R2_XORPEN);
    DrawGrid(dc);
    if (!all) DrawSelection(dc);
    ::SetROP2(dc, R2_COPYPEN);
    DrawPanel(dc);
    RECT r = m_plot;
    ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
    r = m_panel;
    ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
    // Tells TipTextAt whether m_markers hold triangles from this pass.
    m_bMarkers = !all;
    if (!all) DrawMarkers(dc);
    ::SelectObject(dc, oldFont);
    return 1;
}

namespace {

/// Geometry of the value axis for one channel and its shown range: bin i covers
/// min + i w .. min + (i + 1) w and lies where the grid puts those values.
struct Axis {
    // False when the range, bin count or data span is unusable; callers then skip drawing.
    bool ok = false;
    // First and last bin that reach into the shown range; b1 starts at -1 so Shown() is 0 for an
    // unusable axis.
    int b0 = 0, b1 = -1;
    double w = 0.0;
    double lo = 0.0, k = 0.0;  ///< shown low end; pixels per value unit
    // left and right are the plot edges in pixels; min is the data minimum where bin 0 starts.
    double left = 0.0, right = 0.0, min = 0.0;

    // Worked example: data 0..100 in 50 bins gives w = 2; shown 10..30 on a 400 px plot gives k =
    // 20 px per unit, b0 = floor(10 / 2) = 5 and b1 = ceil(30 / 2) - 1 = 14, so bin 5 spans 40 px
    // from the plot left.
    Axis(const CRect& plot, double dataMin, double dataMax, double shownLo, double shownHi, int n)
    {
        const double span = shownHi - shownLo;
        if (!(std::fabs(span) >= FLT_EPSILON) || n <= 0 || !(dataMax > dataMin) || !std::isfinite(span))
            return;
        w = (dataMax - dataMin) / n;
        min = dataMin;
        lo = shownLo;
        left = plot.left;
        right = plot.right;
        k = plot.Width() / span;
        // A shown low end below the data starts at bin 0; a first bin past the last one leaves the
        // axis unusable.
        const double first = shownLo < dataMin ? 0.0 : std::floor((shownLo - dataMin) / w);
        if (!(first >= 0.0) || first > n - 1) return;
        b0 = int(first);
        // A shown high end below the data gives -1, so b1 < b0 and ok stays false.
        b1 = int(std::clamp(std::ceil((shownHi - dataMin) / w) - 1, -1.0, double(n - 1)));
        ok = b1 >= b0 && std::isfinite(k) && k > 0.0;
    }
    /// Pixel of a value, clamped to the plot in double before it becomes an int.
    int X(double v) const { return int(std::lround(std::clamp(left + (v - lo) * k, left, right))); }
    // Bin edges go through X, so bins partly off-screen are cut at the plot edges.
    int BinLeft(int i) const { return X(min + i * w); }
    int BinRight(int i) const { return X(min + (i + 1) * w); }
    /// Number of bins whose span is on screen.
    int Shown() const { return b1 - b0 + 1; }
};

// The palette holds 3 bytes (R, G, B) per bin; a bin beyond the palette, including a negative bin
// that wraps in size_t, gives black.
COLORREF PaletteColor(const std::vector<BYTE>& palette, int bin)
{
    const std::size_t at = std::size_t(bin) * 3;
    if (at + 2 >= palette.size()) return 0;
    return RGB(palette[at], palette[at + 1], palette[at + 2]);
}

}  // namespace

// Paints the palette colour of each shown bin in the strip under the plot, clipped to the strip,
// then frames the strip in the axes colour even when the axis is unusable.
void CHistView::DrawStrip(HDC dc)
{
    const HistChannel& c = m_pData->Shown();
    const Axis a(m_plot, c.dataMin, c.dataMax, c.shownLo, c.shownHi, c.bins);
    if (a.ok) {
        const int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, m_strip.left, m_strip.top, m_strip.right, m_strip.bottom);
        // Bins no more numerous than pixels each get their own rectangle, at least 2 px wide so
        // narrow bins stay visible; widened bins overlap the next one.
        if (a.Shown() <= m_plot.Width()) {
            for (int i = a.b0; i <= a.b1; ++i) {
                int l = a.BinLeft(i), r = a.BinRight(i);
                if (r - l < 2) r = l + 2;
                FillSolid(dc, RECT{l, m_strip.top, r, m_strip.bottom}, PaletteColor(c.palette, i));
            }
        } else {
            // More bins than pixels: each pixel shows the bin at its left edge, equal runs in one fill.
            const int x0 = a.BinLeft(a.b0), x1 = a.BinRight(a.b1);
            int runStart = x0;
            COLORREF runColour = PaletteColor(c.palette, a.b0);
            for (int x = x0 + 1; x <= x1; ++x) {
                const double v = a.lo + (x - a.left) / a.k;
                const int bin = int(std::clamp(std::floor((v - a.min) / a.w), double(a.b0), double(a.b1)));
                // The last pixel gets CLR_INVALID, which no RGB value equals, so the final run is
                // always flushed.
                const COLORREF colour = x < x1 ? PaletteColor(c.palette, bin) : CLR_INVALID;
                if (colour != runColour) {
                    FillSolid(dc, RECT{runStart, m_strip.top, x, m_strip.bottom}, runColour);
                    runStart = x;
                    runColour = colour;
                }
            }
        }
        ::RestoreDC(dc, saved);
    }
    GdiPen pen(dc, PS_SOLID, m_colors[3]);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, m_strip.left, m_strip.top, m_strip.right, m_strip.bottom);
    ::SelectObject(dc, oldBrush);
}

// Draws the counts of one channel as filled columns, an outline, or both, clipped to the plot.
void CHistView::DrawSeries(HDC dc, int channel, bool allChannels)
{
    const HistChannel& c = m_pData->Channel(channel);
    // Channel 1 reads the component's block when the data is complex; the colour channels always
    // read block 0.
    const std::uint32_t* counts =
        channel == 1 ? c.Block(m_pData->m_bComplex ? m_pData->m_nComponent : 0) : c.Block(0);
    if (!counts) return;
    // With all channels every channel spans the plot over its own data range.
    const double lo = allChannels ? c.dataMin : c.shownLo;
    const double hi = allChannels ? c.dataMax : c.shownHi;
    const Axis a(m_plot, c.dataMin, c.dataMax, lo, hi, c.bins);
    if (!a.ok) return;
    // With all channels, each channel is scaled to its own largest count; otherwise the current
    // count scale decides how tall the bars are.
    const double top = allChannels ? double(c.largest) : c.countScale;
    if (!(top > 0.0)) return;  // a count scale of 0 draws an empty plot
    const double scale = m_plot.Height() / top;
    // Fill type 1 draws the outline only, 2 the columns only, 3 both, and 0 neither.
    const bool contour = m_nFillType == 1 || m_nFillType == 3;
    const bool fill = m_nFillType >= 2;
    const bool paletteFill = fill && m_bPaletteFill;
    // Channels 3, 4 and 5 are drawn in pure red, green and blue.
    static constexpr COLORREF kPure[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const COLORREF colour = channel == 1 ? m_colors[2] : kPure[channel - 3];
    // Palette fill uses the palette for channel 1 and an intensity ramp of the channel's own
    // colour for the others, capped at 255; bin 300 on channel 4 gives RGB(0, 255, 0).
    const auto fillColour = [&](int bin) -> COLORREF {
        if (!paletteFill) return colour;
        if (channel == 1) return PaletteColor(c.palette, bin);
        const int v = std::min(bin, 255);
        return channel == 3 ? RGB(v, 0, 0) : channel == 4 ? RGB(0, v, 0) : RGB(0, 0, v);
    };
    // A count becomes a bar height clamped to the plot: with scale 0.5 on a 300 px plot, a count
    // of 1000 gives 300, not 500.
    const auto height = [&](std::uint32_t count) {
        return int(std::lround(std::clamp(count * scale, 0.0, double(m_plot.Height()))));
    };
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, m_plot.left, m_plot.top, m_plot.right, m_plot.bottom);
    ::SetROP2(dc, allChannels ? R2_XORPEN : R2_COPYPEN);
    std::vector<POINT> outline;
    const int bottom = m_plot.bottom;
    // Columns fill exact pixel spans; all channels together mix by XOR.
    const auto column = [&](int l, int r, int h, COLORREF colour) {
        HBRUSH b = ::CreateSolidBrush(colour);
        if (allChannels) {
            HGDIOBJ ob = ::SelectObject(dc, b);
            ::PatBlt(dc, l, bottom - h, r - l, h, PATINVERT);
            ::SelectObject(dc, ob);
        } else {
            const RECT r2{l, bottom - h, r, bottom};
            ::FillRect(dc, &r2, b);
        }
        ::DeleteObject(b);
    };
    // The outline starts at the bottom-left and steps along the top of each bin.
    if (a.Shown() <= m_plot.Width()) {
        outline.push_back({a.BinLeft(a.b0), bottom});
        for (int i = a.b0; i <= a.b1; ++i) {
            int l = a.BinLeft(i), r = a.BinRight(i);
            const int h = height(counts[i]);
            if (fill && h > 0) column(l, std::max(r, l + 2), h, fillColour(i));
            outline.push_back({l, bottom - h});
            outline.push_back({a.BinRight(i), bottom - h});
        }
    } else {
        // More bins than pixels: one column per pixel, as high as the largest count it covers.
        const int x0 = a.BinLeft(a.b0), x1 = std::max(a.BinRight(a.b1), x0 + 1);
        // Value units per pixel. Each pixel below takes the bins from the current one up to the
        // first bin that starts at or past the pixel's right edge, keeps the tallest count and
        // that bin's colour, and starts the next pixel there. With w = 1 and 2 units per pixel,
        // pixel 0 covers bins 0 and 1.
        const double perPixel = 1.0 / a.k;
        outline.push_back({x0, bottom});
        int bin = a.b0;
        for (int x = x0; x < x1 && x < m_plot.right; ++x) {
            const double vEnd = a.lo + (x + 1 - a.left) * perPixel;
            // end is at least bin + 1, so every pixel moves forward by at least one bin.
            int end = int(std::clamp(std::ceil((vEnd - a.min) / a.w), double(bin + 1), double(a.b1 + 1)));
            std::uint32_t best = counts[bin];
            int bestBin = bin;
            for (int i = bin + 1; i < end; ++i)
                if (counts[i] > best) best = counts[i], bestBin = i;
            bin = std::min(end, a.b1);
            const int h = height(best);
            if (fill && h > 0) column(x, x + 1, h, fillColour(bestBin));
            outline.push_back({x, bottom - h});
            outline.push_back({x + 1, bottom - h});
            // Stops once the last shown bin has been used, even if pixels remain.
            if (end > a.b1) break;
        }
    }
    // The outline is drawn after the columns, so it lies on top of them.
    if (contour && outline.size() > 1) {
        GdiPen pen(dc, PS_SOLID, colour);
        ::Polyline(dc, outline.data(), int(outline.size()));
    }
    ::RestoreDC(dc, saved);
}

// Count value at the top of the plot: grid mode 2 multiplies the count scale by the grid factor;
// otherwise it is the largest count with all channels, or the count scale.
double CHistView::CountAxisTop() const
{
    const HistChannel& c = m_pData->Shown();
    const bool all = !m_pData->OneChannelShown();
    return m_nGridMode == 2 ? c.countScale * c.gridFactor : (all ? double(c.largest) : c.countScale);
}

// Draws dotted value lines at multiples of a rounded step with labels under the strip, and count
// lines from 0 upward with labels right-aligned left of the plot. Nothing is drawn in grid mode 0
// or when either span is below FLT_EPSILON.
void CHistView::DrawGrid(HDC dc)
{
    if (m_nGridMode == 0) return;
    const HistChannel& c = m_pData->Shown();
    const bool all = !m_pData->OneChannelShown();
    const double lo = all ? c.dataMin : c.shownLo, hi = all ? c.dataMax : c.shownHi;
    const double topValue = CountAxisTop();
    if (!(hi - lo >= FLT_EPSILON) || !(topValue >= FLT_EPSILON)) return;
    ::SetROP2(dc, R2_COPYPEN);
    ::SetTextColor(dc, m_colors[4]);
    const double Wp = m_plot.Width(), Hp = m_plot.Height();
    // The raw step is the span divided by the wanted number of intervals: 0..1000 on a 500 px plot
    // gives 1000 / 5 = 200 before HistRoundStep.
    const double vStep = HistRoundStep((hi - lo) / (Wp / kValueSpacing));
    const double cStep = HistRoundStep(topValue / (Hp / kCountSpacing));
    GdiPen pen(dc, PS_DOT, m_colors[1]);
    if (vStep > 0.0) {
        // Only multiples of the step inside lo..hi are drawn: lo 130 with step 200 starts at index
        // 1, i.e. 200.
        const double first = std::ceil(lo / vStep);
        const double last = std::floor(hi / vStep);
        for (int j = 0; j <= kGridLineCap && first + j <= last; ++j) {
            const double v = (first + j) * vStep;
            // Clamped in double first so the int conversion stays in range.
            const int x =
                int(std::lround(std::clamp((v - lo) * Wp / (hi - lo) + m_plot.left, -1.0e6, 1.0e6)));
            ::MoveToEx(dc, x, m_plot.top, nullptr);
            ::LineTo(dc, x, m_plot.bottom);
            ::SetTextAlign(dc, TA_LEFT | TA_TOP);
            // A value within 1e-9 steps of zero prints as 0 instead of a tiny rounding residue of
            // (first + j) * vStep.
            const CString label = Fmt("%g", std::fabs(v) < vStep * 1e-9 ? 0.0 : v);
            ::TextOut(dc, x, m_strip.bottom + 2, label, label.GetLength());
        }
    }
    if (cStep > 0.0) {
        ::SetTextAlign(dc, TA_RIGHT | TA_TOP);
        const int lines = int(std::min(std::floor(topValue / cStep), double(kGridLineCap)));
        for (int j = 0; j <= lines; ++j) {
            const double v = j * cStep;
            // Measured up from the plot bottom: topValue 1000 on a 300 px plot puts count 500 at
            // bottom - 150.
            const int y = int(std::trunc(m_plot.bottom - v * Hp / topValue));
            ::MoveToEx(dc, m_plot.left, y, nullptr);
            ::LineTo(dc, m_plot.right, y);
            const CString label = Fmt("%g", v);
            ::TextOut(dc, m_plot.left - 5, y, label, label.GetLength());
        }
    }
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    ::SetTextColor(dc, m_colors[3]);
}

// Inverts the plot between the two selection ends of the current slot in cyan by XOR. A collapsed
// selection or shown span (below FLT_EPSILON) draws nothing.
void CHistView::DrawSelection(HDC dc)
{
    const Selection& s = m_sel[ChannelIndex()];
    const HistChannel& c = m_pData->Shown();
    const double span = c.shownHi - c.shownLo;
    if (!(std::fabs(s.right - s.left) >= FLT_EPSILON) || !(std::fabs(span) >= FLT_EPSILON)) return;
    const double k = m_plot.Width() / span;
    const auto x = [&](double v) {
        return int(std::lround(
            std::clamp(m_plot.left + (v - c.shownLo) * k, double(m_plot.left), double(m_plot.right))));
    };
    const int l = x(std::min(s.left, s.right)), r = x(std::max(s.left, s.right));
    if (r <= l) return;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, l, m_plot.top, r, m_plot.bottom);
    ::SetROP2(dc, R2_XORPEN);
    HBRUSH b = ::CreateSolidBrush(kCyan);
    HGDIOBJ ob = ::SelectObject(dc, b);
    HGDIOBJ op = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::Rectangle(dc, l, m_plot.top, r + 1, m_plot.bottom + 1);
    ::SelectObject(dc, op);
    ::SelectObject(dc, ob);
    ::DeleteObject(b);
    ::RestoreDC(dc, saved);
}

// Only one shown channel gets the read-out panel.
void CHistView::DrawPanel(HDC dc)
{
    if (!m_pData->OneChannelShown()) return;
    const RECT inner{m_panel.left + 4, m_panel.top + 4, m_panel.right - 4, m_panel.bottom - 4};
    FillSolid(dc, inner, m_colors[0]);
    ::SetTextColor(dc, m_colors[5]);
    HistChannel& c = m_pData->Shown();
    // The shown channel's grid factor is refreshed from the data's grid code on every pass, before
    // the count-axis label uses it.
    c.gridFactor = m_pData->GridFactor(
        m_pData->m_nGridCode, m_pData->m_nMode == 1 ? 1 : (m_pData->m_nChannel ? m_pData->m_nChannel : 3));
    const int third = m_panel.Width() / 3;
    const auto at = [&](int i, int rightEdge, const CString& text) {
        const RECT clip{m_text[i].x, m_text[i].y, rightEdge, m_text[i].y + 15};
        TextClipped(dc, m_text[i].x, m_text[i].y, clip, text);
    };
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    // High end of the shown range right of the scroll bar, clipped at the client's right edge.
    at(6, m_client.right - 3, Fmt("%.3g", c.shownHi));
    {
        ::SetTextAlign(dc, TA_RIGHT | TA_TOP);
        // Low end, right-aligned so it ends at the left of the scroll bar, clipped from the
        // client's left edge.
        const CString text = Fmt("%.3g", c.shownLo);
        const RECT clip{m_client.left + 3, m_text[7].y, m_text[7].x, m_text[7].y + 15};
        TextClipped(dc, m_text[7].x, m_text[7].y, clip, text);
        ::SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
        // Count-axis top label, bottom-aligned at the left of the plot top; 0 when the grid is
        // off.
        const double gridTop = m_nGridMode == 0 ? 0.0 : c.countScale * c.gridFactor;
        const CString top = Fmt("%.4g", gridTop);
        const RECT clip2{m_client.left + 3, m_text[8].y - 5 - 15, m_text[8].x, m_text[8].y + 5};
        TextClipped(dc, m_text[8].x, m_text[8].y, clip2, top);
        ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    at(0, m_text[0].x + third, "Level = " + LevelText());
    at(1, m_text[1].x + third, "Count = " + CountText());
    // Drag mode 0 also shows the selection's ends and percentage; the other mode shows only level,
    // count and colour.
    if (m_pData->m_nDragMode == 0) {
        at(2, m_text[2].x + third, "Left = " + LeftText());
        at(3, m_text[3].x + third, "Right = " + RightText());
        at(4, m_panel.right - 4, "Percentage = " + PercentText());
        at(5, m_panel.right - 4, ColorText());
    } else {
        at(2, m_text[2].x + third, ColorText());
    }
    ::SetTextColor(dc, m_colors[3]);
}

// Draws four range markers, each a vertical line with a filled triangle in the band above the
// plot. Display min/max are magenta and dotted, data min/max cyan and solid. Their corners are
// kept in m_markers for TipTextAt.
void CHistView::DrawMarkers(HDC dc)
{
    const HistChannel& c = m_pData->Shown();
    const double span = c.shownHi - c.shownLo;
    if (!(std::fabs(span) >= FLT_EPSILON)) {
        m_bMarkers = false;
        return;
    }
    const double Wp = m_plot.Width();
    const auto xOf = [&](double v) {
        // Truncates rather than rounds; the clamp keeps far-off values in int range, and the clip
        // region hides them.
        return int(std::trunc(std::clamp(m_plot.left + (v - c.shownLo) * Wp / span, -1.0e6, 1.0e6)));
    };
    const int top = m_plot.top;
    const int saved = ::SaveDC(dc);
    // The clip is the plot down to the scroll bar's bottom plus a 12 px band above the plot, 8 px
    // wider on each side, so triangles at the plot edges still show. The clip region is a copy, so
    // both regions can be deleted right after.
    HRGN clip = ::CreateRectRgn(m_plot.left, top, m_plot.right, m_scrollRect.bottom);
    HRGN band = ::CreateRectRgn(m_plot.left - 8, top - 12, m_plot.right + 8, top);
    ::CombineRgn(clip, clip, band, RGN_OR);
    ::SelectClipRgn(dc, clip);
    ::DeleteObject(band);
    ::DeleteObject(clip);
    ::SetROP2(dc, R2_COPYPEN);
    const double values[4] = {c.displayMin, c.displayMax, c.dataMin, c.dataMax};
    // Negative reach puts a min marker left of its line, positive puts a max marker right of it;
    // display markers are 8 px wide and data markers 5. A display min at x = 100 has its base at x
    // 92 and its tip at 99, pointing at the line.
    const int reach[4] = {-8, 8, -5, 5};
    for (int m = 0; m < 4; ++m) {
        const int x = xOf(values[m]);
        const int side = reach[m] < 0 ? -1 : 1;
        m_markers[m][0] = POINT{x + reach[m], top - 1};
        m_markers[m][1] = POINT{x + reach[m], top - 7};
        m_markers[m][2] = POINT{x + side, top - 4};
        const COLORREF colour = m < 2 ? kMagenta : kCyan;
        {
            // The line runs from the plot bottom up into the band, to 11 px above the plot.
            GdiPen pen(dc, m < 2 ? PS_DOT : PS_SOLID, colour);
            ::MoveToEx(dc, x, m_plot.bottom, nullptr);
            ::LineTo(dc, x, top - 11);
        }
        GdiPen pen(dc, PS_SOLID, colour);
        HBRUSH b = ::CreateSolidBrush(colour);
        HGDIOBJ ob = ::SelectObject(dc, b);
        ::Polygon(dc, m_markers[m], 3);
        ::SelectObject(dc, ob);
        ::DeleteObject(b);
    }
    ::RestoreDC(dc, saved);
}

// --- view: read-out -----------------------------------------------------------------------

CString CHistView::LevelText() const
{
    // Empty whenever the cursor is not over a bin.
    return m_cursorBin < 0 ? CString() : Fmt("%g", m_level);
}

CString CHistView::CountText() const
{
    if (m_cursorBin < 0) return CString();
    CString s;
    // Printed as a 64-bit integer whatever the width of m_count.
    s.Format("%lld", static_cast<long long>(m_count));
    return s;
}

CString CHistView::LeftText() const
{
    const Selection& s = m_sel[ChannelIndex()];
    // Empty while the selection is collapsed.
    return std::fabs(s.right - s.left) < FLT_EPSILON ? CString() : Fmt("%g", s.left);
}

CString CHistView::RightText() const
{
    const Selection& s = m_sel[ChannelIndex()];
    return std::fabs(s.right - s.left) < FLT_EPSILON ? CString() : Fmt("%g", s.right);
}

// Selection width as a percentage of the data range: data 0..200 with a selection 50..100 gives 50
// / 2 = 25 %. A collapsed selection or an empty range gives 0 %.
CString CHistView::PercentText() const
{
    const Selection& s = m_sel[ChannelIndex()];
    double percent = 0.0;
    if (m_pData && std::fabs(s.right - s.left) >= FLT_EPSILON) {
        const HistChannel& c = m_pData->Shown();
        const double range = std::fabs(c.dataMax - c.dataMin);
        if (range > 0.0) percent = std::fabs(s.right - s.left) / (range / 100.0);
    }
    CString text;
    text.Format("%g%s", percent, " %");
    return text;
}

// Palette triplet of the bin under the cursor; the empty form is shown when there is no bin or no
// palette entry.
CString CHistView::ColorText() const
{
    if (m_cursorBin < 0 || !m_pData) return "RGB = ( )";
    const HistChannel& c = m_pData->Shown();
    const std::size_t at = std::size_t(m_cursorBin) * 3;
    if (at + 2 >= c.palette.size()) return "RGB = ( )";
    CString text;
    text.Format("%s%d%s%d%s%d%s", "RGB = ( ", c.palette[at], ", ", c.palette[at + 1], ", ", c.palette[at + 2],
                " )");
    return text;
}

// Finds which marker triangle holds p and returns its tip text, writing the triangle's box to
// marker. Each box spans from the base x to the tip x, rows top - 7..top - 1, with edges counting
// as inside. Nothing hit returns an empty string and leaves marker untouched.
CString CHistView::TipTextAt(CPoint p, CRect* marker) const
{
    if (!m_bMarkers || !m_pData) return CString();
    const auto box = [&](int m) {
        const int a = m_markers[m][0].x, b = m_markers[m][2].x;
        return CRect(std::min(a, b), m_plot.top - 7, std::max(a, b), m_plot.top - 1);
    };
    const auto inside = [&](const CRect& r) {
        return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
    };
    const auto overlap = [](const CRect& a, const CRect& b) {
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    };
    const HistChannel& c = m_pData->Shown();
    CString text;
    const CRect pmin = box(0), pmax = box(1), dmin = box(2), dmax = box(3);
    const CRect* hit = nullptr;
    // Where the PseudoMin and Min boxes overlap, the PseudoMin box answers for both.
    if (inside(pmin)) {
        hit = &pmin;
        if (overlap(pmin, dmin))
            text.Format("%s%g%s%g", "Min = ", c.dataMin, "; PseudoMin = ", c.displayMin);
        else
            text.Format("%s%g", "PseudoMin = ", c.displayMin);
    } else if (inside(dmin) && !overlap(pmin, dmin)) {
        hit = &dmin;
        text.Format("%s%g", "Min = ", c.dataMin);
    } else if (inside(pmax)) {
        hit = &pmax;
        if (overlap(pmax, dmax))
            text.Format("%s%g%s%g", "Max = ", c.dataMax, ";  PseudoMax = ", c.displayMax);
        else
            text.Format("%s%g", "PseudoMax = ", c.displayMax);
    } else if (inside(dmax) && !overlap(pmax, dmax)) {
        hit = &dmax;
        text.Format("%s%g", "Max = ", c.dataMax);
    }
    if (hit && marker) *marker = *hit;
    return text;
}

// --- view: mouse --------------------------------------------------------------------------

bool CHistView::MouseAllowed() const
{
    // The mouse is used only with ready data: in mode 1 when counts exist, in mode 2 when a
    // channel is chosen, never in any other mode.
    if (!m_pData || m_pData->m_nStatus != kHistReady) return false;
    if (m_pData->m_nMode == 1) return m_pData->m_single.Block(0) != nullptr;
    return m_pData->m_nMode == 2 && m_pData->m_nChannel != 0;
}

// Also resets the press flags, so a move after this does not extend a drag.
void CHistView::ClearSelection()
{
    m_bDown = m_bReleased = false;
    m_sel[ChannelIndex()] = Selection{};
}

// Turns a plot x into a value and bin. Shown 0..100 on 200 px puts x 50 at value 25; with data
// 0..100 in 50 bins that is raw 12.5, i.e. bin 12. Outside the bins m_cursorBin becomes -1 and the
// level, count and colour read-outs go blank.
void CHistView::CursorReadout(int x)
{
    const HistChannel& c = m_pData->Shown();
    const double u = (c.shownHi - c.shownLo) / std::max(m_plot.Width(), 1);
    const double v = c.shownLo + x * u;
    const double w = (c.dataMax - c.dataMin) / c.bins;
    const double raw = (v - c.dataMin) / w;
    const std::uint32_t* counts = m_pData->ShownCounts();
    if (counts && std::isfinite(raw) && raw >= 0.0 && raw < c.bins) {
        m_cursorBin = int(raw);
        m_level = v;
        m_count = counts[m_cursorBin];
    } else {
        m_cursorBin = -1;
    }
}

// Presses outside the plot are ignored. Capture keeps moves and the release coming even outside
// the window. Drag mode 0 anchors a selection at the pressed value, capped at the data max. The
// other mode records the press state ZoomStep measures from, then applies one step at the press
// point.
void CHistView::OnButtonDown(CPoint p)
{
    // A press outside the plot starts nothing.
    if (!m_plot.PtInRect(p)) return;
    const int x = p.x - m_plot.left, y = p.y - m_plot.top;
    m_bDown = true;
    m_bReleased = false;
    SetCapture();
    HistChannel& c = m_pData->Shown();
    const double u = (c.shownHi - c.shownLo) / std::max(m_plot.Width(), 1);
    double v = c.shownLo + x * u;
    if (m_pData->m_nDragMode == 0) {
        v = std::min(v, c.dataMax);
        Selection& s = m_sel[ChannelIndex()];
        s.anchor = s.moving = s.left = s.right = v;
        m_sharedAnchor = v;
    } else {
        const double pixelScale = m_pixelScale[ChannelIndex()];
        m_pressLevel = pixelScale > 0.0 ? (m_plot.Height() - y) / pixelScale : 0.0;
        m_pressX = x;
        m_pressLo = c.shownLo;
        m_pressHi = c.shownHi;
        // Data 0..100 in 50 bins shown as 0..50 gives 25 shown bins of width 2; a press at value
        // 10 lies 5 bins from the low end.
        m_pressBins = c.bins * (c.shownHi - c.shownLo) / (c.dataMax - c.dataMin);
        m_pressWidth = (c.shownHi - c.shownLo) / m_pressBins;
        m_pressDistance = (v - c.shownLo) / m_pressWidth;
        ZoomStep(MK_LBUTTON, CPoint(x, y));
    }
}

// At the press point t / d equals the bin width, so hi stays at the pressed high end and the count
// scale stays unchanged. Dragging right makes t larger and hi smaller (zoom in), and dragging left
// widens the range. Moving up gives more pixels per count, so a smaller count scale and taller
// bars.
void CHistView::ZoomStep(UINT flags, CPoint p)
{
    if (!(flags & MK_LBUTTON)) return;
    HistChannel& c = m_pData->Shown();
    const double t = p.x * (m_pressHi - m_pressLo) / std::max(m_plot.Width(), 1);
    // A press at the shown low end counts as 1 bin, so there is no division by zero.
    const double d = m_pressDistance == 0.0 ? 1.0 : m_pressDistance;
    const double hi = m_pressLo + (m_pressHi - m_pressLo) * m_pressWidth / (t / d);
    const double newScale = m_pressLevel > 0.0 ? (m_plot.Height() - p.y) / m_pressLevel : 0.0;
    // A step that gives no usable range or scale changes nothing.
    if (!(newScale >= FLT_EPSILON) || !std::isfinite(hi) || !(hi - m_pressLo >= FLT_EPSILON)) return;
    c.shownHi = hi;
    const int countScale = Round(m_plot.Height() / newScale);
    // A new count scale is taken only if it is positive and not below the channel's smallest
    // count; the new high end is kept even when the scale is not.
    if (countScale > 0 && std::uint32_t(countScale) >= c.smallest) {
        c.countScale = countScale;
        m_pixelScale[ChannelIndex()] = newScale;
    }
    Redraw(1, 1);
}

// Every move updates the tip, even when the mouse is not usable. The coordinates are clamped to
// the plot, the selection or zoom follows the drag, the cursor read-out is updated, and the whole
// buffer is redrawn.
void CHistView::OnMove(UINT flags, CPoint raw)
{
    ShowTip(raw);
    if (!MouseAllowed()) return;
    const int x = std::clamp(int(raw.x - m_plot.left), 0, m_plot.Width());
    const int y = std::clamp(int(raw.y - m_plot.top), 0, m_plot.Height());
    HistChannel& c = m_pData->Shown();
    const double u = (c.shownHi - c.shownLo) / std::max(m_plot.Width(), 1);
    if (m_pData->m_nDragMode == 0) {
        if (m_bDown && !m_bReleased) {
            double v = std::min(c.shownLo + x * u, c.dataMax);
            // In mode 1 the dragged end also stays at or above the data min.
            if (m_pData->m_nMode == 1) v = std::max(v, c.dataMin);
            Selection& s = m_sel[ChannelIndex()];
            s.moving = v;
            s.left = std::min(v, m_sharedAnchor);
            s.right = std::max(v, m_sharedAnchor);
        }
        CursorReadout(x);
    } else {
        if (m_bDown) ZoomStep(flags, CPoint(x, y));
        CursorReadout(x);
    }
    Redraw(1, 1);
}

// Finishes a selection drag at the release value; m_bReleased stops later moves from extending it
// until the next press.
void CHistView::OnButtonUp(CPoint raw)
{
    if (!m_bDown) return;
    m_bReleased = true;
    m_bDown = false;
    ::ReleaseCapture();
    const int x = std::clamp(int(raw.x - m_plot.left), 0, m_plot.Width());
    HistChannel& c = m_pData->Shown();
    if (m_pData->m_nDragMode == 0) {
        const double u = (c.shownHi - c.shownLo) / std::max(m_plot.Width(), 1);
        double v = std::min(c.shownLo + x * u, c.dataMax);
        if (m_pData->m_nMode == 1) v = std::max(v, c.dataMin);
        Selection& s = m_sel[ChannelIndex()];
        s.moving = v;
        s.left = std::min(v, m_sharedAnchor);
        s.right = std::max(v, m_sharedAnchor);
    }
    Redraw(1, 1);
}

// Positions are in bins: shifting from offset 10 to 13 with bins of width 2 moves both ends of the
// shown range up by 6.
void CHistView::OnHistScroll(int position)
{
    if (!m_pData || !m_pData->OneChannelShown()) return;
    HistChannel& c = m_pData->Shown();
    const double w = std::fabs(c.dataMax - c.dataMin) / c.bins;
    const double step = (position - c.offset) * w;
    c.shownLo += step;
    c.shownHi += step;
    c.offset = position;
    Redraw(1, 1);
}

// With all channels the bar gets a fixed 0..255 range with a page covering it. Otherwise the page
// is the number of bins of the shown range that lie inside the data: 100 bins over 0..50 shown as
// 10..35 gives 50.
void CHistView::UpdateScrollRange(bool withPosition)
{
    if (!m_pData || !m_scroll.GetSafeHwnd()) return;
    if (!m_pData->OneChannelShown()) {
        m_scroll.SetRange(0, 255, 256);
        return;
    }
    const HistChannel& c = m_pData->Shown();
    const double overlap = std::min(c.shownHi, c.dataMax) - std::max(c.shownLo, c.dataMin);
    const double range = c.dataMax - c.dataMin;
    const double pageRaw = range > 0.0 ? c.bins * std::fabs(overlap) / range : 0.0;
    const int page = std::isfinite(pageRaw) ? int(std::min(pageRaw, double(c.bins))) : 0;
    if (withPosition)
        m_scroll.SetScroll(0, c.bins - 1, int(c.offset), page);
    else
        m_scroll.SetRange(0, c.bins - 1, page);
}

// Storing the offset makes OnHistScroll measure its next shift from this position; the page is set
// to 1.
void CHistView::SetScrollPosition(int min, int max, int position)
{
    if (!m_pData) return;
    m_pData->Shown().offset = position;
    if (m_scroll.GetSafeHwnd()) m_scroll.SetScroll(min, max, position, 1);
}

// --- view: export -------------------------------------------------------------------------

int CHistView::ExportBitmap(const CString& path)
{
    // Turns the current buffer into a packed DIB and saves it; 0 if there is no buffer or either
    // step fails.
    if (!m_hDib) return 0;
    const std::vector<BYTE> dib = BitmapToDIB(m_hDib, nullptr);
    if (dib.empty()) return 0;
    return SaveDIB(dib, path) ? 1 : 0;
}

int CHistView::CopyToClipboard()
{
    // Copies the current buffer, not a fresh drawing.
    CopyBitmapToClipboard(GetSafeHwnd(), m_hDib, nullptr);
    return 1;
}

// --- view: messages -----------------------------------------------------------------------

LRESULT CHistView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Coordinates are signed 16-bit, so positions left of or above the window stay negative while
    // the mouse is captured.
    const CPoint point(short(LOWORD(lParam)), short(HIWORD(lParam)));
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(GetSafeHwnd(), &ps);
            // Painting only copies the buffer; all drawing happened earlier in DrawPass.
            if (m_hMemDC && m_hDib) ::BitBlt(dc, 0, 0, m_nWidth, m_nHeight, m_hMemDC, 0, 0, SRCCOPY);
            ::EndPaint(GetSafeHwnd(), &ps);
            return 0;
        }
        // The blit covers the whole client, so erasing would only add flicker.
        case WM_ERASEBKGND:
            return 0;
        // The default handler runs first. Once the buffer exists, a resize rebuilds it at the new
        // size and redraws it; before that only the scroll strip is placed.
        case WM_SIZE: {
            const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
            if (m_hMemDC && Layout()) {
                if (m_scroll.GetSafeHwnd()) m_scroll.MoveWindow(&m_scrollRect);
                if (MakeDib()) DrawPass(m_hMemDC, true);
            } else if (Layout() && m_scroll.GetSafeHwnd()) {
                m_scroll.MoveWindow(&m_scrollRect);
            }
            return r;
        }
        case WM_LBUTTONDOWN:
            if (MouseAllowed()) OnButtonDown(point);
            return 0;
        case WM_MOUSEMOVE:
            // Moves always reach OnMove so the marker tip works; OnMove checks MouseAllowed
            // itself.
            OnMove(UINT(wParam), point);
            return 0;
        case WM_LBUTTONUP:
            if (MouseAllowed()) OnButtonUp(point);
            return 0;
        case WM_HISTSCROLL:
            // The strip sends code 22 with its current position in lParam.
            if (wParam == 22) OnHistScroll(int(lParam));
            return 1;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

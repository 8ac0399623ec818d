/*
 * A grid control with three ways of holding its cells. Normal mode stores a CGridCell per cell,
 * with a height per row and a width per column. Virtual mode asks the parent for each text through
 * GVN_GETDISPINFO. Layer mode reads samples from a table of layer rows and writes edits through a
 * CRDPLayer. In the last two modes only the fixed header rows and columns have stored sizes, and
 * every data row and column shares m_nDataRowHeight and m_nDataColWidth. Scroll positions are
 * counted in data rows and columns. Painting, hit-testing, selection, editing and the clipboard
 * all go through GetCellRect and GetCellFromPt.
 */
#include "outside/basecore/grid_ctrl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "outside/basecore/data_type.h"
#include "outside/basecore/math_helpers.h"
#include "outside/basecore/recognize_complex.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/sample_component.h"
#include "outside/basecore/six_digit_text.h"
#include "platform/controls/control_notify.h"
#include "platform/controls/edit.h"
#include "platform/controls/image_list.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"
#include "platform/gdi/window_dc.h"
#include "platform/shell/clipboard.h"
#include "platform/shell/clipboard_change.h"
#include "platform/window/cursor.h"
#include "platform/window/messages.h"
#include "platform/window/modal.h"

namespace {

/// The widest a data column of a layer grows to fit its values, and the room beside them.
constexpr int kMaxLayerColumnWidth = 200;
// The extra room FitLayerColumns adds to the widest text of a layer column, on top of both cell
// margins.
constexpr int kLayerColumnPadding = 6;
/// About what a group of rows painted together takes in the processor's cache.
constexpr int kRuleGroupBytes = 256 * 1024;

}  // namespace

namespace {

// This is the child window id of the in-place editor; only one editor exists at a time.
constexpr UINT kEditId = 1;
// F2 starts editing the focus cell (see OnKey).
constexpr UINT kKeyF2 = 0x71;
constexpr COLORREF kSelectedBack = RGB(51, 153, 255);
constexpr COLORREF kSelectedText = RGB(255, 255, 255);

/// The number of a cell's text, as atof reads it: text that is no number reads 0.
double TextNumber(const CString& text)
{
    // Any text after the number is ignored, so "12abc" reads 12 and "abc" reads 0.
    return std::strtod(text.c_str(), nullptr);
}

/// A typed or pasted complex value in any form the value search accepts ("re;im", "(re, im)",
/// "3+4i", "-2j"); a text without an imaginary part has one of 0.
void SplitComplexText(const CString& text, double* re, double* im)
{
    CString reText, imText;
    // A part that RecognizeComplex leaves empty or unreadable reads 0 through strtod.
    RecognizeComplex(text, reText, imText);
    *re = std::strtod(reText.c_str(), nullptr);
    *im = std::strtod(imText.c_str(), nullptr);
}

/// A part of a sample as text: integers in full, floats as "%g" or, for copying, with every
/// digit that reads them back exactly.
template <class P>
std::string PartText(double v, bool exact)
{
    // to_chars writes what printf's "%.0f" and "%.Ng" write, without a format to parse:
    // a screen of the grid formats a few thousand values.
    char buf[64];
    std::to_chars_result r;
    if constexpr (std::is_integral_v<P>) {
        // Integral sample types are printed with no decimals, so 255.0 from a byte sample gives
        // "255".
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    } else {
        // Most shown values take the short way to the same text.
        if (!exact)
            if (const int length = FixedSixDigitText(v, buf)) return std::string(buf, std::size_t(length));
        // 17 significant digits read back any double exactly and 9 any float. The shown form uses
        // 6, like %g.
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general,
                          exact ? (sizeof(P) == 4 ? 9 : 17) : 6);
    }
    // If to_chars fails for lack of room, the text is empty rather than partly written.
    return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

template <class T>
CString SampleText(const T& s, int component, bool exact)
{
    // Complex samples are shown by component: amplitude and phase are computed in double, while
    // real and imaginary keep the formatting of their part type.
    if constexpr (IsComplex<T>) {
        using P = PartType<T>;
        const double r = double(re(s)), i = double(im(s));
        switch (component) {
            case kAmplitude:
                return CString(PartText<double>(Amplitude(r, i), exact));
            case kPhase:
                return CString(PartText<double>(Arg(r, i), exact));
            case kReal:
                return CString(PartText<P>(r, exact));
            case kImaginary:
                return CString(PartText<P>(i, exact));
            default:
                // Any other component (both parts) gives "re;im", a form SplitComplexText reads
                // back when the text is pasted or edited.
                return CString(PartText<P>(r, exact) + ";" + PartText<P>(i, exact));
        }
    } else {
        return CString(PartText<T>(double(s), exact));
    }
}

}  // namespace

// --- ranges and regions -----------------------------------------------------------------------

CCellRange CCellRange::Intersect(const CCellRange& r) const
{
    // Neither input is checked. Disjoint ranges give a minimum above the maximum.
    return CCellRange(std::max(m_nMinRow, r.m_nMinRow), std::max(m_nMinCol, r.m_nMinCol),
                      std::min(m_nMaxRow, r.m_nMaxRow), std::min(m_nMaxCol, r.m_nMaxCol));
}

void CTableRegion::AddRegion(HRGN region)
{
    // A null region is skipped. The region's x is the column and its y is the row.
    if (region) m_region = m_region.Union(::GetRgnSpans(region));
}

void CTableRegion::AddRange(const CCellRange& range)
{
    if (!range.IsValid()) return;
    // Range bounds are inclusive while the rectangle is half-open, hence the +1. Rows 2..4 of
    // column 1 become x 1..2 and y 2..5.
    m_region = m_region.Union(platform::SpanRegion::FromRect(range.GetMinCol(), range.GetMinRow(),
                                                             range.GetMaxCol() + 1, range.GetMaxRow() + 1));
}

// --- construction and counts ------------------------------------------------------------------

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols)
{
    m_cellFixedColDef.SetBackClr(::GetSysColor(COLOR_BTNFACE));
    m_cellFixedRowDef.SetBackClr(::GetSysColor(COLOR_BTNFACE));
    m_cellFixedRowColDef.SetBackClr(::GetSysColor(COLOR_BTNFACE));
    // The counts are set before the fixed counts, because SetFixedRowCount and SetFixedColumnCount
    // refuse values above m_nRows and m_nCols.
    SetRowCount(rows);
    SetColumnCount(cols);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedCols);
}

CGridCtrl::~CGridCtrl()
{
    // The editor is freed before the window goes, so no editor outlives the grid.
    delete m_pEdit;
    if (m_hWnd) DestroyWindow();
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    // Both scroll bars are always added to the requested style; UpdateScrollBars then sets their
    // ranges.
    m_bCreated = CWnd::Create(nullptr, "", style | WS_VSCROLL | WS_HSCROLL, rect, parent, id) != FALSE;
    if (m_bCreated) UpdateScrollBars();
    return m_bCreated ? TRUE : FALSE;
}

BOOL CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0) return FALSE;
    m_nRows = rows;
    // Only normal mode stores cells. Every row is resized to the current column count, and new
    // rows get the default height.
    if (!m_nLayerMode && !m_bVirtualMode) {
        m_cells.resize(size_t(rows));
        for (auto& row : m_cells) row.resize(size_t(m_nCols));
        m_rowHeights.resize(size_t(rows), m_cellDefault.GetHeight());
    }
    // The fixed counts shrink along with the grid, so the data area never starts past its end.
    m_nFixedRows = std::min(m_nFixedRows, rows);
    ClampScroll();
    return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int cols)
{
    if (cols < 0) return FALSE;
    m_nCols = cols;
    if (!m_nLayerMode && !m_bVirtualMode) {
        for (auto& row : m_cells) row.resize(size_t(cols));
        m_colWidths.resize(size_t(cols), m_cellDefault.GetWidth());
    }
    m_nFixedCols = std::min(m_nFixedCols, cols);
    ClampScroll();
    return TRUE;
}

BOOL CGridCtrl::SetFixedRowCount(int rows)
{
    if (rows < 0 || rows > m_nRows) return FALSE;
    m_nFixedRows = rows;
    // In the uniform modes only fixed rows have stored heights, so the vector is sized to the
    // fixed count.
    if (m_nLayerMode || m_bVirtualMode) m_rowHeights.resize(size_t(rows), m_cellDefault.GetHeight());
    ClampScroll();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int cols)
{
    if (cols < 0 || cols > m_nCols) return FALSE;
    m_nFixedCols = cols;
    if (m_nLayerMode || m_bVirtualMode) m_colWidths.resize(size_t(cols), m_cellDefault.GetWidth());
    ClampScroll();
    return TRUE;
}

bool CGridCtrl::IsDataCell(int row, int col) const
{
    return row >= m_nFixedRows && row < m_nRows && col >= m_nFixedCols && col < m_nCols;
}

int CGridCtrl::GetRowHeight(int row) const
{
    if (row < 0 || row >= m_nRows) return -1;
    // In the uniform modes every data row has the shared height, and only fixed rows index
    // m_rowHeights.
    if ((m_nLayerMode || m_bVirtualMode) && row >= m_nFixedRows) return m_nDataRowHeight;
    return m_rowHeights[size_t(row)];
}

int CGridCtrl::GetColumnWidth(int col) const
{
    if (col < 0 || col >= m_nCols) return -1;
    // The same rule as for rows: data columns share m_nDataColWidth.
    if ((m_nLayerMode || m_bVirtualMode) && col >= m_nFixedCols) return m_nDataColWidth;
    return m_colWidths[size_t(col)];
}

BOOL CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_nRows || height < 0) return FALSE;
    // In the uniform modes, setting any data row's height changes every data row.
    if ((m_nLayerMode || m_bVirtualMode) && row >= m_nFixedRows)
        m_nDataRowHeight = height;
    else
        m_rowHeights[size_t(row)] = height;
    return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_nCols || width < 0) return FALSE;
    // In the uniform modes, setting any data column's width changes every data column.
    if ((m_nLayerMode || m_bVirtualMode) && col >= m_nFixedCols)
        m_nDataColWidth = width;
    else
        m_colWidths[size_t(col)] = width;
    return TRUE;
}

std::int64_t CGridCtrl::GetVirtualHeight() const
{
    std::int64_t h = 0;
    if (m_nLayerMode || m_bVirtualMode) {
        for (int r = 0; r < m_nFixedRows; ++r) h += m_rowHeights[size_t(r)];
        // The result is 64-bit because rows times height can pass 2^31: 200 million rows of 20
        // pixels come to 4 000 000 000.
        return h + std::int64_t(m_nRows - m_nFixedRows) * m_nDataRowHeight;
    }
    for (int r = 0; r < m_nRows; ++r) h += m_rowHeights[size_t(r)];
    return h;
}

CSize CGridCtrl::GetCellTextExtent(int row, int col)
{
    const CString text = GetItemText(row, col);
    // Without a window there is no DC, so the size is estimated at 7 pixels per character by 14
    // pixels.
    if (!m_hWnd) return CSize(int(text.GetLength()) * 7, 14);
    CClientDC dc(this);
    return dc.GetTextExtent(text);
}

BOOL CGridCtrl::AutoSizeColumn(int col, UINT, BOOL)
{
    if (col < 0 || col >= m_nCols) return FALSE;
    // The text needs both margins plus 2 pixels, the pixel kept free on the right and the grid
    // rule.
    const int margin = 2 * GetDefCellMargin() + 2;
    int width = 0;
    if ((m_nLayerMode || m_bVirtualMode) && col < m_nFixedCols) {
        // The row header's widest number is the last row's.
        width = GetCellTextExtent(m_nRows - 1, col).cx;
    } else if (m_nLayerMode || m_bVirtualMode) {
        // Uniform data columns: as wide as the visible texts need.
        const int rows = std::min(m_nRows - m_nFixedRows, 64);
        for (int r = 0; r < rows; ++r)
            width = std::max(width, GetCellTextExtent(m_nTopRow + m_nFixedRows + r, col).cx);
    } else {
        for (int r = 0; r < m_nRows; ++r) {
            int w = GetCellTextExtent(r, col).cx;
            // A cell with an image needs 18 more pixels: the 16-pixel image and a gap, as in
            // OnPaintGrid.
            if (m_pImageList && GetItemImage(r, col) >= 0) w += 18;
            width = std::max(width, w);
        }
    }
    // A column is never sized below 8 pixels.
    return SetColumnWidth(col, std::max(width + margin, 8));
}

void CGridCtrl::AutoSizeColumns()
{
    // In the uniform modes all data columns share one width, so sizing the fixed columns and the
    // first data column sizes every column.
    const int cols = (m_nLayerMode || m_bVirtualMode) ? std::min(m_nCols, m_nFixedCols + 1) : m_nCols;
    for (int c = 0; c < cols; ++c) AutoSizeColumn(c);
}

void CGridCtrl::ExpandColumnsToFit(BOOL expandFixed)
{
    // Only normal grids are stretched, and only when the columns fall short of the client width.
    if (!m_hWnd || m_nCols == 0 || m_nLayerMode || m_bVirtualMode) return;
    CRect client;
    GetClientRect(&client);
    int total = 0;
    for (int c = 0; c < m_nCols; ++c) total += GetColumnWidth(c);
    const int first = expandFixed ? 0 : m_nFixedCols;
    const int n = m_nCols - first;
    if (n <= 0 || total >= client.Width()) return;
    const int extra = client.Width() - total;
    for (int c = first; c < m_nCols; ++c)
        SetColumnWidth(c, GetColumnWidth(c) + extra / n + (c - first < extra % n ? 1 : 0));
    Invalidate();
}

// --- cells -------------------------------------------------------------------------------------

CGridCellBase* CGridCtrl::GetCell(int row, int col) const
{
    // The uniform modes have no cell objects, so this returns null. Every per-cell setter below
    // then returns FALSE.
    if (m_nLayerMode || m_bVirtualMode || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return nullptr;
    return const_cast<CGridCell*>(&m_cells[size_t(row)][size_t(col)]);
}

BOOL CGridCtrl::SetCell(int row, int col, CGridCellBase* cell)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || !cell) return FALSE;
    if (m_nLayerMode) {
        if (!IsDataCell(row, col)) return FALSE;
        // With both parts of a complex layer shown, the text is read as a complex value. Otherwise
        // it is one number for the current component.
        if (m_nComponent == kBothParts && isComplexType(m_nType)) {
            double re = 0, im = 0;
            SplitComplexText(cell->GetText(), &re, &im);
            return SetVirtualCellComplexValue(row, col, re, im);
        }
        return SetVirtualCellValue(row, col, TextNumber(cell->GetText()));
    }
    if (m_bVirtualMode) return FALSE;
    CGridCell& into = m_cells[size_t(row)][size_t(col)];
    // A full CGridCell is copied whole; any other cell type gives only its state and text.
    if (auto* full = dynamic_cast<CGridCell*>(cell))
        into = *full;
    else {
        into.SetState(cell->GetState());
        into.SetText(cell->GetText());
    }
    // After the copy the cell is bound to this grid, whichever grid the source cell belonged to.
    into.SetGrid(this);
    return TRUE;
}

BOOL CGridCtrl::SetItemText(int row, int col, const CString& text)
{
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return FALSE;
    static_cast<CGridCell*>(cell)->SetText(text);
    return TRUE;
}

CString CGridCtrl::GetItemText(int row, int col) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return CString();
    if (m_nLayerMode) {
        // The corner cell is blank. Column headers show x and row headers show y, both counted
        // from 0.
        if (row < m_nFixedRows && col < m_nFixedCols) return CString();
        char buf[32];
        if (row < m_nFixedRows) {
            std::snprintf(buf, sizeof buf, "%d", col - m_nFixedCols);
            return buf;
        }
        if (col < m_nFixedCols) {
            std::snprintf(buf, sizeof buf, "%d", row - m_nFixedRows);
            return buf;
        }
        return LayerText(row, col, false);
    }
    if (m_bVirtualMode) {
        CString text;
        // The parent fills the text through GVN_GETDISPINFO. If no parent answers, the text stays
        // empty.
        const_cast<CGridCtrl*>(this)->Notify(GVN_GETDISPINFO, row, col, &text);
        return text;
    }
    return m_cells[size_t(row)][size_t(col)].GetText();
}

BOOL CGridCtrl::SetItemImage(int row, int col, int image)
{
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return FALSE;
    static_cast<CGridCell*>(cell)->SetImage(image);
    return TRUE;
}

int CGridCtrl::GetItemImage(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetImage() : -1;
}

BOOL CGridCtrl::SetItemBkColour(int row, int col, COLORREF c)
{
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return FALSE;
    static_cast<CGridCell*>(cell)->SetBackClr(c);
    return TRUE;
}

BOOL CGridCtrl::SetItemFgColour(int row, int col, COLORREF c)
{
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return FALSE;
    static_cast<CGridCell*>(cell)->SetTextClr(c);
    return TRUE;
}

BOOL CGridCtrl::SetItemState(int row, int col, UINT state)
{
    CGridCellBase* cell = GetCell(row, col);
    if (!cell) return FALSE;
    cell->SetState(state);
    return TRUE;
}

UINT CGridCtrl::GetItemState(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? UINT(cell->GetState()) : 0u;
}

void CGridCtrl::AddStateStyle(int row, int col, DWORD flags)
{
    if (CGridCellBase* cell = GetCell(row, col)) cell->AddStateStyle(flags);
}

void CGridCtrl::RemoveStateStyle(int row, int col, DWORD flags)
{
    if (CGridCellBase* cell = GetCell(row, col)) cell->RemoveStateStyle(flags);
}

BOOL CGridCtrl::DeleteAllItems()
{
    // An open edit is dropped, not written, because its cell is about to disappear.
    EndEditing(FALSE);
    m_cells.clear();
    m_rowHeights.clear();
    m_colWidths.clear();
    m_nRows = m_nCols = m_nFixedRows = m_nFixedCols = 0;
    m_selection = CTableRegion();
    m_idCurrentCell = CCellID();
    m_nTopRow = m_nLeftCol = 0;
    Refresh();
    return TRUE;
}

// --- defaults ----------------------------------------------------------------------------------

CGridDefaultCell* CGridCtrl::GetDefaultCell(BOOL fixedRow, BOOL fixedCol)
{
    if (fixedRow && fixedCol) return &m_cellFixedRowColDef;
    if (fixedRow) return &m_cellFixedRowDef;
    if (fixedCol) return &m_cellFixedColDef;
    return &m_cellDefault;
}

void CGridCtrl::SetFixedTextColor(COLORREF c)
{
    m_cellFixedRowDef.SetTextClr(c);
    m_cellFixedColDef.SetTextClr(c);
    m_cellFixedRowColDef.SetTextClr(c);
}

void CGridCtrl::SetFixedBkColor(COLORREF c)
{
    m_cellFixedRowDef.SetBackClr(c);
    m_cellFixedColDef.SetBackClr(c);
    m_cellFixedRowColDef.SetBackClr(c);
}

void CGridCtrl::SetDefCellMargin(int margin)
{
    for (CGridDefaultCell* cell :
         {&m_cellDefault, &m_cellFixedRowDef, &m_cellFixedColDef, &m_cellFixedRowColDef})
        cell->SetMargin(UINT(margin));
}

void CGridCtrl::SetDefCellHeight(int height)
{
    for (CGridDefaultCell* cell :
         {&m_cellDefault, &m_cellFixedRowDef, &m_cellFixedColDef, &m_cellFixedRowColDef})
        cell->SetHeight(height);
}

void CGridCtrl::SetDefCellWidth(int width)
{
    for (CGridDefaultCell* cell :
         {&m_cellDefault, &m_cellFixedRowDef, &m_cellFixedColDef, &m_cellFixedRowColDef})
        cell->SetWidth(width);
}

void CGridCtrl::EnableSelection(BOOL on)
{
    m_selection = CTableRegion();
    m_bEnableSelection = on;
    m_selection = CTableRegion();
}

int CGridCtrl::SetMouseMode(int mode)
{
    const int old = m_nMouseMode;
    m_nMouseMode = mode;
    return old;
}

// --- virtual and layer modes -------------------------------------------------------------------

void CGridCtrl::SetVirtualMode(BOOL on)
{
    m_bVirtualMode = on;
    if (on) {
        // Stored cells are dropped, and sizes are kept only for the fixed rows and columns.
        m_cells.clear();
        m_rowHeights.resize(size_t(m_nFixedRows), m_cellDefault.GetHeight());
        m_colWidths.resize(size_t(m_nFixedCols), m_cellDefault.GetWidth());
    }
}

void CGridCtrl::SetLayerMode(int on)
{
    // Switching layer mode on only sets the flag; InitLayerMode sets up the rows. Switching it off
    // empties the whole grid.
    if (on == m_nLayerMode) return;
    EndEditing(FALSE);
    m_nLayerMode = on;
    if (!on) {
        m_pRows = nullptr;
        m_pWriter = nullptr;
        m_nRows = m_nCols = m_nFixedRows = m_nFixedCols = 0;
        m_cells.clear();
        m_rowHeights.clear();
        m_colWidths.clear();
        m_selection = CTableRegion();
        m_idCurrentCell = CCellID();
        m_nTopRow = m_nLeftCol = 0;
        Refresh();
    }
}

void CGridCtrl::InitLayerMode(void** rows, int type, int component, int width, int height, CRDPLayer* writer)
{
    EndEditing(FALSE);
    // Bad input still enters layer mode, with no rows and a 0 x 0 layer. That leaves only the
    // blank corner cell.
    if (!rows || !isValidType(type) || width <= 0 || height <= 0) {
        m_pRows = nullptr;
        width = height = 0;
    }
    m_nLayerMode = 1;
    m_cells.clear();
    m_pRows = rows;
    m_nType = type;
    m_nComponent = component;
    m_nLayerWidth = width;
    m_nLayerHeight = height;
    m_pWriter = writer;
    m_pLayerSources[0] = m_pLayerSources[1] = nullptr;
    m_layerCuts[0] = m_layerCuts[1] = CutSamples(nullptr);
    // Past 2^31 - 2 pixels a side the grid shows the first ones; layers that wide do not exist.
    m_nRows = 1 + std::min(height, 0x7FFFFFFE - 1);
    m_nCols = 1 + std::min(width, 0x7FFFFFFE - 1);
    // One header row and one header column precede the samples, so sample (x, y) is cell (y + 1, x
    // + 1).
    m_nFixedRows = m_nFixedCols = 1;
    m_rowHeights.assign(1, m_cellDefault.GetHeight());
    m_colWidths.assign(1, m_cellDefault.GetWidth());
    m_nDataRowHeight = m_cellDefault.GetHeight();
    m_nDataColWidth = m_cellDefault.GetWidth();
    const CCellID focus = m_idCurrentCell;
    // The focus is kept when it is still a data cell; otherwise it moves to the first sample.
    m_idCurrentCell = IsDataCell(focus.row, focus.col) ? focus : CCellID(1, 1);
    // The selection is clipped to the data cells of the new size.
    m_selection.SetRegion(m_selection.Region().ClipToRect(RECT{1, 1, m_nCols, m_nRows}));
    ClampScroll();
    UpdateScrollBars();
}

void CGridCtrl::SetLayerSources(const CRDPLayer* shown, const CRDPLayer* file)
{
    // Slot 0 holds the shown layer and slot 1 its file. A sample is marked cut when either source
    // has lost it.
    m_pLayerSources[0] = shown;
    m_pLayerSources[1] = file;
    // Sources bound anew are looked at anew.
    m_layerCuts[0] = CutSamples(shown);
    m_layerCuts[1] = CutSamples(file);
}

bool CGridCtrl::CheckLayerSources() const
{
    // A damaged layer's file is mapped again only once it changed, not for every paint.
    bool anew = false;
    // The |= evaluates both slots, so each source's cut record is refreshed even when the first
    // one already changed.
    for (int i = 0; i < 2; ++i) anew |= m_layerCuts[i].Refresh(m_pLayerSources[i]);
    return anew;
}

bool CGridCtrl::LayerSampleCut(int x, int y) const
{
    for (const CutSamples& cut : m_layerCuts)
        if (cut.Lost(x, y)) return true;
    return false;
}

void CGridCtrl::SetLayerDataComplexComponent(int component)
{
    m_nComponent = component;
}

void CGridCtrl::SetLayerPalette(const BYTE* rgb768, int colour, double low, double high)
{
    // The palette is 256 RGB triples. A null palette keeps the old one but turns colouring off,
    // because colour mode needs both a palette and a nonzero flag.
    if (rgb768) std::copy(rgb768, rgb768 + 768, m_palette);
    m_nColorMode = rgb768 && colour ? 1 : 0;
    m_dPaletteLow = low;
    m_dPaletteHigh = high;
}

CString CGridCtrl::LayerText(int row, int col, bool exact) const
{
    if (!m_pRows || !IsDataCell(row, col)) return CString();
    const int x = col - m_nFixedCols, y = row - m_nFixedRows;
    // What was read past a cut are zeros the file does not hold.
    if (LayerSampleCut(x, y)) return kLayerDamagedText;
    // The row table is cast to the sample type of m_nType. exact is set for editing and copying,
    // so the text reads back the same value.
    return visitSampleType(m_nType, [&]<class T>(Tag<T>) {
        return SampleText(static_cast<const T*>(m_pRows[y])[x], m_nComponent, exact);
    });
}

COLORREF CGridCtrl::LayerCellColour(int row, int col) const
{
    const int x = col - m_nFixedCols, y = row - m_nFixedRows;
    const double v = visitSampleType(m_nType, [&]<class T>(Tag<T>) {
        // Both parts colour by the amplitude, as the display does.
        return SampleComponent(static_cast<const T*>(m_pRows[y])[x], m_nComponent);
    });
    const double span = m_dPaletteHigh - m_dPaletteLow;
    // A flat or reversed range gives level 0, and so does NaN (caught by level != level). With low
    // 0, high 100 and v 40, the level is 102 and palette entry 102 is used.
    double level = span > 0 ? (v - m_dPaletteLow) / span * 255.0 : 0.0;
    level = level == level ? std::clamp(level, 0.0, 255.0) : 0.0;
    const BYTE* rgb = m_palette + 3 * int(level + 0.5);
    return RGB(rgb[0], rgb[1], rgb[2]);
}

BOOL CGridCtrl::SetVirtualCellValue(int row, int col, double value)
{
    if (!m_pWriter || !IsDataCell(row, col)) return FALSE;
    // With both parts shown, a single number is written to the real part. A non-complex layer
    // always takes the real component.
    const int component =
        isComplexType(m_nType) ? (m_nComponent == kBothParts ? kReal : m_nComponent) : kReal;
    return m_pWriter->SetValue(col - m_nFixedCols, row - m_nFixedRows, value, component);
}

BOOL CGridCtrl::SetVirtualCellComplexValue(int row, int col, double re, double im)
{
    if (!m_pWriter || !IsDataCell(row, col)) return FALSE;
    const int x = col - m_nFixedCols, y = row - m_nFixedRows;
    // The real part is written first. If that write fails, the imaginary part is not written.
    return m_pWriter->SetValue(x, y, re, kReal) && m_pWriter->SetValue(x, y, im, kImaginary);
}

// --- geometry, focus and scrolling -------------------------------------------------------------

int CGridCtrl::VisibleDataRows() const
{
    // Without a window the page is one row, so clamping and paging still move at least one row.
    if (!m_hWnd) return 1;
    CRect client;
    GetClientRect(&client);
    int h = client.Height();
    for (int r = 0; r < m_nFixedRows; ++r) h -= GetRowHeight(r);
    // A partly shown last row is not counted here, and the result is at least 1.
    if (m_nLayerMode || m_bVirtualMode) return std::max(1, h / std::max(1, m_nDataRowHeight));
    int n = 0;
    // In normal mode, whole rows are counted from the top row until the height runs out.
    for (int r = m_nFixedRows + m_nTopRow; r < m_nRows && h >= GetRowHeight(r); ++r, ++n)
        h -= GetRowHeight(r);
    return std::max(1, n);
}

int CGridCtrl::VisibleDataCols() const
{
    if (!m_hWnd) return 1;
    CRect client;
    GetClientRect(&client);
    int w = client.Width();
    for (int c = 0; c < m_nFixedCols; ++c) w -= GetColumnWidth(c);
    if (m_nLayerMode || m_bVirtualMode) return std::max(1, w / std::max(1, m_nDataColWidth));
    int n = 0;
    for (int c = m_nFixedCols + m_nLeftCol; c < m_nCols && w >= GetColumnWidth(c); ++c, ++n)
        w -= GetColumnWidth(c);
    return std::max(1, n);
}

void CGridCtrl::ClampScroll()
{
    const int dataRows = std::max(0, m_nRows - m_nFixedRows), dataCols = std::max(0, m_nCols - m_nFixedCols);
    // The top row is clamped so that the last page fills the view: 100 data rows with 20 visible
    // allow tops 0..80.
    m_nTopRow = std::clamp(m_nTopRow, 0, std::max(0, dataRows - VisibleDataRows()));
    m_nLeftCol = std::clamp(m_nLeftCol, 0, std::max(0, dataCols - VisibleDataCols()));
}

void CGridCtrl::UpdateScrollBars()
{
    if (!m_hWnd) return;
    ClampScroll();
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    // The range is one position per data row (0..n-1), with the page set to the rows that fit.
    si.nMax = std::max(0, m_nRows - m_nFixedRows - 1);
    si.nPage = UINT(VisibleDataRows());
    si.nPos = m_nTopRow;
    SetScrollInfo(SB_VERT, &si, TRUE);
    si.nMax = std::max(0, m_nCols - m_nFixedCols - 1);
    si.nPage = UINT(VisibleDataCols());
    si.nPos = m_nLeftCol;
    SetScrollInfo(SB_HORZ, &si, TRUE);
    // Bit 2 marks a needed vertical bar and bit 1 a needed horizontal bar.
    m_nBarState = (m_nRows - m_nFixedRows > VisibleDataRows() ? 2 : 0) |
                  (m_nCols - m_nFixedCols > VisibleDataCols() ? 1 : 0);
}

BOOL CGridCtrl::GetCellRect(int row, int col, RECT* rect) const
{
    if (!rect || row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return FALSE;
    // Fixed rows add their own sizes. Data rows are measured from the first shown one, so rows
    // above it get negative offsets.
    auto edge = [&](int index, int fixed, int first, bool rows) -> std::int64_t {
        std::int64_t at = 0;
        const int fixedEnd = std::min(index, fixed);
        for (int i = 0; i < fixedEnd; ++i) at += rows ? GetRowHeight(i) : GetColumnWidth(i);
        if (index < fixed) return at;
        if (m_nLayerMode || m_bVirtualMode)
            return at + std::int64_t(index - fixed - first) * (rows ? m_nDataRowHeight : m_nDataColWidth);
        if (index >= fixed + first)
            for (int i = fixed + first; i < index; ++i) at += rows ? GetRowHeight(i) : GetColumnWidth(i);
        else
            for (int i = index; i < fixed + first; ++i) at -= rows ? GetRowHeight(i) : GetColumnWidth(i);
        return at;
    };
    const std::int64_t top = edge(row, m_nFixedRows, m_nTopRow, true);
    const std::int64_t left = edge(col, m_nFixedCols, m_nLeftCol, false);
    // Values are clamped to about ±2^30, so far-off rows of a huge layer still fit an int
    // rectangle.
    auto clampInt = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); };
    rect->top = clampInt(top);
    rect->left = clampInt(left);
    rect->bottom = clampInt(top + GetRowHeight(row));
    rect->right = clampInt(left + GetColumnWidth(col));
    return TRUE;
}

CCellID CGridCtrl::GetCellFromPt(CPoint p) const
{
    auto find = [&](int pos, int count, int fixed, int first, bool rows) -> int {
        int at = 0;
        for (int i = 0; i < fixed && i < count; ++i) {
            const int size = rows ? GetRowHeight(i) : GetColumnWidth(i);
            // A position inside a fixed row gives that row; a negative position gives -1.
            if (pos < at + size) return pos >= at ? i : -1;
            at += size;
        }
        if (pos < at) return -1;
        if (m_nLayerMode || m_bVirtualMode) {
            const int size = std::max(1, rows ? m_nDataRowHeight : m_nDataColWidth);
            // With one fixed row of 20, a height of 18 and top row 5, y = 56 gives 1 + 5 + (56 -
            // 20) / 18 = 8.
            const std::int64_t i = std::int64_t(fixed) + first + (pos - at) / size;
            return i < count ? int(i) : -1;
        }
        for (int i = fixed + first; i < count; ++i) {
            const int size = rows ? GetRowHeight(i) : GetColumnWidth(i);
            if (pos < at + size) return i;
            at += size;
        }
        return -1;
    };
    const int row = find(p.y, m_nRows, m_nFixedRows, m_nTopRow, true);
    const int col = find(p.x, m_nCols, m_nFixedCols, m_nLeftCol, false);
    return row < 0 || col < 0 ? CCellID() : CCellID(row, col);
}

void CGridCtrl::SetFocusCell(CCellID cell)
{
    // Only the old and the new focus cells are redrawn.
    if (cell == m_idCurrentCell) return;
    const CCellID old = m_idCurrentCell;
    m_idCurrentCell = cell;
    if (old.IsValid()) RedrawCell(old.row, old.col);
    if (cell.IsValid()) RedrawCell(cell.row, cell.col);
}

void CGridCtrl::EnsureVisible(int row, int col)
{
    if (!IsDataCell(row, col)) return;
    const int oldTop = m_nTopRow, oldLeft = m_nLeftCol;
    const int r = row - m_nFixedRows, c = col - m_nFixedCols;
    const int rows = VisibleDataRows(), cols = VisibleDataCols();
    // The view scrolls as little as possible. With 10 visible rows and top 0, data row 15 makes
    // the top 6.
    if (r < m_nTopRow) m_nTopRow = r;
    if (r >= m_nTopRow + rows) m_nTopRow = r - rows + 1;
    if (c < m_nLeftCol) m_nLeftCol = c;
    if (c >= m_nLeftCol + cols) m_nLeftCol = c - cols + 1;
    UpdateScrollBars();
    // A real move is shown by scrolling pixels; an unchanged view is only repainted.
    if (m_nTopRow != oldTop || m_nLeftCol != oldLeft)
        ShowMoved(oldTop, oldLeft);
    else
        Invalidate(FALSE);
}

void CGridCtrl::ShowMoved(int oldTop, int oldLeft)
{
    const int rows = m_nTopRow - oldTop, cols = m_nLeftCol - oldLeft;
    if (!m_hWnd || (rows == 0 && cols == 0)) return;
    // Parts waiting to be painted would be shifted stale: then all is painted. So would the
    // cells of a layer whose file was cut (or made whole) since they were painted.
    RECT pending{};
    // Pixels can be reused only for a pure vertical or horizontal move of a uniform grid with
    // nothing waiting to be painted.
    if (!(m_nLayerMode || m_bVirtualMode) || (rows != 0 && cols != 0) || GetUpdateRect(&pending) ||
        (m_nLayerMode && CheckLayerSources())) {
        Invalidate(FALSE);
        return;
    }
    CClientDC dc(this);
    const int width = m_nDataColWidth;
    // The new rows may widen the columns. The old pixels then have the wrong width, and everything
    // is repainted.
    FitLayerColumns(dc);  // the width the paint will give the columns
    // The texts just measured are dropped. The paint of the uncovered strip formats again the
    // texts it needs.
    m_shown = ShownTexts();
    if (m_nDataColWidth != width) {
        Invalidate(FALSE);
        return;
    }
    CRect client;
    GetClientRect(&client);
    int fixedHeight = 0, fixedWidth = 0;
    for (int r = 0; r < m_nFixedRows; ++r) fixedHeight += GetRowHeight(r);
    for (int c = 0; c < m_nFixedCols; ++c) fixedWidth += GetColumnWidth(c);
    // Vertical moves carry the row headers along, horizontal ones the column headers.
    const CRect area = rows != 0 ? CRect(0, fixedHeight, client.right, client.bottom)
                                 : CRect(fixedWidth, 0, client.right, client.bottom);
    // The contents move against the scroll: going down 3 rows of 18 gives -54, moving the pixels
    // up 54.
    const std::int64_t shift =
        -std::int64_t(rows != 0 ? rows : cols) * (rows != 0 ? m_nDataRowHeight : width);
    const int extent = rows != 0 ? area.Height() : area.Width();
    // A move of a whole view or more leaves no pixels to reuse.
    if (area.IsRectEmpty() || std::abs(shift) >= extent) {
        Invalidate(FALSE);
        return;
    }
    const int d = int(shift);
    dc.ScrollDC(rows != 0 ? 0 : d, rows != 0 ? d : 0, &area, &area, nullptr, nullptr);
    CRect strip = area;
    // Only the strip the scroll uncovers is invalidated. A shift of -54 in an area ending at 500
    // leaves rows 446..500 to paint.
    if (rows != 0)
        (d < 0 ? strip.top : strip.bottom) = d < 0 ? area.bottom + d : area.top + d;
    else
        (d < 0 ? strip.left : strip.right) = d < 0 ? area.right + d : area.left + d;
    InvalidateRect(&strip, FALSE);
}

void CGridCtrl::EnsureVisibleInCenter(int row, int col)
{
    if (!IsDataCell(row, col)) return;
    // The result may be negative or past the end; UpdateScrollBars clamps it.
    m_nTopRow = row - m_nFixedRows - VisibleDataRows() / 2;
    m_nLeftCol = col - m_nFixedCols - VisibleDataCols() / 2;
    UpdateScrollBars();
    Invalidate(FALSE);
}

BOOL CGridCtrl::RedrawCell(int row, int col)
{
    if (!m_hWnd) return FALSE;
    RECT r;
    if (!GetCellRect(row, col, &r)) return FALSE;
    InvalidateRect(&r, FALSE);
    return TRUE;
}

void CGridCtrl::Refresh()
{
    if (!m_hWnd) return;
    UpdateScrollBars();
    Invalidate(FALSE);
}

// --- selection ---------------------------------------------------------------------------------

void CGridCtrl::SetSelectedRgn(const CTableRegion& cells)
{
    // Only data cells can be selected; headers and cells outside the grid are clipped away.
    m_selection.SetRegion(cells.Region().ClipToRect(RECT{m_nFixedCols, m_nFixedRows, m_nCols, m_nRows}));
    Invalidate(FALSE);
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol)
{
    CTableRegion region;
    region.AddRange(CCellRange(minRow, minCol, maxRow, maxCol));
    SetSelectedRgn(region);
}

HRGN CGridCtrl::GetSelectedRgn() const
{
    platform::SpanRegion region = m_selection.Region();
    // In layer mode the region is handed out in sample coordinates, with x and y counted from 0.
    if (m_nLayerMode) region.Offset(-m_nFixedCols, -m_nFixedRows);
    return ::CreateRgnFromSpans(std::move(region));
}

void CGridCtrl::SelectTo(CCellID cell, bool extend)
{
    if (!IsDataCell(cell.row, cell.col)) return;
    // A plain move resets the anchor, so a later shift-move extends from here.
    if (!extend || !m_idAnchor.IsValid()) m_idAnchor = cell;
    if (m_bEnableSelection)
        SetSelectedRange(std::min(m_idAnchor.row, cell.row), std::min(m_idAnchor.col, cell.col),
                         std::max(m_idAnchor.row, cell.row), std::max(m_idAnchor.col, cell.col));
    // The focus is set first so that EnsureVisible's repaint and the parent's GVN_SELCHANGED both
    // see the new cell.
    SetFocusCell(cell);
    EnsureVisible(cell.row, cell.col);
    Notify(GVN_SELCHANGED, cell.row, cell.col);
}

// --- editing and the clipboard -----------------------------------------------------------------

namespace {

/// The in-place editor: Enter keeps the text, Escape drops it.
class CGridEdit : public CEdit {
public:
    explicit CGridEdit(CGridCtrl* grid) : m_pGrid(grid) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Enter keeps the edit and Escape drops it. Both close the editor, and the key does not
        // reach the edit box.
        if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            m_pGrid->EndEditing(wParam == VK_RETURN);
            return 0;
        }
        return CEdit::WindowProc(message, wParam, lParam);
    }
    CGridCtrl* m_pGrid;
};

}  // namespace

BOOL CGridCtrl::EditCell(int row, int col)
{
    if (!m_hWnd || !m_bEditable || !IsDataCell(row, col)) return FALSE;
    if (m_nLayerMode && !m_pRows) return FALSE;
    // Read-only cells exist only in normal mode, since the uniform modes have no cell objects.
    if (const CGridCellBase* cell = GetCell(row, col); cell && cell->IsReadOnly()) return FALSE;
    BOOL allowed = TRUE;
    // The parent can refuse the edit by clearing allowed in its GVN_QUERYEDIT handler.
    Notify(GVN_QUERYEDIT, row, col, &allowed);
    if (!allowed) return FALSE;
    EndEditing(FALSE);
    EnsureVisible(row, col);
    RECT r;
    GetCellRect(row, col, &r);
    // The editor belongs to m_pEdit from here on, and is freed by EndEditing or the destructor.
    auto* edit = new CGridEdit(this);
    if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this, kEditId)) {
        delete edit;
        return FALSE;
    }
    m_pEdit = edit;
    m_idEditCell = CCellID(row, col);
    if (m_nLayerMode) CheckLayerSources();
    // A layer cell shows its exact text, so keeping it unchanged writes back the same value.
    edit->SetWindowText(m_nLayerMode ? LayerText(row, col, true) : GetItemText(row, col));
    edit->SetSel(0, -1);
    edit->SetFocus();
    return TRUE;
}

void CGridCtrl::EndEditing(BOOL keep)
{
    if (!m_pEdit) return;
    CEdit* edit = m_pEdit;
    // m_pEdit is cleared before the window is destroyed, so an EndEditing reached during the
    // teardown returns at once.
    m_pEdit = nullptr;
    CString text;
    edit->GetWindowText(text);
    const CCellID cell = m_idEditCell;
    edit->DestroyWindow();
    delete edit;
    if (!keep) return;
    CGridCell value;
    value.SetText(text);
    if (m_nLayerMode) {
        // A failed layer write, for example with no writer, skips the redraw and the notification.
        if (!SetCell(cell.row, cell.col, &value)) return;
    } else {
        SetItemText(cell.row, cell.col, text);
        // Normal cells are marked as modified; layer samples are written through instead.
        AddStateStyle(cell.row, cell.col, GVIS_MODIFIED);
    }
    RedrawCell(cell.row, cell.col);
    Notify(GVN_ENDLABELEDIT, cell.row, cell.col);
}

CString CGridCtrl::CopyText(const CCellRange& range) const
{
    std::string out;
    if (m_nLayerMode) CheckLayerSources();
    for (int r = range.GetMinRow(); r <= range.GetMaxRow(); ++r) {
        for (int c = range.GetMinCol(); c <= range.GetMaxCol(); ++c) {
            if (c > range.GetMinCol()) out += '\t';
            // With a selection, unselected cells inside its bounding box give empty fields, so the
            // tab layout keeps the shape of the box.
            if (m_selection.IsEmpty() || m_selection.Contains(r, c))
                out += (m_nLayerMode ? LayerText(r, c, true) : GetItemText(r, c)).c_str();
        }
        out += "\r\n";
    }
    return out.c_str();
}

BOOL CGridCtrl::OnEditCopy()
{
    const RECT box = m_selection.Region().Bounds();
    if (m_selection.IsEmpty()) return FALSE;
    // The region's bounds are half-open in (column, row) order and are turned into an inclusive
    // row and column range.
    const CCellRange range(box.top, box.left, box.bottom - 1, box.right - 1);
    if (range.Count() > kMaxCopyCells) {
        // Tens of millions of numbers as text would take gigabytes: refused rather than tried.
        MessageBox("The selection is too large to copy as text.", "Copy", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The clipboard is opened only after the size check, so a refused copy leaves its old contents
    // untouched.
    if (!::OpenClipboard(m_hWnd)) return FALSE;
    ::EmptyClipboard();
    const bool done = platform::SetClipboardText(CopyText(range));
    ::CloseClipboard();
    return done ? TRUE : FALSE;
}

std::int64_t CGridCtrl::PasteText(const CString& text, CCellID origin)
{
    if (!IsDataCell(origin.row, origin.col)) return 0;
    std::int64_t written = 0;
    const std::string all = text.c_str();
    size_t start = 0;
    // Lines split on '\n' and fields on tabs. Rows and columns past the grid's end are dropped.
    for (int r = origin.row; start < all.size() && r < m_nRows; ++r) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        // A trailing '\r' is removed, so Windows line ends paste like plain ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // After a final newline, start equals the size and the loop ends, so no extra empty row is
        // written.
        start = end + 1;
        size_t at = 0;
        for (int c = origin.col; c < m_nCols; ++c) {
            const size_t tab = line.find('\t', at);
            CGridCell cell;
            cell.SetText(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at).c_str());
            if (m_nLayerMode ? SetCell(r, c, &cell) != FALSE : SetItemText(r, c, cell.GetText()) != FALSE)
                ++written;
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
    }
    Invalidate(FALSE);
    return written;
}

BOOL CGridCtrl::OnEditPaste()
{
    CCellID origin = m_idCurrentCell;
    if (!m_selection.IsEmpty()) {
        const RECT box = m_selection.Region().Bounds();
        // A paste starts at the top-left of the selection's bounds, or at the focus cell when
        // nothing is selected.
        origin = CCellID(box.top, box.left);
    }
    return PasteText(platform::ClipboardText(), origin) > 0 ? TRUE : FALSE;
}

// --- messages ----------------------------------------------------------------------------------

LRESULT CGridCtrl::Notify(int code, int row, int col, void* data)
{
    if (!m_hWnd || !GetParent()) return 0;
    NM_GRIDVIEW record{};
    record.iRow = row;
    record.iColumn = col;
    record.data = data;
    // Row, column and data pointer travel in the NM_GRIDVIEW record. The parent's result is
    // returned, and is 0 without a parent.
    return platform::NotifyParent(this, record.hdr, UINT(code));
}

void CGridCtrl::OnScroll(int bar, int code)
{
    const int oldTop = m_nTopRow, oldLeft = m_nLeftCol;
    // pos refers to the position of the bar being scrolled, so the cases below move it directly.
    int& pos = bar == SB_VERT ? m_nTopRow : m_nLeftCol;
    const int page = bar == SB_VERT ? VisibleDataRows() : VisibleDataCols();
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, &si);
    switch (code) {
        case SB_LINEUP:
            --pos;
            break;
        case SB_LINEDOWN:
            ++pos;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            pos = si.nTrackPos;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            // The bottom is asked for as a very large position, which UpdateScrollBars clamps to
            // the last page.
            pos = 1 << 30;
            break;
        default:
            return;
    }
    UpdateScrollBars();
    // The move is shown after clamping, so a move past either end that changes nothing repaints
    // nothing.
    ShowMoved(oldTop, oldLeft);
}

void CGridCtrl::OnKey(UINT key)
{
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    // Ctrl+C and Ctrl+Insert both copy.
    if (control && (key == 'C' || key == VK_INSERT)) {
        OnEditCopy();
        return;
    }
    if (key == kKeyF2) {
        EditCell(m_idCurrentCell.row, m_idCurrentCell.col);
        return;
    }
    CCellID next = m_idCurrentCell;
    // Without a focus cell, moves start from the first data cell.
    if (!next.IsValid()) next = CCellID(m_nFixedRows, m_nFixedCols);
    switch (key) {
        case VK_UP:
            --next.row;
            break;
        case VK_DOWN:
            ++next.row;
            break;
        case VK_LEFT:
            --next.col;
            break;
        case VK_RIGHT:
            ++next.col;
            break;
        case VK_PRIOR:
            next.row -= VisibleDataRows();
            // Page keys also scroll the view by a page. SelectTo's EnsureVisible then clamps it.
            m_nTopRow -= VisibleDataRows();
            break;
        case VK_NEXT:
            next.row += VisibleDataRows();
            m_nTopRow += VisibleDataRows();
            break;
        case VK_HOME:
            next.col = m_nFixedCols;
            if (control) next.row = m_nFixedRows;
            break;
        case VK_END:
            next.col = m_nCols - 1;
            if (control) next.row = m_nRows - 1;
            break;
        default:
            return;
    }
    // The new cell is clamped to the data cells. The max calls keep the clamp bounds ordered in a
    // grid with no data rows or columns.
    next.row = std::clamp(next.row, m_nFixedRows, std::max(m_nFixedRows, m_nRows - 1));
    next.col = std::clamp(next.col, m_nFixedCols, std::max(m_nFixedCols, m_nCols - 1));
    SelectTo(next, shift);
}

void CGridCtrl::FitLayerColumns(CDC& dc)
{
    // Only layer mode with rows measures its texts; all other grids keep their set widths.
    if (!m_nLayerMode || !m_pRows) return;
    // The widest text of the cells on screen (one column more, as a wider column shows fewer).
    const int firstRow = m_nFixedRows + m_nTopRow, firstCol = m_nFixedCols + m_nLeftCol;
    // One row and one column beyond the page are formatted too, so a partly shown row and column
    // get texts.
    const int lastRow = std::min(m_nRows, firstRow + VisibleDataRows() + 1);
    const int lastCol = std::min(m_nCols, firstCol + VisibleDataCols() + 1);
    m_shown.firstRow = firstRow;
    m_shown.firstCol = firstCol;
    m_shown.rows = std::max(0, lastRow - firstRow);
    m_shown.cols = std::max(0, lastCol - firstCol);
    m_shown.texts.clear();
    m_shown.texts.reserve(std::size_t(m_shown.rows) * std::size_t(m_shown.cols));
    for (int r = firstRow; r < lastRow; ++r) {
        // The row's samples are formatted in one typed loop (first data cell x0).
        const int x0 = firstCol - m_nFixedCols;
        visitSampleType(m_nType, [&]<class T>(Tag<T>) {
            // The row pointer is offset to the first shown sample. With x0 = 100, cell firstCol +
            // 3 reads samples[3], which is sample 103.
            const T* samples = static_cast<const T*>(m_pRows[r - m_nFixedRows]) + x0;
            for (int c = firstCol; c < lastCol; ++c)
                m_shown.texts.push_back(SampleText(samples[c - firstCol], m_nComponent, false));
        });
        // Without any cut sample in either source, the row's texts stand as formatted.
        if (!m_layerCuts[0].Any() && !m_layerCuts[1].Any()) continue;
        // What was read past a cut are zeros the file does not hold.
        for (int c = firstCol; c < lastCol; ++c)
            if (LayerSampleCut(c - m_nFixedCols, r - m_nFixedRows))
                m_shown.texts[m_shown.texts.size() - std::size_t(lastCol - c)] = kLayerDamagedText;
    }
    // Their widths in one call; zeros where there are no fonts (a failed call writes nothing),
    // as GetTextExtent gives then.
    m_shown.advances.assign(m_shown.texts.size(), 0);
    if (!m_shown.texts.empty())
        platform::GetTextAdvances(dc.GetSafeHdc(), m_shown.texts.data(), int(m_shown.texts.size()),
                                  m_shown.advances.data());
    const int widest =
        m_shown.advances.empty() ? 0 : *std::max_element(m_shown.advances.begin(), m_shown.advances.end());
    const int margins = 2 * int(GetDefaultCell(false, false)->GetMargin()) + kLayerColumnPadding;
    // The width is the widest text plus margins, clamped between the default width and 200. An
    // 80-pixel text with margins of 2 gives 80 + 4 + 6 = 90.
    const int width = std::clamp(widest + margins, int(m_cellDefault.GetWidth()), kMaxLayerColumnWidth);
    if (width == m_nDataColWidth) return;
    m_nDataColWidth = width;
    // A new width changes how many columns fit, so the horizontal bar is updated.
    UpdateScrollBars();
}

int CGridCtrl::ShownIndex(int row, int col) const
{
    const int r = row - m_shown.firstRow, c = col - m_shown.firstCol;
    // m_shown is stored row-major, so cell (firstRow + 1, firstCol + 2) with 12 columns is index
    // 14.
    if (m_nLayerMode && r >= 0 && r < m_shown.rows && c >= 0 && c < m_shown.cols) return r * m_shown.cols + c;
    return -1;
}

const CString& CGridCtrl::ShownText(int row, int col, CString& other) const
{
    if (const int shown = ShownIndex(row, col); shown >= 0) return m_shown.texts[std::size_t(shown)];
    // Cells outside the formatted window are formatted on demand into the caller's string.
    other = GetItemText(row, col);
    return other;
}

void CGridCtrl::OnPaintGrid()
{
    CPaintDC dc(this);
    if (m_nLayerMode) CheckLayerSources();
    FitLayerColumns(dc);
    CRect client;
    GetClientRect(&client);
    // Only the cells that meet what is being painted are drawn (a focus move repaints two).
    RECT painted = client;
    // Without a clip box, the whole client area is treated as painted.
    if (dc.GetClipBox(&painted) == ERROR) painted = client;
    const bool uniform = m_nLayerMode || m_bVirtualMode;
    // Most of a uniform grid painted at once (a page, a jump) is painted a row of cells at a
    // time: its strip of background, its cells, its rule, and the column rules of a group of
    // such rows, so the texts and rules go into pixels the strips have just brought into the
    // cache. Every cell keeps to its own rectangle, so the pixels are those of painting the
    // background, all cells and then all rules, the order kept for the strips a line scroll
    // uncovers (fewer calls) and for normal grids (their images may reach past their row).
    const bool banded = uniform && 2 * (painted.right - painted.left) >= client.Width() &&
                        2 * (painted.bottom - painted.top) >= client.Height();
    // Non-banded paints start with one fill of the whole client area; banded paints fill each
    // row's strip instead.
    if (!banded) dc.FillSolidRect(&client, m_crGridBkColour);
    dc.SetBkMode(TRANSPARENT);

    // Rows and columns on screen: fixed ones, then scrollable ones from the top-left cell on.
    auto visible = [&](int count, int fixed, int first, int extent, bool rows) {
        std::vector<int> out;
        int at = 0;
        for (int i = 0; i < fixed && i < count && at < extent; ++i) {
            out.push_back(i);
            at += rows ? GetRowHeight(i) : GetColumnWidth(i);
        }
        for (int i = fixed + first; i < count && at < extent; ++i) {
            out.push_back(i);
            at += uniform ? (rows ? m_nDataRowHeight : m_nDataColWidth)
                          : (rows ? GetRowHeight(i) : GetColumnWidth(i));
        }
        return out;
    };
    const std::vector<int> rows = visible(m_nRows, m_nFixedRows, m_nTopRow, client.Height(), true);
    const std::vector<int> cols = visible(m_nCols, m_nFixedCols, m_nLeftCol, client.Width(), false);

    CPen linePen(PS_SOLID, 1, m_crGridLineColour);
    CPen* oldPen = dc.SelectObject(&linePen);
    std::optional<COLORREF> textColour;
    auto setTextColour = [&](COLORREF colour) {
        // Most cells share a text colour: the DC is told only of a change.
        if (!textColour || *textColour != colour) dc.SetTextColor(colour);
        textColour = colour;
    };
    // A row's numbers that show whole go out together, as ExtTextOut draws what DrawText would
    // (right-aligned, centred on the line height, cut to the cell): runs of one text colour, the
    // focus frame over its cell once the run is out.
    struct Batch {
        std::vector<POLYTEXT> texts;
        COLORREF colour = 0;
        std::optional<RECT> frame;
    } batch;
    TEXTMETRIC metrics{};
    // Batching needs the font's height for vertical centring, so it is used only when text metrics
    // are available.
    const bool batching = banded && m_nLayerMode && dc.GetTextMetrics(&metrics);
    // The texts go out before the frame, so the focus frame is drawn on top of them.
    auto flush = [&] {
        if (!batch.texts.empty()) {
            setTextColour(batch.colour);
            ::PolyTextOut(dc.GetSafeHdc(), batch.texts.data(), int(batch.texts.size()));
            batch.texts.clear();
        }
        if (batch.frame) {
            CBrush frame(RGB(0, 0, 0));
            dc.FrameRect(&*batch.frame, &frame);
            batch.frame.reset();
        }
    };
    auto drawCell = [&](int r, int c) {
        RECT rc;
        GetCellRect(r, c, &rc);
        // Cells outside the clip box are skipped; a focus move thus draws only its two cells.
        if (rc.right <= painted.left || rc.left >= painted.right || rc.bottom <= painted.top ||
            rc.top >= painted.bottom)
            return;
        const bool fixedRow = r < m_nFixedRows, fixedCol = c < m_nFixedCols;
        const CGridDefaultCell* def = GetDefaultCell(fixedRow, fixedCol);
        const CGridCell* cell = uniform ? nullptr : &m_cells[size_t(r)][size_t(c)];
        // The default-colour marker means white background and black text. A cell's own colours
        // override the defaults.
        COLORREF back = def->GetBackClr() == kGridDefaultColour ? RGB(255, 255, 255) : def->GetBackClr();
        COLORREF text = def->GetTextClr() == kGridDefaultColour ? RGB(0, 0, 0) : def->GetTextClr();
        if (cell && cell->GetBackClr() != kGridDefaultColour) back = cell->GetBackClr();
        if (cell && cell->GetTextClr() != kGridDefaultColour) text = cell->GetTextClr();
        const bool data = !fixedRow && !fixedCol;
        if (data && m_nLayerMode && m_pRows && m_nColorMode) {
            back = LayerCellColour(r, c);
            // Text contrast uses weighted luminance: pure blue (0, 0, 255) gives 28, so the text
            // is white.
            const int lum = (GetRValue(back) * 299 + GetGValue(back) * 587 + GetBValue(back) * 114) / 1000;
            text = lum < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        }
        // Selection colours override both the palette and the cell colours.
        if (data && m_selection.Contains(r, c)) {
            back = kSelectedBack;
            text = kSelectedText;
        }
        // Cells of the grid's own background need no fill of their own.
        if (back != m_crGridBkColour) dc.FillSolidRect(&rc, back);
        RECT inner = rc;
        inner.left += int(def->GetMargin());
        // The extra pixel keeps text off the grid rule on the cell's right edge.
        inner.right -= int(def->GetMargin()) + 1;
        const int image = cell ? cell->GetImage() : -1;
        if (image >= 0 && m_pImageList) {
            m_pImageList->Draw(&dc, image, POINT{inner.left, rc.top + (rc.bottom - rc.top - 16) / 2},
                               ILD_TRANSPARENT);
            // A 16-pixel image is centred vertically, and the text starts 18 pixels further right.
            inner.left += 18;
        }
        const bool focus = data && CCellID(r, c) == m_idCurrentCell;
        const int shown = ShownIndex(r, c);
        if (batching && data && shown >= 0) {
            const CString& value = m_shown.texts[std::size_t(shown)];
            const int advance = m_shown.advances[std::size_t(shown)];
            // Only non-empty texts that fit whole are batched. Others go through DrawText, which
            // can add an ellipsis.
            if (!value.IsEmpty() && inner.left < inner.right && inner.top < inner.bottom &&
                advance <= inner.right - inner.left) {
                // A change of text colour flushes the run before it, so each run is drawn in one
                // colour.
                if (!batch.texts.empty() && batch.colour != text) flush();
                batch.colour = text;
                batch.texts.push_back(POLYTEXT{
                    inner.right - advance, inner.top + (inner.bottom - inner.top - metrics.tmHeight) / 2,
                    UINT(value.GetLength()), value.c_str(), ETO_CLIPPED, inner, nullptr});
                // The frame is deferred so that the run's texts do not cover it.
                if (focus) batch.frame = rc;
                return;
            }
        }
        setTextColour(text);
        // Data cells of the uniform modes are right-aligned. Fixed rows are centred and everything
        // else is left-aligned.
        const UINT align = data && uniform ? DT_RIGHT : (fixedRow ? DT_CENTER : DT_LEFT);
        CString other;
        dc.DrawText(ShownText(r, c, other), &inner,
                    align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (focus) {
            CBrush frame(RGB(0, 0, 0));
            dc.FrameRect(&rc, &frame);
        }
    };
    // Grid lines: one line per row and per column on screen, not four per cell.
    RECT last{};
    // The last visible cell fixes how far every rule runs.
    if (!rows.empty() && !cols.empty()) GetCellRect(rows.back(), cols.back(), &last);
    auto rowRule = [&](int r) {
        RECT rc;
        GetCellRect(r, cols.empty() ? 0 : cols.front(), &rc);
        // Each rule lies on the row's last pixel, as the one free pixel in the cell rectangle
        // leaves.
        dc.MoveTo(0, rc.bottom - 1);
        dc.LineTo(last.right, rc.bottom - 1);
    };
    auto columnRule = [&](int c, int top, int bottom) {
        RECT rc;
        GetCellRect(rows.empty() ? 0 : rows.front(), c, &rc);
        dc.MoveTo(rc.right - 1, top);
        dc.LineTo(rc.right - 1, bottom);
    };
    if (banded) {
        // The column rules of the rows [top, bottom) in one fill: the pixels their lines give
        // (all of them, from the top to the last row's bottom, made once).
        CBrush ruleBrush(m_crGridLineColour);
        platform::SpanRegion allRules;
        if (!rows.empty() && !cols.empty()) {
            std::vector<RECT> rules;
            for (int c : cols) {
                RECT rc;
                GetCellRect(rows.front(), c, &rc);
                // Each column rule is one pixel wide, on the column's last pixel, from the top to
                // the last row's bottom.
                rules.push_back(RECT{rc.right - 1, 0, rc.right, last.bottom});
            }
            allRules = platform::SpanRegion::FromRects(rules);
        }
        auto columnRules = [&](int top, int bottom) {
            if (top >= bottom || allRules.IsEmpty()) return;
            HRGN region =
                ::CreateRgnFromSpans(allRules.ClipToRect(RECT{client.left, top, client.right, bottom}));
            ::FillRgn(dc.GetSafeHdc(), region, ruleBrush);
            ::DeleteObject(region);
        };
        // Rows are painted in groups that stay in the processor's cache until their column
        // rules are drawn over them.
        const int groupHeight = std::max(1, kRuleGroupBytes / std::max(1, 4 * client.Width()));
        int filled = client.top, groupTop = client.top;
        for (int r : rows) {
            RECT band;
            GetCellRect(r, cols.empty() ? 0 : cols.front(), &band);
            // Each strip starts where the last one ended, so no background pixel is filled twice.
            const RECT strip{client.left, std::max(filled, int(band.top)), client.right,
                             std::min(int(band.bottom), int(client.bottom))};
            if (strip.top < strip.bottom) dc.FillSolidRect(&strip, m_crGridBkColour);
            filled = std::max(filled, int(band.bottom));
            for (int c : cols) drawCell(r, c);
            flush();
            rowRule(r);
            // The column rules of a group are filled once its height is reached, and at the last
            // row.
            if (band.bottom - groupTop >= groupHeight || r == rows.back()) {
                columnRules(groupTop, std::min(int(band.bottom), int(last.bottom)));
                groupTop = band.bottom;
            }
        }
        // The space below the last row still gets the background.
        if (filled < client.bottom) {
            const RECT rest{client.left, filled, client.right, client.bottom};
            dc.FillSolidRect(&rest, m_crGridBkColour);
        }
    } else {
        for (int r : rows)
            for (int c : cols) drawCell(r, c);
        for (int r : rows) rowRule(r);
        for (int c : cols) columnRule(c, 0, last.bottom);
    }
    dc.SelectObject(oldPen);
    m_shown = ShownTexts();  // the samples may change before the next paint
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_PAINT:
            OnPaintGrid();
            return 0;
        case WM_ERASEBKGND:
            // Background erasing is suppressed because each paint fills its own background.
            return 1;
        case WM_SIZE: {
            const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
            UpdateScrollBars();
            return result;
        }
        case WM_VSCROLL:
        case WM_HSCROLL:
            OnScroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
            return 0;
        case WM_MOUSEWHEEL: {
            const int oldTop = m_nTopRow;
            // Each notch of 120 scrolls 3 rows; +120 (wheel forward) moves the top up by 3.
            m_nTopRow -= 3 * short(HIWORD(wParam)) / 120;
            UpdateScrollBars();
            ShowMoved(oldTop, m_nLeftCol);
            return 0;
        }
        case WM_KEYDOWN:
            OnKey(UINT(wParam));
            return 0;
        case WM_CHAR: {
            // Typing on the current cell starts its edit with what was typed, as in a
            // spreadsheet; control characters and halves of surrogate pairs start nothing.
            const auto code = unsigned(wParam);
            // Control characters, DEL, surrogate halves and Ctrl combinations start no edit.
            if (code < 32 || code == 127 || (code >= 0xD800 && code < 0xE000) ||
                ::GetKeyState(VK_CONTROL) < 0)
                return 0;
            if (!EditCell(m_idCurrentCell.row, m_idCurrentCell.col)) return 0;
            char typed[4] = {};
            // The character is written as UTF-8: 0xE9 gives C3 A9, and a code of 0x800 or above
            // takes three bytes.
            if (code < 0x80) {
                typed[0] = char(code);
            } else if (code < 0x800) {
                typed[0] = char(0xC0 | (code >> 6));
                typed[1] = char(0x80 | (code & 0x3F));
            } else {
                typed[0] = char(0xE0 | (code >> 12));
                typed[1] = char(0x80 | ((code >> 6) & 0x3F));
                typed[2] = char(0x80 | (code & 0x3F));
            }
            m_pEdit->SetWindowText(typed);
            // The caret goes after the typed character so that typing continues from there.
            m_pEdit->SetSel(1, 1);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE: {
            // A mouse move only selects while the left button is held.
            if (message == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) break;
            const CCellID cell = GetCellFromPt(CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
            if (message == WM_LBUTTONDOWN) {
                // A click keeps any open edit before moving the focus.
                EndEditing(TRUE);
                SetFocus();
            }
            // A drag extends the selection only when it enters a new cell. A shift-click extends
            // it from the anchor.
            if (IsDataCell(cell.row, cell.col) && (message == WM_LBUTTONDOWN || cell != m_idCurrentCell))
                SelectTo(cell, message == WM_MOUSEMOVE || (wParam & MK_SHIFT) != 0);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const CCellID cell = GetCellFromPt(CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
            EditCell(cell.row, cell.col);
            return 0;
        }
        case WM_RBUTTONDOWN:
            return 0;
        case WM_RBUTTONUP: {
            const CPoint p(short(LOWORD(lParam)), short(HIWORD(lParam)));
            const CCellID cell = GetCellFromPt(p);
            CPoint screen = p;
            ClientToScreen(&screen);
            // The click point goes to the parent in screen coordinates.
            Notify(int(NM_RCLICK), cell.row, cell.col, &screen);
            return 0;
        }
        case WM_SETCURSOR: {
            CPoint p;
            ::GetCursorPos(&p);
            ScreenToClient(&p);
            const CCellID cell = GetCellFromPt(p);
            HCURSOR cursor = nullptr;
            // The parent may choose a cursor for the cell. With none chosen, the default handling
            // sets it.
            Notify(GVN_SETCURSOR, cell.row, cell.col, &cursor);
            if (cursor) {
                ::SetCursor(cursor);
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

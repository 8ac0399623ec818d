/*
 * Shows three layer files as one 24-bit colour picture. Each file is opened as its own CRasterView
 * channel on a worker job, and every per-component question (components 3, 4 and 5) is passed to
 * that channel as its component 1. Opening, reopening and rebuilding set the atomic busy flag
 * before their job starts, and Report clears it and posts a WM_VIEWER note to the view window.
 * While the flag is set, Channel returns null and Ready is false, so the user-interface thread
 * never touches channels the job is replacing. Drawing reads each channel's display levels, maps
 * them through per-channel correction tables into blue, green, red bytes and puts them on the
 * device with SetDIBitsToDevice, while a read failed by a damaged channel cache starts a rebuild
 * job.
 */
#include "viewer/core/rgb_view.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "outside/basecore/meter_info.h"
#include "outside/basecore/row_driver.h"
#include "outside/basecore/thread_runner.h"
#include "platform/window/wnd.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/region.h"
#include "platform/window/modal.h"
#include "viewer/core/raster_view.h"
#include "viewer/core/raster_view_jobs.h"
#include "viewer/core/raster_view_services.h"
#include "viewer/core/tile_pyramid.h"
#include "viewer/core/view_result_param.h"
#include "viewer/core/viewer_messages.h"
#include "viewer/core/viewer_meter_info.h"
#include "platform/frame/status_bar.h"

namespace {

/// The open job's record; the job frees it. It holds the view and the meter, so that a viewer
/// closed while the job runs leaves the job both; the view window is reached by handle only.
struct RgbOpenRecord {
    ViewHold view;
    MeterHold meter;
    HWND notify = nullptr;
    // The code that the success note carries: 0 after a first open, 15 after a reopen,
    // kRebuiltNote after a rebuild.
    int code = 0;
};

constexpr const char* kTextPreparing = "Preparing raster ...";

/// The argument of the note that a rebuilt channel cache sends: the view window draws
/// again and keeps its zoom and scroll, as after a reopen.
constexpr int kRebuiltNote = 15;

// Gives null for a missing window; the record then holds no handle and Report sends no note.
HWND WindowOf(CWnd* window)
{
    return window ? window->GetSafeHwnd() : nullptr;
}

/// What the status bar shows while the channels are opened: set here, on the viewer's
/// thread, as the job may outlive the bar.
void ShowPreparing(CStatusBar* status)
{
    if (status && status->GetSafeHwnd()) status->SetPaneText(0, kTextPreparing);
}

/// Bytes of one composite row `width` pixels wide: 3 bytes a pixel, whole rows in 4s.
std::int64_t RowBytes(int width)
{
    // Pads the pixel count to a multiple of 4 before taking 3 bytes each. Width 5 gives 8 pixels,
    // 24 bytes; width 4 gives 12 bytes; a negative width gives 0.
    return 3 * ((std::int64_t(std::max(width, 0)) + 3) / 4 * 4);
}

/// Channel slot of component 3 (red), 4 (green) or 5 (blue); -1 for others.
int Slot(int component)
{
    // Component 4 gives slot 1, the green entry of m_channels, m_settings and m_tables.
    return component >= 3 && component <= 5 ? component - 3 : -1;
}

CString FileTitle(const CString& path)
{
    // Keeps what follows the last slash or backslash: "dir\name.rdp" gives "name.rdp", and a name
    // with neither is kept whole.
    const std::string s(static_cast<const char*>(path));
    const std::size_t cut = s.find_last_of("\\/");
    return CString(cut == std::string::npos ? s.c_str() : s.c_str() + cut + 1);
}

}  // namespace

// Each correction table starts as the identity, mapping level i to i, so the channels show
// unchanged until SetCorrectionTable replaces a table.
CRGBView::CRGBView()
{
    m_nLayerClass = kLayerClassPicture;
    m_nViewKind = kViewKindRgb;
    for (auto& table : m_tables)
        for (int i = 0; i < 256; ++i) table[i] = BYTE(i);
}

CRGBView::~CRGBView() = default;

// Three full paths give a name like "a.rdp, b.rdp, c.rdp".
CString CRGBView::CompositeName(const CString& red, const CString& green, const CString& blue)
{
    CString name = FileTitle(red);
    name += ", ";
    name += FileTitle(green);
    name += ", ";
    name += FileTitle(blue);
    return name;
}

// Stores the settings of each non-null channel record (a null one keeps the slot's earlier
// settings), names the composite and starts OpenJob. The result arrives as a WM_VIEWER note:
// kViewerShown when the job succeeds, kViewerFailed when it fails or cannot start. The return is 1
// either way.
int CRGBView::OpenLayers(int layerIndex, CWnd* viewWindow, ViewResultParam* red, ViewResultParam* green,
                         ViewResultParam* blue, CMeterInfoBase* meter, CStatusBar* status)
{
    const ViewResultParam* params[3] = {red, green, blue};
    m_pViewWindow = viewWindow;
    m_nIndex = layerIndex;
    for (int i = 0; i < 3; ++i) {
        if (!params[i]) continue;
        m_settings[i] = {params[i]->fileName, params[i]->component, params[i]->stretchLow,
                         params[i]->stretchHigh, params[i]->stretchMethod};
    }
    m_name = CompositeName(m_settings[0].file, m_settings[1].file, m_settings[2].file);
    // Set before the job starts, so Channel and Ready refuse from this point while the job clears
    // and rebuilds m_channels.
    m_busy.store(true, std::memory_order_release);
    ShowPreparing(status);
    auto* record = new RgbOpenRecord{HoldView(this), HoldMeter(meter), WindowOf(m_pViewWindow), 0};
    if (!::Run("Open Image", &CRGBView::OpenJob, record)) {
        delete record;
        m_busy.store(false, std::memory_order_release);
        if (m_pViewWindow) {
            auto* note = new CViewNotify(m_nIndex, 0);
            // PostMessageOwning takes the note only when the post succeeds. False means no message
            // was queued, so the note is freed here.
            if (!platform::PostMessageOwning(m_pViewWindow->GetSafeHwnd(), WM_VIEWER, WPARAM(note),
                                             kViewerFailed, [note] { delete note; }))
                delete note;
        }
    }
    return 1;
}

// Changes the modes and stretches of the open channel files and opens them again. Returns 0 while
// a job is still running and 1 otherwise. When the job cannot start, the busy flag is cleared and
// no note is sent.
int CRGBView::ReopenLayers(ViewResultParam* red, ViewResultParam* green, ViewResultParam* blue,
                           CMeterInfoBase* meter, CStatusBar* status)
{
    const ViewResultParam* params[3] = {red, green, blue};
    if (IsBusy()) return 0;
    for (int i = 0; i < 3; ++i) {
        if (!params[i]) continue;
        m_settings[i].component = params[i]->component;
        m_settings[i].low = params[i]->stretchLow;
        m_settings[i].high = params[i]->stretchHigh;
        m_settings[i].method = params[i]->stretchMethod;
    }
    m_busy.store(true, std::memory_order_release);
    ShowPreparing(status);
    // 15 is the code of a reopen: the view window draws again and keeps its zoom and scroll.
    auto* record = new RgbOpenRecord{HoldView(this), HoldMeter(meter), WindowOf(m_pViewWindow), 15};
    if (!::Run("Open Image", &CRGBView::OpenJob, record)) {
        delete record;
        m_busy.store(false, std::memory_order_release);
    }
    return 1;
}

// Runs on the job's thread. It opens the three channels in slot order from m_settings, stops at
// the first that fails, checks that all three have one size, and reports through Report, which
// also clears the busy flag.
void CRGBView::OpenJob(void* arg)
{
    std::unique_ptr<RgbOpenRecord> record(static_cast<RgbOpenRecord*>(arg));
    auto* self = static_cast<CRGBView*>(record->view.get());
    // While busy nothing on the user-interface thread looks at the channels; they are
    // made anew here and published by clearing the busy flag.
    for (auto& channel : self->m_channels) channel.reset();
    // Stays false until the size check below passes, so a failed open leaves Ready false even when
    // some channels are set.
    self->m_complete = false;
    bool ok = true;
    int failure = 0;
    for (int i = 0; i < 3 && ok; ++i) {
        // A closed viewer shows nothing more: the channels left are not built for it.
        if (record->notify && !::IsWindow(record->notify)) {
            ok = false;
            break;
        }
        // Stored only after OpenChannel succeeds; a failed channel's object lives only long enough
        // to be asked why it failed.
        auto channel = std::make_unique<CRasterView>();
        const Settings& s = self->m_settings[i];
        // The status bar is the viewer's, on its own thread: the channels get none here.
        ok = !s.file.IsEmpty() &&
             channel->OpenChannel(s.file, s.component, s.low, s.high, s.method, record->meter.get(), nullptr);
        // A cut second channel (i = 1) gives (2 << kViewerFailedChannelShift) | kViewerFailedCut,
        // plus kViewerFailedChanged when the file also changed. A failure with neither reason, an
        // empty file name among them, leaves `failure` 0.
        if (ok)
            self->m_channels[i] = std::move(channel);
        else if (channel->OpenFailedCut())
            failure = (i + 1) << kViewerFailedChannelShift | kViewerFailedCut |
                      (channel->OpenFailedChanged() ? kViewerFailedChanged : 0);
        else if (channel->OpenFailedTooManyFiles())
            failure = (i + 1) << kViewerFailedChannelShift | kViewerFailedTooManyFiles;
    }
    // One picture needs one size: channels that differ cannot be put together.
    if (ok) {
        // Reached only when every channel opened, so all three slots are set here.
        const int w = self->m_channels[0]->GetWidth(), h = self->m_channels[0]->GetHeight();
        for (int i = 1; i < 3; ++i)
            ok = ok && self->m_channels[i]->GetWidth() == w && self->m_channels[i]->GetHeight() == h;
        if (ok) {
            self->m_nGeometry[0] = w;
            self->m_nGeometry[1] = h;
            // The view takes the channels' shared size, and clearing the drawn flag makes the next
            // paint read the new picture.
            self->m_bDrawn = FALSE;
            self->m_complete = true;
        }
    }
    // Report comes last: once it clears the busy flag, the user-interface thread may read the
    // channels and start another job.
    Report(self, record->notify, record->code, ok, failure);
}

// Clears the busy flag with release order, which makes what the job wrote visible to a reader that
// loads the flag with acquire order. With a window, it then posts kViewerShown carrying `code`, or
// kViewerFailed carrying `failure`.
void CRGBView::Report(CRGBView* self, HWND window, int code, bool ok, int failure)
{
    const int index = self->m_nIndex;
    self->m_busy.store(false, std::memory_order_release);
    if (window) {
        // A failure says which channel failed, and why when its file was cut or too many are open.
        auto* note = new CViewNotify(index, ok ? code : failure);
        // A view window closed before the report arrives frees it unread.
        if (!platform::PostMessageOwning(window, WM_VIEWER, WPARAM(note), ok ? kViewerShown : kViewerFailed,
                                         [note] { delete note; }))
            delete note;
    }
}

// All three channels must be present and the last open's size check must have passed; false while
// any job runs.
bool CRGBView::Ready() const
{
    return !IsBusy() && m_complete && m_channels[0] && m_channels[1] && m_channels[2];
}

CRasterView* CRGBView::Channel(int component) const
{
    const int slot = Slot(component);
    // Null while busy and for components outside 3 to 5.
    return slot >= 0 && !IsBusy() ? m_channels[slot].get() : nullptr;
}

CRasterView* CRGBView::Forward(int component) const
{
    return Channel(component);
}

const BYTE* CRGBView::CorrectionTable(int component) const
{
    const int slot = Slot(component);
    // Answered whatever the channels' state, since the tables belong to the composite and not to
    // the channels.
    return slot >= 0 ? m_tables[slot] : nullptr;
}

void CRGBView::SetCorrectionTable(const BYTE table[256], int component)
{
    const int slot = Slot(component);
    // Ignored while busy or before the channel exists.
    if (slot < 0 || !table || !Channel(component)) return;
    std::memcpy(m_tables[slot], table, 256);
    // The next paint maps the levels through the new table.
    m_bDrawn = FALSE;
}

unsigned* CRGBView::GetHistAddr(int component, int kind)
{
    // This and the forwarding methods below ask the channel for its component 1. Without a channel
    // they return a fixed value instead, such as null, 0 or -1.
    CRasterView* c = Forward(component);
    return c ? c->GetHistAddr(1, kind) : nullptr;
}

int CRGBView::GetHistDataRgn(int component, unsigned* counters, int bytes, unsigned bins, HRGN region)
{
    CRasterView* c = Forward(component);
    return c ? c->GetHistDataRgn(1, counters, bytes, bins, region) : 0;
}

void** CRGBView::GetRows(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetRows(1) : nullptr;
}

CRDPLayer* CRGBView::GetLayer(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetLayer(1) : nullptr;
}

std::shared_ptr<const CRDPLayer> CRGBView::HoldLayer(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->HoldLayer(1) : nullptr;
}

double CRGBView::GetDisplayMin(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetDisplayMin(1) : -1.0;
}

double CRGBView::GetDisplayMax(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetDisplayMax(1) : -1.0;
}

int CRGBView::GetStretchMethod(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetStretchMethod(1) : -1;
}

BOOL CRGBView::IsComplex(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->IsComplex(1) : -1;
}

CString CRGBView::GetFileName(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetFileName(1) : CString();
}

CString CRGBView::GetStringTypeData(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetStringTypeData(1) : CString();
}

CString CRGBView::GetValueText(int x, int y)
{
    // Empty until the composite is ready; otherwise something like "(12,34,56)", each part as the
    // channel's GetValueText gives it, damaged text included.
    if (!Ready()) return CString();
    CString text = "(";
    text += m_channels[0]->GetValueText(x, y);
    text += ",";
    text += m_channels[1]->GetValueText(x, y);
    text += ",";
    text += m_channels[2]->GetValueText(x, y);
    text += ")";
    return text;
}

int CRGBView::GetComplexMode(int component)
{
    const int slot = Slot(component);
    // The mode stored for the channel, or -1 while the channel is not available.
    return slot >= 0 && Channel(component) ? m_settings[slot].component : -1;
}

double CRGBView::Min(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->Min(1) : -1.0;
}

double CRGBView::Max(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->Max(1) : -1.0;
}

double CRGBView::Mean(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->Mean(1) : -1.0;
}

double CRGBView::StDev(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->StDev(1) : -1.0;
}

int CRGBView::GetDataType(int component)
{
    CRasterView* c = Forward(component);
    return c ? c->GetDataType(1) : 0;
}

void CRGBView::SetZoom(double zoom, int flags)
{
    // Ignored while busy, as the channels may be in the middle of being replaced; each present
    // channel gets the same zoom and flags.
    if (IsBusy()) return;
    for (auto& c : m_channels)
        if (c) c->SetZoom(zoom, flags);
    m_bDrawn = FALSE;
}

// --- the composite -------------------------------------------------------------------------------

bool CRGBView::ReadBlock(BYTE* dest, std::int64_t stride, int x, int y, int w, int h, double zoom,
                         BOOL wholeImage, BOOL bottomUp, CMeterInfoBase* meter)
{
    // Fills w x h pixels of dest, 3 bytes each in blue, green, red order, with rows `stride` bytes
    // apart and bottom-up when asked. False when not ready, when the arguments are empty or when
    // any channel's read fails; dest may then be partly written.
    if (!Ready() || !dest || w <= 0 || h <= 0) return false;
    const BYTE* red = m_tables[0];
    const BYTE* green = m_tables[1];
    const BYTE* blue = m_tables[2];
    // Without a meter the three channels are read and put together in one pass over row
    // bands: each band's rows stay in cache from the read to the interleave.
    CTilePyramid* pyramids[3] = {};
    int cutW = 0, cutH = 0;
    // With a meter the channels are read one after another, so the meter can step through each
    // read.
    bool shared = !meter;
    // The band path needs every channel to have a level pyramid and all three to report the same
    // window size; otherwise the per-channel reads below are used.
    for (int i = 0; i < 3 && shared; ++i) {
        pyramids[i] = m_channels[i]->LevelPyramid();
        int cw = 0, ch = 0;
        // Also prepares a reduced zoom's tables here, before the bands share the pyramid.
        shared = pyramids[i] && pyramids[i]->WindowSize(x, y, w, h, zoom, wholeImage, cw, ch) &&
                 (i == 0 || (cw == cutW && ch == cutH));
        // A mismatch at channel i has already cleared `shared`, which ends the loop.
        cutW = cw, cutH = ch;
    }
    if (shared) {
        // A window with no pixels at this zoom has nothing to draw and counts as success.
        if (cutW == 0 || cutH == 0) return true;
        std::atomic<bool> failed{false};
        // Each band has its own scratch planes, so bands never share buffers. A band that fails
        // raises `failed` and stops, while the others still finish.
        RunRowBands(RowBands::Even(cutH, 8), [&](const RowBand& band) {
            const std::int64_t rows = band.end - band.begin;
            // Holds the red, green and blue planes one after another: a band of 4 rows 100 wide
            // takes 1200 bytes, with green starting at 400 and blue at 800.
            std::vector<BYTE> planes(std::size_t(3 * rows * cutW));
            for (int i = 0; i < 3; ++i)
                if (!pyramids[i]->ReadWindowRows(planes.data() + i * rows * cutW, cutW, x, y, w, h, zoom,
                                                 wholeImage, band.begin, band.end)) {
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
            for (std::int64_t j = 0; j < rows; ++j) {
                const std::int64_t row = band.begin + j;
                // Bottom-up output reverses the rows of the whole window: with cutH 10, window row
                // 0 goes to dest row 9.
                BYTE* p = dest + (bottomUp ? cutH - 1 - row : row) * stride;
                const BYTE* r = planes.data() + j * cutW;
                const BYTE* g = r + rows * cutW;
                const BYTE* b = g + rows * cutW;
                for (int i = 0; i < cutW; ++i, p += 3) {
                    // Each level is looked up in its channel's table and stored in the blue,
                    // green, red byte order of a 24-bit bitmap.
                    p[0] = blue[b[i]];
                    p[1] = green[g[i]];
                    p[2] = red[r[i]];
                }
            }
        });
        return !failed.load();
    }
    if (meter) {
        // Three channels of h rows each, one step per row.
        meter->SetRange(0, 3.0 * h);
        meter->SetStep(1.0);
    }
    // Red into byte 2, green into byte 1, blue into byte 0 of every pixel.
    for (int i = 0; i < 3; ++i)
        if (!m_channels[i]->ReadLevels(dest + (2 - i), stride, x, y, w, h, zoom, wholeImage, 3, bottomUp,
                                       meter))
            return false;
    // The tables are applied in place once all three channels have written their bytes, over the
    // first w pixels of each row.
    ForEachRow(h, [&](std::int64_t r, int) {
        BYTE* p = dest + r * stride;
        for (int i = 0; i < w; ++i, p += 3) {
            p[0] = blue[p[0]];
            p[1] = green[p[1]];
            p[2] = red[p[2]];
        }
    });
    return true;
}

// Reads like ReadBlock without a meter. When the read fails and a channel's cache is damaged, a
// rebuild job starts and the view shows nothing until it reports. Returns false whenever the read
// failed.
bool CRGBView::ReadForDraw(BYTE* dest, std::int64_t stride, int x, int y, int w, int h, double zoom,
                           BOOL wholeImage)
{
    if (ReadBlock(dest, stride, x, y, w, h, zoom, wholeImage, FALSE, nullptr)) return true;
    if (!Ready()) return false;
    bool damaged = false;
    // One damaged channel is enough to start a rebuild.
    for (const auto& channel : m_channels) damaged = damaged || channel->CacheDamaged();
    if (!damaged) return false;
    // The channels are built again off this thread; the view shows nothing until the job
    // clears the busy flag and tells the view window to draw again.
    m_busy.store(true, std::memory_order_release);
    // Cleared so the picture is read again once the rebuild reports.
    m_bDrawn = FALSE;
    // The rebuild runs without a meter, and its success note carries kRebuiltNote.
    auto* record = new RgbOpenRecord{HoldView(this), nullptr, WindowOf(m_pViewWindow), kRebuiltNote};
    if (!::Run("Open Image", &CRGBView::RebuildJob, record)) {
        delete record;
        m_busy.store(false, std::memory_order_release);
    }
    return false;
}

// Rebuilds the cache of each damaged channel on the job's thread. A failed rebuild leaves the
// composite incomplete and is reported as a failure.
void CRGBView::RebuildJob(void* arg)
{
    std::unique_ptr<RgbOpenRecord> record(static_cast<RgbOpenRecord*>(arg));
    auto* self = static_cast<CRGBView*>(record->view.get());
    bool ok = true;
    // The rebuild call comes before `&& ok`, so a failure on one channel does not skip the rest.
    for (const auto& channel : self->m_channels)
        if (channel->CacheDamaged()) ok = channel->RebuildDamagedChannel(record->meter.get()) && ok;
    // Ready then stays false until a new open succeeds.
    if (!ok) self->m_complete = false;
    Report(self, record->notify, record->code, ok);
}

void CRGBView::Show(CDC* dc, int destX, int destY, int w, int h, int srcX, int srcY, int blockW, int blockH,
                    const BYTE* block)
{
    // Describes the block as a top-down 24-bit DIB: the negative height makes row 0 the top row.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = blockW;
    info.bmiHeader.biHeight = -blockH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Top-down rows: source row 0 is the block's first row (rows count from the bottom of
    // the DIB, hence blockH - srcY - h).
    ::SetDIBitsToDevice(dc->GetSafeHdc(), destX, destY, DWORD(w), DWORD(h), srcX, blockH - srcY - h, 0,
                        UINT(blockH), block, &info, DIB_RGB_COLORS);
}

// Fills dest with the composite like ReadBlock, and returns quietly when a row of stride bytes
// cannot hold width pixels. When the read fails while ready, a channel with a damaged cache
// throws; otherwise the failure passes silently.
void CRGBView::RenderRGB(int x, int y, int width, int height, int stride, int bottomUp, double zoom,
                         BOOL wholeImage, BYTE* dest, CMeterInfoBase* meter)
{
    if (stride < 3 * width) return;
    if (ReadBlock(dest, stride, x, y, width, height, zoom, wholeImage, bottomUp, meter) || !Ready()) return;
    for (const auto& channel : m_channels) channel->ThrowIfCacheDamaged();
}

void CRGBView::DrawEx(CDC* dc, int x, int y, int width, int height, double zoom, BOOL, BYTE*, BITMAPINFO*)
{
    // !(zoom > 0.0) also rejects a NaN zoom.
    if (!m_bShown || !dc || !(zoom > 0.0) || !Ready() || width <= 0 || height <= 0) return;
    // The window shown now is read at every draw (no whole-picture cache).
    const int sx = int(x / zoom), sy = int(y / zoom);
    // Limits the shown part to what the picture covers; the full width x height block is still
    // read.
    const int w = std::min(width, int((m_nGeometry[0] - x) / zoom));
    const int h = std::min(height, int((m_nGeometry[1] - y) / zoom));
    if (w <= 0 || h <= 0) return;
    const std::int64_t stride = RowBytes(width);
    // m_block is kept between draws and only resized, so repeated paints of one size reuse its
    // memory.
    m_block.resize(std::size_t(stride * height));
    if (!ReadForDraw(m_block.data(), stride, sx, sy, width, height, zoom, FALSE)) return;
    Show(dc, 0, 0, w, h, 0, 0, width, height, m_block.data());
    // Set only after a successful draw.
    m_bDrawn = TRUE;
}

void CRGBView::DrawRectEx(CDC* dc, int destX, int destY, int srcX, int srcY, int srcWidth, int srcHeight,
                          double zoom, BOOL, BYTE*, BITMAPINFO*)
{
    if (!m_bShown || !dc || !(zoom > 0.0) || !Ready()) return;
    const int imageWidth = m_nGeometry[0], imageHeight = m_nGeometry[1];
    // Clips to the picture: srcX -10 with width 50 becomes srcX 0 with width 40.
    if (srcX < 0) srcWidth += srcX, srcX = 0;
    if (srcY < 0) srcHeight += srcY, srcY = 0;
    if (srcX + srcWidth > imageWidth) srcWidth = imageWidth - srcX;
    if (srcY + srcHeight > imageHeight) srcHeight = imageHeight - srcY;
    if (srcWidth <= 0 || srcHeight <= 0) return;
    // Never below one pixel: a width of 3 at zoom 4 gives 0, which is raised to 1.
    const int w = std::max(1, int(srcWidth / zoom)), h = std::max(1, int(srcHeight / zoom));
    const std::int64_t stride = RowBytes(w);
    m_block.resize(std::size_t(stride * h));
    if (!ReadForDraw(m_block.data(), stride, int(srcX / zoom), int(srcY / zoom), w, h, zoom, FALSE)) return;
    Show(dc, destX, destY, w, h, 0, 0, w, h, m_block.data());
}

void CRGBView::CopyRectToDC(CDC* dc, const RECT* rect, BYTE*, BITMAPINFO*)
{
    if (!dc || !rect || !Ready()) return;
    // The rect's right and bottom edges are inclusive: (-5, 0, 20, 9) on a 10 x 10 picture becomes
    // columns 0 to 9 and rows 0 to 9, 10 x 10 pixels.
    const int left = std::max<int>(0, rect->left), top = std::max<int>(0, rect->top);
    const int right = std::min<int>(m_nGeometry[0] - 1, rect->right);
    const int bottom = std::min<int>(m_nGeometry[1] - 1, rect->bottom);
    const int w = right - left + 1, h = bottom - top + 1;
    if (w <= 0 || h <= 0) return;
    const std::int64_t stride = RowBytes(w);
    std::vector<BYTE> block(std::size_t(stride * h));
    // At zoom 1.0 there is one pixel per sample. The block is local, so m_block stays as the last
    // draw left it.
    if (ReadForDraw(block.data(), stride, left, top, w, h, 1.0, FALSE))
        Show(dc, 0, 0, w, h, 0, 0, w, h, block.data());
}

void CRGBView::DrawBlockAt(CDC* dc, int x, int y, int destX, int destY, int width, int height, double zoom,
                           BOOL wholeImage, BYTE*, BITMAPINFO*)
{
    if (!m_bShown || !dc || !Ready() || width <= 0 || height <= 0) return;
    m_bDrawn = FALSE;
    const std::int64_t stride = RowBytes(width);
    m_block.resize(std::size_t(stride * height));
    if (ReadForDraw(m_block.data(), stride, x, y, width, height, zoom, wholeImage))
        Show(dc, destX, destY, width, height, 0, 0, width, height, m_block.data());
}

void CRGBView::DrawOverlay(CDC* dc, int x, int y, int width, int height, double zoom, BOOL, BYTE*,
                           BITMAPINFO*)
{
    if (!m_bShown || !dc || !Ready() || !(zoom > 0.0)) return;
    // The picture's size in screen pixels at this zoom, capped by the window: a picture 1000 wide
    // at zoom 2 with a window 300 wide gives 300.
    const int w = std::min(width, int(m_nGeometry[0] / zoom)),
              h = std::min(height, int(m_nGeometry[1] / zoom));
    if (w <= 0 || h <= 0) return;
    const std::int64_t stride = RowBytes(width);
    m_block.resize(std::size_t(stride * height));
    if (ReadForDraw(m_block.data(), stride, x, y, width, height, zoom, FALSE))
        Show(dc, 0, 0, w, h, 0, 0, width, height, m_block.data());
    m_bDrawn = TRUE;
}

// Puts the three channels' profiles in one window as further curves. The main curve stays empty
// and the coordinate law is not used.
void CRGBView::ShowProfile(int direction, int position, CWnd* parent, CCoordLawData* /*law*/)
{
    if (!Ready()) return;
    // In the 0x00BBGGRR layout of COLORREF these are red, green and blue, in the same order as the
    // fail texts.
    static constexpr COLORREF kColours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    static constexpr const char* kFailTexts[3] = {"Error on init Red Layer", "Error on init Green Layer",
                                                  "Error on init Blue Layer"};
    RasterProfileRequest request;
    request.parent = parent;
    request.caption = CRasterView::ProfileCaption(direction, position);
    for (int i = 0; i < 3; ++i) {
        RasterProfileRequest::Curve curve;
        curve.colour = kColours[i];
        curve.failText = kFailTexts[i];
        // A channel without this row hands an empty curve, which the window refuses.
        CString cut;
        // The result is not checked: a false return leaves this fresh curve empty.
        m_channels[i]->ReadProfile(direction, position, curve.values, &cut);
        // The first channel whose profile was cut names the file, and later channels do not
        // replace it.
        if (request.cutFile.IsEmpty()) request.cutFile = cut;
        request.more.push_back(std::move(curve));
    }
    const RasterViewServices& services = GetRasterViewServices();
    // Without an installed window nothing is shown and no message appears.
    if (services.showProfile && !services.showProfile(request))
        ::MessageBox(nullptr, "Error on show profile", "ShowProfile", MB_OK);
}

// Saves the rectangle of each channel to a file the user names per channel; the job reads the
// channel files from disk.
void CRGBView::SaveRectAs(const RECT* rect)
{
    if (!rect || !Ready()) return;
    const RasterViewServices& services = GetRasterViewServices();
    auto record = std::make_unique<RgbSaveRecord>();
    // Nothing happens when no chooser is installed or the user cancels.
    if (!services.askChannelFiles || !services.askChannelFiles(m_pViewWindow, record->destination)) return;
    record->rect = *rect;
    for (int i = 0; i < 3; ++i) record->source[i] = m_channels[i]->GetFileName(1);
    RgbSaveRecord* job = record.release();
    if (!::Run(kTextSavingSegment, &SaveRgbRectJob, job)) delete job;  // never started: still ours
}

// Saves the region's bounding box as a rectangle of every channel; samples outside the region are
// kept, not cleared.
void CRGBView::SaveRegionAs(HRGN region)
{
    RECT box{};
    if (!region || !Ready() || ::GetRgnBox(region, &box) == NULLREGION) return;
    // The box is cut to the picture; its right and bottom edges become the last column and row.
    const RECT rect{std::max<LONG>(box.left, 0), std::max<LONG>(box.top, 0),
                    std::min<LONG>(box.right, m_nGeometry[0]) - 1,
                    std::min<LONG>(box.bottom, m_nGeometry[1]) - 1};
    // A box (2, 3, 12, 8) on a 10 x 10 picture becomes columns 2 to 9 and rows 3 to 7. A box
    // wholly outside the picture gives an empty rectangle, and nothing is saved.
    if (rect.right < rect.left || rect.bottom < rect.top) return;
    SaveRectAs(&rect);
}

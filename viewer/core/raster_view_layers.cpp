// The view's layers, sample read-out, profiles, statistics of a selection and saves of parts.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "outside/basecore/coord_law_data.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/grid_ctrl.h"
#include "outside/basecore/layer_cut.h"
#include "outside/basecore/info_file_dialog.h"
#include "outside/basecore/math_helpers.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/sample_component.h"
#include "outside/basecore/settings.h"
#include "outside/basecore/stretch_calculator.h"
#include "outside/basecore/thread_runner.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/region.h"
#include "platform/window/modal.h"
#include "platform/window/wnd.h"
#include "viewer/core/raster_view.h"
#include "viewer/core/raster_view_internal.h"
#include "viewer/core/raster_view_jobs.h"
#include "viewer/core/raster_view_services.h"
#include "viewer/core/view_result_param.h"

namespace {

// ProfileCaption picks one of these prefixes: direction 1 takes the X text and any other direction
// the Y text, and the position follows after a space.
constexpr const char* kTextProfileX = "Profile along X axis with Y=";
constexpr const char* kTextProfileY = "Profile along Y axis with X=";
// The single curve colour that ShowProfile gives a layer's profile.
constexpr COLORREF kProfileColour = 0xFF80FF;

/// One sample of the shown mode as a double, for every type; unsigned complex parts stay
/// unsigned.
double SampleValue(int type, const void* element, int mode)
{
    // visitSampleType calls the lambda with the sample type of the code `type`. Copying into a
    // local with memcpy reads the element from its row whatever its alignment, and SampleComponent
    // then takes the part that `mode` selects.
    return visitSampleType(type, [&]<class T>(Tag<T>) -> double {
        T s;
        std::memcpy(&s, element, sizeof(T));
        return SampleComponent(s, mode);
    });
}

}  // namespace

using raster_view_detail::NewLayer;

// Gives the view a layer it may change. A writable file layer without temporary statistics is used
// in place; otherwise the whole file layer is copied into a new temporary layer, which then
// becomes the shown one. Returns FALSE when there is no open file layer or the copy cannot be
// created or filled.
BOOL CRasterView::MakeWorkingCopy()
{
    if (m_workingIsFileLayer) return TRUE;
    if (!m_fileLayer || !m_fileLayer->IsOpen()) return FALSE;
    // In-place use means later changes go straight into the opened file, and GetLayer keeps
    // returning the file layer.
    if (m_fileLayer->GetOpenMode() == kOpenWritable && !m_tempStats) {
        m_workingIsFileLayer = TRUE;
        m_workingShown = TRUE;
        return TRUE;
    }
    // The old copy is dropped first, so a failure below leaves no copy and GetLayer falls back to
    // the file layer.
    m_workingCopy.reset();
    auto copy = NewLayer(true);
    if (!copy->CreateLayerTempName(m_nGeometry[0], m_nGeometry[1], m_type, 7)) return FALSE;
    if (!copy->ReadData(m_fileLayer.get(), CPoint(0, 0), CPoint(0, 0), CSize(-1, -1))) return FALSE;
    // Stored only after the create and the read both succeeded, so a half-filled copy is never
    // shown. The reopen notice then lets listeners pick up the new layer.
    m_workingCopy = copy;
    m_workingShown = TRUE;
    Notify(kViewerReopened, 0, nullptr, TRUE);
    return TRUE;
}

// Only component 1 exists in a single-layer view. The working copy wins when it is shown and is a
// separate layer; otherwise this returns the file layer, which may be null.
CRDPLayer* CRasterView::GetLayer(int component)
{
    if (component != 1) return nullptr;
    if (m_workingShown && !m_workingIsFileLayer && m_workingCopy) return m_workingCopy.get();
    return m_fileLayer.get();
}

// Makes the same choice as GetLayer, but with shared ownership, so a caller can keep reading the
// layer after the view drops or replaces it.
std::shared_ptr<const CRDPLayer> CRasterView::HoldLayer(int component)
{
    if (component != 1) return nullptr;
    if (m_workingShown && !m_workingIsFileLayer && m_workingCopy) return m_workingCopy;
    return m_fileLayer;
}

CRDPLayer* CRasterView::GetSourceLayer(int component)
{
    return component == 1 ? m_fileLayer.get() : nullptr;
}

// Falls back to a caller's row table when no layer is open, and gives null when the view has
// neither.
void** CRasterView::GetRows(int component)
{
    if (component != 1) return nullptr;
    if (CRDPLayer* layer = GetLayer(1)) return layer->GetRows();
    return m_bufferRows.empty() ? nullptr : m_bufferRows.data();
}

BOOL CRasterView::IsComplex(int component)
{
    if (component != 1) return FALSE;
    return IsComplexType(m_type);
}

// Gives the text of the sample at (x, y) in the shown mode. A sample lost to a cut in either the
// shown layer or the file layer gives the damaged text instead of a value.
CString CRasterView::GetValueText(int x, int y)
{
    // What was read past a cut are zeros the file does not hold; a working copy made from
    // the file may hold them too, row for row.
    const CRDPLayer* sources[2] = {GetLayer(1), m_fileLayer.get()};
    for (int i = 0; i < 2; ++i) {
        m_valueCuts[i].Refresh(sources[i]);
        if (m_valueCuts[i].Lost(x, y)) return kLayerDamagedText;
    }
    // Stays 0 when there are no rows, the view is busy, the point lies outside the layer or the
    // type is unknown, so all those cases print "0".
    double value = 0.0;
    void** rows = GetRows(1);
    if (rows && !IsBusy() && x >= 0 && y >= 0 && x < m_nGeometry[0] && y < m_nGeometry[1] &&
        isValidType(m_type))
        value = SampleValue(
            m_type, static_cast<const BYTE*>(rows[y]) + std::int64_t(x) * elementBytes(m_type), m_mode);
    CString text;
    // %g keeps six significant digits: 1234567 prints as 1.23457e+06, and 0.5 prints as 0.5.
    text.Format("%g", value);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Profiles

bool CRasterView::ReadProfile(int direction, int position, std::vector<double>& values, CString* cutFile)
{
    // Cleared first, so a caller never sees a file name left from an earlier profile, even when
    // this returns false.
    if (cutFile) cutFile->Empty();
    void** rows = GetRows(1);
    const int width = m_nGeometry[0], height = m_nGeometry[1];
    // Direction 1 reads row `position` across the width; any other direction reads column
    // `position` down the height.
    const bool alongX = direction == 1;
    // A row or column outside the layer has no profile.
    if (!rows || !isValidType(m_type) || position < 0 || position >= (alongX ? height : width)) return false;
    const int count = alongX ? width : height;
    // On a false return above, `values` is left untouched.
    values.resize(std::size_t(count));
    const int element = elementBytes(m_type);
    for (int i = 0; i < count; ++i) {
        // Along X at position 5, sample 3 lies element*3 bytes into rows[5]; along Y, sample 3
        // lies element*5 bytes into rows[3].
        const BYTE* at = alongX ? static_cast<const BYTE*>(rows[position]) + std::int64_t(i) * element
                                : static_cast<const BYTE*>(rows[i]) + std::int64_t(position) * element;
        values[std::size_t(i)] = SampleValue(m_type, at, m_mode);
    }
    // Asked once the samples were read, as reading past a cut is what turns its pages into
    // zeros. Lost samples run on from one place to the file's end, so the last one tells; a
    // working copy made from the file may hold the zeros too.
    if (cutFile) {
        // These are the coordinates of the profile's last sample: (count - 1, position) along X,
        // (position, count - 1) along Y.
        const int lastX = alongX ? count - 1 : position, lastY = alongX ? position : count - 1;
        // The shown layer is asked before the file layer, and when both are the same layer it is
        // asked twice. The first one that lost the last sample names the file and ends the search.
        for (const CRDPLayer* source :
             {static_cast<const CRDPLayer*>(GetLayer(1)), static_cast<const CRDPLayer*>(m_fileLayer.get())}) {
            if (!source) continue;
            const CutSamples cuts(source);
            if (!cuts.Lost(lastX, lastY)) continue;
            *cutFile = source->GetFileName();
            // The curve ends where the file does: the zeros read past the cut are no values of
            // it. A profile lost whole keeps its samples, so that its window still opens and says why.
            int held = 0;
            while (held < count && !cuts.Lost(alongX ? held : position, alongX ? position : held)) ++held;
            // With 100 samples and everything from index 60 lost, `held` stops at 60 and the curve
            // keeps its first 60 values.
            if (held > 0) values.resize(std::size_t(held));
            break;
        }
    }
    // True even when a cut shortened the profile; `cutFile` tells the caller.
    return true;
}

// Direction 1 with position 12 gives "Profile along X axis with Y= 12"; the space comes from the
// format.
CString CRasterView::ProfileCaption(int direction, int position)
{
    CString caption;
    caption.Format("%s %d", direction == 1 ? kTextProfileX : kTextProfileY, position);
    return caption;
}

// Reads the profile and hands it to the installed profile window. Nothing is shown when the row or
// column lies outside the layer or no window is installed.
void CRasterView::ShowProfile(int direction, int position, CWnd* parent, CCoordLawData* law)
{
    RasterProfileRequest request;
    if (!ReadProfile(direction, position, request.values, &request.cutFile)) return;
    request.parent = parent;
    request.colour = kProfileColour;
    request.caption = ProfileCaption(direction, position);
    const bool alongX = direction == 1;
    if (law) {
        // Taken after ReadProfile, so when a cut shortened the values, the logical points are cut
        // to the same length.
        const int count = int(request.values.size());
        request.points.resize(std::size_t(count));
        for (int i = 0; i < count; ++i)
            request.points[std::size_t(i)] = alongX ? law->GetLogicalCoord(double(i), double(position))
                                                    : law->GetLogicalCoord(double(position), double(i));
    }
    const RasterViewServices& services = GetRasterViewServices();
    if (!services.showProfile) return;
    // With a law given, a refusal passes without a message.
    if (!services.showProfile(request) && !law)
        ::MessageBox(nullptr, "Error on init ProfileFrame", "ShowProfile", MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Statistics of a selection

int CRasterView::GetHistDataRgn(int component, unsigned* counters, int bytes, unsigned bins, HRGN region)
{
    // Gives -1 for any component but 1, or when no layer is shown.
    const CRDPLayer* layer = GetLayer(1);
    if (component != 1 || !layer) return -1;
    return CountHistogram(*layer, counters, bytes, bins, region);
}

int CRasterView::CountHistogram(const CRDPLayer& layer, unsigned* counters, int bytes, unsigned bins,
                                HRGN region, const std::function<void(int)>& progress)
{
    // Gives -1 when no region or no counters are given; otherwise it returns the result of
    // CalcHist or CalcHistRgn unchanged.
    if (!region || !counters) return -1;
    // ANDing the region with itself leaves it unchanged but returns its kind. A single rectangle
    // is counted over its box; any other shape is counted through the region.
    if (::CombineRgn(region, region, region, RGN_AND) == SIMPLEREGION) {
        RECT box{};
        ::GetRgnBox(region, &box);
        return layer.CalcHist(&box, int(bins), reinterpret_cast<DWORD*>(counters), bytes, progress);
    }
    return layer.CalcHistRgn(region, int(bins), reinterpret_cast<DWORD*>(counters), bytes, progress);
}

// Hands a selection's statistics to the installed receiver with everything a computation on
// another thread needs: the rows, something that keeps them alive, the type, size and path, and
// the receiver's own copy of the region.
void CRasterView::ShowRegionStatistics(HRGN region, CWnd* histogramSource)
{
    if (!region) return;
    RasterRegionStatisticsRequest request;
    request.parent = m_notify;
    request.histogramSource = histogramSource;
    request.rows = GetRows(1);
    if (std::shared_ptr<CRDPLayer> shown =
            m_workingShown && !m_workingIsFileLayer ? m_workingCopy : m_fileLayer) {
        request.keepAlive = shown;
        request.layer = shown;
    } else if (!m_bufferRows.empty()) {
        // A caller's buffer: the job gets its own copy of the row table.
        auto table = std::make_shared<std::vector<void*>>(m_bufferRows);
        request.rows = table->data();
        request.keepAlive = table;
    }
    request.typeCode = m_type;
    request.width = m_nGeometry[0];
    request.height = m_nGeometry[1];
    request.sourcePath = m_path;
    // A copy of the caller's region: the request's receiver owns and frees it, and the caller
    // keeps its own.
    request.region = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(request.region, region, nullptr, RGN_COPY);
    const RasterViewServices& services = GetRasterViewServices();
    // Without a receiver the copy would have no owner, so it is deleted here.
    if (services.showRegionStatistics)
        services.showRegionStatistics(request);
    else
        ::DeleteObject(request.region);
}

// ---------------------------------------------------------------------------------------------
// Saving parts

void CRasterView::SaveRectAs(const RECT* rect)
{
    // The job reopens the file at m_path, so the part is saved as the file holds it, not as a
    // working copy changed since.
    if (!rect || !GetRows(1) || !m_fileLayer) return;
    CString path;
    if (!AskSavePath(path)) return;
    auto record = std::make_unique<RasterSaveRecord>();
    record->destination = path;
    record->rect = *rect;
    record->source = m_path;
    // Released before Run: from here on the job owns the record and frees it.
    RasterSaveRecord* job = record.release();
    if (!::Run(kTextSavingSegment, &SaveRasterRectJob, job)) delete job;  // never started: still ours
}

// Works like SaveRectAs but over the region's box, and the job zeroes the samples outside the
// region. `param` asks for the saved file to be opened afterwards in the current mode, with the
// current display range as a manual stretch.
void CRasterView::SaveRegionAs(HRGN region)
{
    if (!region || !GetRows(1) || !m_fileLayer) return;
    CString path;
    if (!AskSavePath(path)) return;
    auto record = std::make_unique<RasterSaveRecord>();
    record->destination = path;
    // The record's destructor deletes this copy whichever way the job ends.
    record->region = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(record->region, region, nullptr, RGN_COPY);
    record->source = m_path;
    auto* param = new ViewResultParam;
    param->component = m_mode;
    param->stretchLow = m_low;
    param->stretchHigh = m_high;
    param->stretchMethod = kStretchManual;
    param->fileName = path;
    RasterSaveRecord* job = record.release();
    if (!::Run(kTextSavingSegment, &SaveRasterRegionJob, job, &ViewResultFunction, param))
        delete job;  // never started: the record is still ours (the runner disposed of param)
}

// Asks for the destination with the "WorkDir" setting as the start folder. Returns FALSE on cancel
// or on an empty name.
BOOL CRasterView::AskSavePath(CString& path)
{
    const CString folder = GetStringValue("\\Settings\\General", "WorkDir");
    CInfoFileDialog dialog(FALSE, "rdp", nullptr, 0xC006, kTextSaveFilter, m_notify);
    // `folder` lives until the function returns, so the pointer handed to the dialog stays valid
    // through DoModal. An empty setting leaves the start folder to the dialog.
    dialog.m_ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.c_str();
    if (dialog.DoModal() != IDOK) return FALSE;
    path = dialog.GetPathName();
    return path.IsEmpty() ? FALSE : TRUE;
}

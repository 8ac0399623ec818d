/*
 * Keeps CViewRect's stack of layer views. Each Add method appends a new view, and the first view
 * appended while no layer is active becomes the active one. A raster or composite first layer also
 * sets the window's geo-transform. A view that fails to open is removed again and
 * AfterStackEmptied runs. The file-based and blank adders also post kViewerFailed to the parent.
 * The forwarders at the end pass a request on only when the active view is of the matching kind;
 * otherwise they return a fixed value.
 */
#include <memory>

#include "outside/basecore/geo_tags.h"
#include "viewer/core/raster_view.h"
#include "viewer/core/rgb_view.h"
#include "viewer/core/view_result_param.h"
#include "viewer/core/vector_view.h"
#include "viewer/core/view_rect.h"
#include "viewer/core/viewer_messages.h"

void CViewRect::LoadGeoReference(const CRDPLayer& layer)
{
    SGeoTags tags;
    ReadGeoTags(layer, &tags);
    SetGeoReference(tags, m_CoordLaw.LoadData(layer));
}

void CViewRect::LoadGeoReference(const char* file)
{
    SGeoTags tags;
    ReadGeoTags(file, &tags);
    SetGeoReference(tags, m_CoordLaw.LoadData(file));
}

// Starts again from an empty transform. A loaded coordinate law makes it equal to the tags'
// transform, and a geo transform built from the tags replaces that and sets m_bGeoTransform.
// Without a readout in the tags, the compact flag is 0.
void CViewRect::SetGeoReference(const SGeoTags& tags, BOOL lawLoaded)
{
    m_bGeoTransform = FALSE;
    m_bGeoCompact = tags.hasReadout ? tags.compact : 0;
    m_Transform = TransformMatrix{};
    if (lawLoaded) EquateTransform(tags.transform, &m_Transform);
    TransformMatrix geo;
    if (MakeGeoTransform(tags, &geo)) {
        m_Transform = geo;
        m_bGeoTransform = TRUE;
    }
}

namespace {

/// Tells the parent that a layer could not be shown (no record: wParam 0), or, with a record
/// whose argument says why, that its file was cut short while it was read or that too many
/// files are open.
void PostFailure(CWnd* self, int why = 0)
{
    CWnd* parent = self->GetParent();
    if (!parent) return;
    if (!why) {
        parent->PostMessage(WM_VIEWER, 0, kViewerFailed);
        return;
    }
    // The record travels with the message; if posting fails it is freed here.
    auto* note = new CViewNotify(-1, why);
    if (!platform::PostMessageOwning(parent->GetSafeHwnd(), WM_VIEWER, reinterpret_cast<WPARAM>(note),
                                     kViewerFailed, [note] { delete note; }))
        delete note;
}

}  // namespace

int CViewRect::AddTransformedLayer(const char* file, int component, double stretchLow, double stretchHigh,
                                   int stretchMethod, int openMode, CMeterInfoBase* meter, CStatusBar* status)
{
    auto* view = new CRasterView;
    // Taken before AppendView, which would otherwise make m_nActive look taken.
    const bool first = m_nActive < 0;
    const int index = AppendView(view);
    if (first) m_nActive = index;
    if (!file || !view->Open(view->GetIndex(), this, file, component, stretchLow, stretchHigh, stretchMethod,
                             openMode, meter, status)) {
        // Both reasons are read before RemoveViewAt takes the view out of the stack.
        const bool tooMany = view->OpenFailedTooManyFiles();
        const bool cut = view->OpenFailedCut();
        RemoveViewAt(index);
        // Only a failed first layer clears the window's coordinates; a later one leaves those of
        // the layers already shown.
        if (first) {
            m_bGeoTransform = FALSE;
            m_Transform = TransformMatrix{};
            m_CoordLaw.Reset();
        }
        AfterStackEmptied();
        // A cut file wins over the too-many-files reason. With neither, the parent gets the plain
        // failure, with no record.
        PostFailure(this, cut ? kViewerFailedCut : tooMany ? kViewerFailedTooManyFiles : 0);
        return -1;
    }
    // The first layer's tags give the window its coordinates, read from the layer just opened.
    if (first) LoadGeoReference(*view->GetSourceLayer(1));
    // One byte per pixel unless an earlier layer already set a size, such as the 3 a composite
    // first layer sets.
    if (m_nBytesPerPixel == 0) m_nBytesPerPixel = 1;
    return index;
}

// Samples come from memory, so no geo reference is loaded, and a failure posts nothing to the
// parent. A null name is passed as an empty one.
int CViewRect::AddRasterLayer(const char* name, void* samples, int width, int height, int dataType,
                              BYTE* pyramid, PalitraTag* palette, double low, double high,
                              CMeterInfoBase* meter, CStatusBar* status)
{
    auto* view = new CRasterView;
    const bool first = m_nActive < 0;
    const int index = AppendView(view);
    if (first) m_nActive = index;
    if (!view->OpenBuffer(view->GetIndex(), this, name ? name : "", samples, width, height, dataType, pyramid,
                          palette, low, high, meter, status)) {
        RemoveViewAt(index);
        AfterStackEmptied();
        return -1;
    }
    if (m_nBytesPerPixel == 0) m_nBytesPerPixel = 1;
    return index;
}

int CViewRect::AddBlankLayer(const char* path, int width, int height, int dataType, int stretchMethod,
                             CMeterInfoBase* meter, CStatusBar* status)
{
    auto* view = new CRasterView;
    const bool first = m_nActive < 0;
    const int index = AppendView(view);
    if (first) {
        m_nActive = index;
        // A blank layer brings no tags, so a first one leaves the window without a geo-transform.
        m_bGeoTransform = FALSE;
    }
    // A failed creation reports itself to this window once; that late report finds no
    // view and stops here, and the parent hears of the failure from the post below.
    if (!path || !view->CreateBlank(view->GetIndex(), this, path, width, height, dataType, stretchMethod,
                                    meter, status)) {
        RemoveViewAt(index);
        AfterStackEmptied();
        PostFailure(this);
        return -1;
    }
    if (m_nBytesPerPixel == 0) m_nBytesPerPixel = 1;
    return index;
}

int CViewRect::AddRgbLayer(ViewResultParam* red, ViewResultParam* green, ViewResultParam* blue,
                           CMeterInfoBase* meter, CStatusBar* status)
{
    auto* view = new CRGBView;
    const bool first = m_nActive < 0;
    const int index = AppendView(view);
    if (first) {
        m_nActive = index;
        // A first composite takes its coordinates from the red channel's file, or from an empty
        // name when red is null, and shows three bytes per pixel.
        LoadGeoReference(red ? static_cast<const char*>(red->fileName) : "");
        m_nBytesPerPixel = 3;
    } else {
        // The picture shown stays until the composite is ready: one that fails leaves it.
        m_nReplacingId = view->GetIndex();
        m_strReplacingGeo = red ? red->fileName : CString();
    }
    view->OpenLayers(view->GetIndex(), this, red, green, blue, meter, status);
    return index;
}

int CViewRect::AddVectorLayer(CVectorImage* image)
{
    // A vector layer is sized to the current image, so it needs an active layer below it; a null
    // image is refused too.
    if (m_nActive < 0 || !image) return -1;
    auto* view = new CVectorView;
    const int index = AppendView(view);
    view->Set(view->GetIndex(), image, m_nImageWidth, m_nImageHeight);
    view->SetShown(TRUE);
    m_bPainted = FALSE;
    Redraw();
    return index;
}

int CViewRect::AddFigureLayer(int flags, BOOL redraw)
{
    if (m_nActive < 0) return -1;
    if (!m_FigureLayer.GetView()) {
        // GetViewCount() is the index the figure view gets from the AppendView just below.
        CFigureView* view = m_FigureLayer.CreateView(GetViewCount(), m_nImageWidth, m_nImageHeight);
        AppendView(view);
        view->SetShown(TRUE);
    }
    // One pointer and one measure line at a time: asking again keeps the one there is.
    if ((flags & 1) && !m_pPointer) {
        m_pPointer = m_FigureLayer.AddPointerFigure();
        // The pointer starts at (-1, -1).
        if (m_pPointer) m_pPointer->SetPosition(CPoint(-1, -1));
    }
    if ((flags & 2) && !m_pMeasure) {
        m_pMeasure = m_FigureLayer.AddPolyFigure();
        // The measure line reads its coordinates through the window's own coordinate law.
        if (m_pMeasure) m_pMeasure->SetCoordLaw(&m_CoordLaw);
    }
    if (redraw) {
        m_bPainted = FALSE;
        Redraw();
    }
    return GetViewCount() - 1;
}

// --- forwarders that only a raster view answers ---------------------------------------------------

namespace {

CRasterView* AsRaster(CVirtualView* view)
{
    // The kind is checked before the cast, so a null view or any other kind of view gives nullptr.
    return view && view->GetViewKind() == kViewKindSingleBand ? dynamic_cast<CRasterView*>(view) : nullptr;
}

}  // namespace

int CViewRect::Redisplay(CMeterInfoBase* meter, CStatusBar* status, int complexMode, double stretchLow,
                         double stretchHigh, int stretchMethod)
{
    CRasterView* view = AsRaster(GetActiveView());
    return view ? view->Redisplay(meter, status, complexMode, stretchLow, stretchHigh, stretchMethod) : 0;
}

int CViewRect::StartTuneRepresentation(ViewResultParam* red, ViewResultParam* green, ViewResultParam* blue)
{
    auto* view = dynamic_cast<CRGBView*>(GetActiveView());
    if (!view) return 0;
    return view->ReopenLayers(red, green, blue, nullptr, nullptr);
}

int CViewRect::Reopen(const char* path)
{
    CRasterView* view = AsRaster(GetActiveView());
    return view && path ? view->Reopen(path) : 0;
}

int CViewRect::CalcStatistics(int a, CMeterInfoBase* meter, CStatusBar* status, int flag)
{
    CRasterView* view = AsRaster(GetActiveView());
    // Statistics start only for flag 1 on a raster view; every other case returns 1 and starts
    // nothing.
    if (flag != 1 || !view) return 1;
    return view->StartStatistics(a, meter, status, 0);
}

void CViewRect::ShowComplexComponent(int mode)
{
    if (CRasterView* view = AsRaster(GetActiveView())) view->SelectModeColorMap(mode);
}

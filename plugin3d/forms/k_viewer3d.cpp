/*
 * Ties each drawing system to a viewer window that shows its picture. A slot component, made on
 * the user-interface thread through the form links, makes the window only when Form is asked for
 * it; until then it keeps the placement record it read, and a save writes that record back. The
 * viewer shows the system's bitmap below a flat caption and fits itself to the picture when a
 * change ends. A user resize is passed back to the system as a new image size. System events may
 * come from any thread, so they are posted to the window's handle and handled in WndProc. The
 * placement is a fixed block: the normal rectangle, the flags, the z depth, then the setup form's
 * part. A single click object serves the popup entries, and a modal picker lists the project's
 * cameras as a tree.
 */
#include "plugin3d/forms/k_viewer3d.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/forms/dialogs.h"
#include "platform/forms/extctrls.h"
#include "platform/forms/menus.h"
#include "platform/forms/stdctrls.h"
#include "platform/gdi/dc.h"
#include "platform/window/ui_thread.h"
#include "plugin3d/forms/k_flat_caption.h"
#include "plugin3d/forms/k_tree_mirror.h"
#include "plugin3d/forms/k_viewer3d_setup.h"
#include "plugin3d/model/core/k_form_links.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "plugin3d/model/scene/k_drawing_system3d.h"
#include "plugin3d/model/scene/k_project3d.h"
#include "plugin3d/model/scene/k_project_helpers.h"

IMPLEMENT_TCLASS(TKViewer3D, TForm)
IMPLEMENT_TCLASS(TKViewer3DSlot, TComponent)
IMPLEMENT_TCLASS(TKSelectCameraForm, TForm)

namespace {

// Height in pixels of the caption strip above the picture: FormPaint copies the bitmap below it,
// FitToPicture adds it to the wanted client height and FormResize takes it off again.
constexpr int kCaptionHeight = 24;
// The caption shown while no drawing system is attached.
constexpr char kNoSystemCaption[] = "Viewer3D";
constexpr char kSetupSuffix[] = " : Setup";

// Placement flags of the viewer's block.
// The short cuts of the popup's entries: F2 and F3.
constexpr UINT kSaveKey = VK_F1 + 1, kSetupKey = VK_F1 + 2;
// Bits of the flags word, which sits at byte 16 of the placement block. kSetupVisible records
// m_setupWasVisible; when neither kNormal nor kMaximized is set, ApplyPlacement minimizes the
// window.
constexpr std::uint32_t kVisible = 1, kSetupVisible = 2, kNormal = 4, kMaximized = 8;

}  // namespace

/// The click object of the drawing system's popup entries, one for the library: the viewer
/// and the project of the last popup request.
class TInternal_SetupMenuClickObject : public TObject {
    DECLARE_TCLASS(TInternal_SetupMenuClickObject)

    TInternal_SetupMenuClickObject() = default;
    // Called at every popup request, so the entries of any popup act on the viewer and project of
    // the latest request.
    void Keep(TKViewer3D* viewer, TObject* project)
    {
        m_viewer = viewer;
        m_project = project;
    }
    // Called as a viewer is destroyed, so that a later click cannot reach a freed form; a pair
    // that belongs to another viewer is left as it is.
    void Forget(TKViewer3D* viewer)
    {
        if (m_viewer == viewer) m_viewer = nullptr, m_project = nullptr;
    }
    void SetupClick(TObject*)
    {
        if (m_viewer) m_viewer->Setup()->Show();
    }
    void SelectCameraClick(TObject*)
    {
        // Needs both a project of the right class and a viewer with a system. The camera is
        // written back only when the picker returns true, and it may then be null.
        auto* project = ObjectAs<TKelvora3DProject>(m_project);
        TKDrawingSystem3D* system = m_viewer ? m_viewer->DrawingSystem() : nullptr;
        if (!project || !system) return;
        TKCustomProjectionSystem3D* camera = project->GetViewerCamera(system);
        if (SelectCamera("Select Camera", project, camera)) project->SetViewerCamera(system, camera);
    }

private:
    TKViewer3D* m_viewer = nullptr;
    TObject* m_project = nullptr;
};
IMPLEMENT_TCLASS(TInternal_SetupMenuClickObject, TObject)

namespace {

// Made at unit start and freed at unit end; while it is null, popup requests add no entries and
// return -1.
TInternal_SetupMenuClickObject* g_clickObject = nullptr;

// The entry is made with menu as its owner; the caller inserts it.
TMenuItem* MenuEntry(TPopupMenu* menu, const char* caption, TNotifyEvent click)
{
    TMenuItem* item = TMenuItem::New(menu);
    item->SetCaption(caption);
    item->SetOnClick(click);
    return item;
}

// Returns -1 for objects that are not drawing systems, for other request kinds and for a popup
// without a menu or click object, and 0 when it has handled the request.
std::int32_t DrawingSystemRequest(TKObjectRequest& request)
{
    auto* system = ObjectAs<TKDrawingSystem3D>(request.Object);
    if (!system) return -1;
    switch (request.Kind) {
        case korOpen:
            // ViewerOf makes the window through the slot's Form if it has none yet.
            if (TKViewer3D* viewer = ViewerOf(system)) viewer->Show();
            return 0;
        case korPopupMenu: {
            auto* menu = ObjectAs<TPopupMenu>(reinterpret_cast<TObject*>(request.Argument));
            if (!menu || !g_clickObject) return -1;
            // The default entries are added first; Setup then goes to index 1 and Select Camera to
            // index 2, just after the first entry.
            DefaultObjectRequest(request);
            menu->Items()->Insert(
                1, MenuEntry(menu, "Setup...",
                             TNotifyEvent::Of<&TInternal_SetupMenuClickObject::SetupClick>(g_clickObject)));
            menu->Items()->Insert(
                2, MenuEntry(
                       menu, "Select Camera...",
                       TNotifyEvent::Of<&TInternal_SetupMenuClickObject::SelectCameraClick>(g_clickObject)));
            // ViewerOf here also makes the window if there is none, so that Setup has a form to
            // show.
            g_clickObject->Keep(ViewerOf(system), request.Project);
            return 0;
        }
        default:
            return -1;
    }
}

// The drawing system's side of its viewer, on the user-interface thread whoever asks. The
// window itself waits until it is asked for.
TComponent* CreateViewer(TKDrawingSystem3D* system)
{
    // The result is returned from the call, so the slot exists once this returns. The slot has no
    // owner and goes only through FreeViewer.
    return platform::CallOnUiThread([system]() -> TComponent* {
        TKViewer3DSlot* slot = TKViewer3DSlot::New(nullptr);
        slot->SetDrawingSystem(system);
        return slot;
    });
}

void FreeViewer(TComponent* viewer)
{
    // Freeing the slot also frees its window, in BeforeDestruction.
    platform::RunOnUiThread([viewer] { FreeObject(viewer); });
}

int SaveViewer(TComponent* viewer, TKObjectsStream* stream)
{
    auto* slot = ObjectAs<TKViewer3DSlot>(viewer);
    // A component that is not a slot writes nothing and reports zero bytes.
    return slot ? slot->SaveToStream(stream) : 0;
}

int LoadViewer(TComponent* viewer, TKObjectsStream* stream)
{
    auto* slot = ObjectAs<TKViewer3DSlot>(viewer);
    return slot ? slot->LoadFromStream(stream) : 0;
}

void StartViewerUnit()
{
    // The click object is made before the handler is registered, so no popup request can find it
    // null while the unit runs.
    g_clickObject = new TInternal_SetupMenuClickObject;
    RegisterRequestHandler(TKDrawingSystem3D::StaticClass(), DrawingSystemRequest);
    RegisterClassGlyph("TKDrawingSystem3D_64", 64, TKDrawingSystem3D::StaticClass(), true);
    // Read, changed and written back, so that links set by other units are kept.
    TKFormLinks links = FormLinks();
    links.createViewer = CreateViewer;
    links.freeViewer = FreeViewer;
    links.saveViewer = SaveViewer;
    links.loadViewer = LoadViewer;
    SetFormLinks(links);
}

// Undoes StartViewerUnit in reverse order: the links first, then the handler, and last the click
// object, so that no new request can reach a freed object.
void EndViewerUnit()
{
    TKFormLinks links = FormLinks();
    links.createViewer = nullptr;
    links.freeViewer = nullptr;
    links.saveViewer = nullptr;
    links.loadViewer = nullptr;
    SetFormLinks(links);
    UnregisterRequestHandler(TKDrawingSystem3D::StaticClass(), DrawingSystemRequest);
    FreeAndNil(g_clickObject);
}

}  // namespace

const TUnitInfo kKViewer3DUnit{"KViewer3DUn", StartViewerUnit, EndViewerUnit};

// May make the window, moving to the user-interface thread to do so. Returns null for a null
// system or a viewer that is not a slot.
TKViewer3D* ViewerOf(TKDrawingSystem3D* system)
{
    auto* slot = system ? ObjectAs<TKViewer3DSlot>(system->Viewer()) : nullptr;
    return slot ? slot->Form() : nullptr;
}

// Never makes a window: it returns null until Form has made one.
TKViewer3D* MadeViewerOf(TKDrawingSystem3D* system)
{
    auto* slot = system ? ObjectAs<TKViewer3DSlot>(system->Viewer()) : nullptr;
    return slot ? slot->MadeForm() : nullptr;
}

// Takes each made window's current place into its block before a save; each viewer is looked up by
// its index in the project.
void CaptureViewerPlacements(TKelvora3DProject* project)
{
    if (!project) return;
    for (int i = 0; i < project->ViewerCount(); ++i) {
        auto* system = ObjectAs<TKDrawingSystem3D>(project->GetDrawingSystem(i));
        // A viewer without a window writes what its slot keeps: no window is made for a save.
        if (TKViewer3D* viewer = MadeViewerOf(system)) viewer->CapturePlacement();
    }
}

// --- TKViewer3DSlot -------------------------------------------------------------------------

TKViewer3DSlot::TKViewer3DSlot() : m_self(std::make_shared<TKViewer3DSlot*>(this)) {}

// m_self is cleared first, so a reopen callback queued by LoadFromStream finds no slot. The window
// is then taken out with a single exchange and its notification removed before it is freed, so
// Notification does not run for it.
void TKViewer3DSlot::BeforeDestruction()
{
    *m_self = nullptr;
    if (TKViewer3D* form = m_form.exchange(nullptr)) {
        form->RemoveFreeNotification(this);
        FreeObject(form);
    }
    TComponent::BeforeDestruction();
}

// When the window is freed elsewhere, for example when it closes, m_form is cleared and the next
// Form call makes a new window.
void TKViewer3DSlot::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == m_form.load()) m_form.store(nullptr);
}

// A call from another thread is carried to the user-interface thread and waits there. The new form
// is stored under the mutex before it is attached; m_formPlaced stays false until it is placed, so
// a save from another thread meanwhile writes the kept block.
TKViewer3D* TKViewer3DSlot::Form()
{
    if (TKViewer3D* made = m_form.load()) return made;
    if (!platform::IsUiThread()) return platform::CallOnUiThread([this] { return Form(); });
    TKViewer3D* form = TKViewer3D::New(nullptr);
    form->FreeNotification(this);
    bool placed = false;
    TKViewer3D::TPlacementBlock block;
    {
        std::lock_guard lock(m_mutex);
        m_form.store(form);
        m_formPlaced = false;  // a save meanwhile writes the record kept, not the bare window's
        placed = m_placed;
        block = m_block;
    }
    // A loaded record puts the window at its saved place. Otherwise SetDrawingSystem fits the
    // window to the picture and takes its place.
    if (placed)
        form->AttachPlaced(m_system, TKViewer3D::ReadPlacement(block));
    else
        form->SetDrawingSystem(m_system);
    {
        std::lock_guard lock(m_mutex);
        m_placed = false;  // the window keeps its place from now on
        m_formPlaced = true;
    }
    return form;
}

// Reads from the form only once Form has finished placing it; before that the kept block is
// written unchanged. The return value is the number of bytes written.
int TKViewer3DSlot::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return 24;
    TKViewer3D* form = nullptr;
    TKViewer3D::TPlacementBlock block;
    {
        std::lock_guard lock(m_mutex);
        if (m_formPlaced) form = m_form.load();
        block = m_block;
    }
    if (form) return form->SaveToStream(stream);
    stream->Write(block.data(), TKViewer3D::kPlacementBytes);
    return TKViewer3D::kPlacementBytes;
}

// With a window, the window reads the record itself. Otherwise the block is kept and marked
// placed, so Form later puts the window there.
int TKViewer3DSlot::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    if (TKViewer3D* form = m_form.load()) return form->LoadFromStream(stream);
    // Kept as read, so that a save before the window is made writes what the load read.
    TKViewer3D::TPlacementBlock block;
    stream->ReadBytes(block.data(), TKViewer3D::kPlacementBytes);
    const TKViewer3D::TViewerPlacement place = TKViewer3D::ReadPlacement(block);
    {
        std::lock_guard lock(m_mutex);
        m_block = block;
        m_placed = true;
    }
    if (auto* project = ObjectAs<TKelvora3DProject>(stream->GetProject())) {
        // Shown after the load, on the user-interface thread: the window is made then.
        const std::weak_ptr<TKViewer3DSlot*> self = m_self;
        const auto window = [self](bool setup) -> HWND {
            const std::shared_ptr<TKViewer3DSlot*> alive = self.lock();
            TKViewer3DSlot* slot = alive ? *alive : nullptr;
            TKViewer3D* form = slot ? slot->Form() : nullptr;
            if (!form) return nullptr;
            // Asking for either handle makes the window, through Form, if it has none yet.
            if (!setup) return form->GetSafeHwnd();
            return form->Setup() ? form->Setup()->GetSafeHwnd() : nullptr;
        };
        if (place.setupFlags & 1)
            project->AddReopenedWindow([window] { return window(true); }, place.setupDepth);
        if (place.flags & kVisible)
            project->AddReopenedWindow([window] { return window(false); }, place.depth);
    }
    return TKViewer3D::kPlacementBytes;
}

// --- TKViewer3D -----------------------------------------------------------------------------

std::vector<THandler> TKViewer3D::Handlers()
{
    // Binds the form's named events to these methods.
    return {FORM_HANDLER(FormCreate), FORM_HANDLER(FormDestroy),   FORM_HANDLER(FormHide),
            FORM_HANDLER(FormShow),   FORM_HANDLER(FormPaint),     FORM_HANDLER(FormResize),
            FORM_HANDLER(Save1Click), FORM_HANDLER(SetupMenuClick)};
}

void TKViewer3D::Loaded()
{
    KFlatCaption1 = FindControl<TKFlatCaption>("KFlatCaption1");
    PopupMenu1 = FindControl<TPopupMenu>("PopupMenu1");
    Save1 = FindControl<TMenuItem>("Save1");
    SetupMenu = FindControl<TMenuItem>("SetupMenu");
    SaveDialog1 = FindControl<TSaveDialog>("SaveDialog1");
}

void TKViewer3D::FormCreate(TObject*)
{
    // The handle is taken once here, so SystemEvent can post from any thread without asking the
    // form. m_created is set last, which keeps SetDrawingSystem and WM_USER inert until setup is
    // done.
    m_handle = GetSafeHwnd();
    m_system = nullptr;
    m_setupWasVisible = false;
    m_inResize = false;
    m_setup = TKViewer3DSetup::New(nullptr);
    m_setup->SetDrawingSystem(nullptr);
    KFlatCaption1->SetHeight(kCaptionHeight);
    const int screenWidth = Screen ? Screen->Width() : 0, screenHeight = Screen ? Screen->Height() : 0;
    // Centred on the screen: a 1920 by 1080 screen with an 800 by 600 form gives left 560 and top
    // 240.
    SetBounds((screenWidth - Width()) / 2, (screenHeight - Height()) / 2, Width(), Height());
    UpdateCaptions();
    m_created = true;
}

void TKViewer3D::FormDestroy(TObject*)
{
    // Set first, so that posted events, SetDrawingSystem and resizes return at once while the form
    // is being torn down.
    m_destroying = true;
    if (g_clickObject) g_clickObject->Forget(this);
    if (m_setup) {
        m_setup->SetDrawingSystem(nullptr);
        FreeAndNil(m_setup);
    }
    // Unsubscribed so the system posts no more events here; events already queued are dropped by
    // the m_destroying check.
    if (m_system) m_system->Events().Remove(TKEventHandler::Of<&TKViewer3D::SystemEvent>(this));
    m_system = nullptr;
}

// Ignored before FormCreate, during destruction and for the system already attached. The handler
// moves from the old system to the new one, and the setup follows it.
void TKViewer3D::SetDrawingSystem(TKDrawingSystem3D* system)
{
    if (m_destroying || !m_created || system == m_system) return;
    const auto handler = TKEventHandler::Of<&TKViewer3D::SystemEvent>(this);
    if (m_system) m_system->Events().Remove(handler);
    m_system = system;
    if (m_system) m_system->Events().Add(handler);
    m_setup->SetDrawingSystem(system);
    // Sized to its picture before it is first shown, not just after.
    FitToPicture();
    CapturePlacement();
    // These two are only posted: the refit and the repaint run once the window's message loop
    // takes them.
    SystemEvent(system, kevChangeEnds, 0);
    SystemEvent(system, kevPictureRepainted, 0);
    UpdateCaptions();
}

// Any thread: the event waits in the window's queue and is handled on its thread.
void TKViewer3D::SystemEvent(TObject*, int code, std::intptr_t param)
{
    ++m_posted;
    ::PostMessage(m_handle, WM_USER, static_cast<WPARAM>(code), param);
}

// A WM_USER message carries a system event code in WParam; codes other than the three handled here
// are dropped.
void TKViewer3D::WndProc(TMessage& message)
{
    switch (message.Msg) {
        case WM_USER:
            if (m_destroying || !m_created) return;
            if (message.WParam == kevChangeEnds) {
                FitToPicture();
            } else if (message.WParam == kevNameChanged) {
                UpdateCaptions();
            } else if (message.WParam == kevPictureRepainted) {
                Invalidate();
                UpdateWindow();
            }
            return;
        case WM_ERASEBKGND:
            // The picture covers the client area.
            message.Result = 0;
            return;
        case WM_KEYDOWN:
            if (message.WParam == kSaveKey) {
                Save1Click(this);
                return;
            }
            if (message.WParam == kSetupKey) {
                SetupMenuClick(this);
                return;
            }
            break;
        default:
            break;
    }
    TForm::WndProc(message);
}

// The new size is the current size plus the gap between the wanted client area (image plus
// caption) and the current one. An 816 by 639 window with an 800 by 600 client and a 640 by 480
// image becomes 656 by 543. m_inResize stops FormResize from sending this size back, and it is
// reset if an exception is thrown.
void TKViewer3D::FitToPicture()
{
    if (m_inResize || !m_system) return;
    const CRect client = ClientRect();
    const int width = Width() + m_system->ImageWidth() - client.Width();
    const int height = Height() + m_system->ImageHeight() + kCaptionHeight - client.Height();
    if (width == Width() && height == Height()) return;
    m_inResize = true;
    try {
        // A hidden window keeps the state it is to be shown in.
        if (IsWindowVisible() && WindowState() != wsNormal) SetWindowState(wsNormal);
        SetWindowPos(nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
    } catch (...) {
        m_inResize = false;
        throw;
    }
    m_inResize = false;
}

void TKViewer3D::FormResize(TObject*)
{
    // Only the user resizes: a hidden window's sizes (its creation, its placing) leave the
    // picture as it is.
    if (m_inResize || !m_created || m_destroying || !m_system || !IsWindowVisible()) return;
    const CRect client = ClientRect();
    m_inResize = true;
    try {
        m_system->SetImageSize(client.Width(), std::max<int>(client.Height() - kCaptionHeight, 0));
    } catch (...) {
        m_inResize = false;
        throw;
    }
    m_inResize = false;
}

void TKViewer3D::Paint()
{
    // Cleared first, so that if FormPaint copies nothing the whole client area is filled.
    m_pictureArea = {};
    if (OnPaint) OnPaint(this);
    // The form's colour goes only where the picture did not: filling the whole client under a
    // picture that covers it cost as much as the picture's copy on every repaint.
    TCanvas* canvas = Canvas();
    const HDC dc = canvas ? canvas->Handle() : nullptr;
    if (!dc) return;
    // The DC is saved so the clip exclusion is undone afterwards and later drawing is not clipped.
    const int saved = SaveDC(dc);
    if (!m_pictureArea.IsRectEmpty())
        ExcludeClipRect(dc, m_pictureArea.left, m_pictureArea.top, m_pictureArea.right, m_pictureArea.bottom);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    RestoreDC(dc, saved);
}

void TKViewer3D::FormPaint(TObject*)
{
    if (!IsWindowVisible() || !m_system) return;
    TKMemoryBitmap* bitmap = m_system->Bitmap();
    TCanvas* canvas = Canvas();
    const HDC target = canvas ? canvas->Handle() : nullptr;
    if (!bitmap || !target) return;
    // The sizes first: the image job holds the drawing system's lock while it waits for the
    // canvas, so asking the drawing system with the canvas held would deadlock the two.
    const std::int32_t width = m_system->ImageWidth();
    const std::int32_t height = m_system->ImageHeight();
    // Held while the pixels are copied, so the image job cannot write the bitmap during the copy;
    // both paths past this point reach UnlockCanvas.
    bitmap->LockCanvas();
    const HPALETTE palette = bitmap->Palette();
    const HPALETTE old = palette ? SelectPalette(target, palette, FALSE) : nullptr;
    // Copied at the requested size just below the caption.
    BitBlt(target, 0, kCaptionHeight, width, height, bitmap->Canvas(), 0, 0, SRCCOPY);
    if (palette) SelectPalette(target, old, FALSE);
    // What the copy covered: the part of the requested size the bitmap has pixels for.
    BITMAP shape{};
    // A requested 640 by 480 picture from a 600-pixel-wide bitmap gives the area 0,24 to 600,504;
    // Paint fills the rest.
    if (HGDIOBJ pixels = GetCurrentObject(bitmap->Canvas(), OBJ_BITMAP);
        pixels && GetObject(pixels, sizeof shape, &shape) == int(sizeof shape))
        m_pictureArea = CRect(0, kCaptionHeight, std::max<int>(0, std::min<int>(shape.bmWidth, width)),
                              kCaptionHeight + std::max<int>(0, std::min<int>(shape.bmHeight, height)));
    bitmap->UnlockCanvas();
}

HPALETTE TKViewer3D::GetPalette()
{
    // For colour type 1 the bitmap's palette is returned, the same one that FormPaint selects for
    // its copy; any other type uses the form's own palette.
    if (m_system && m_system->ColorType() == 1 && m_system->Bitmap()) return m_system->Bitmap()->Palette();
    return TForm::GetPalette();
}

void TKViewer3D::FormHide(TObject*)
{
    if (!m_setup) return;
    // Stored so that FormShow brings the setup back when the viewer is shown again; the setup is
    // hidden along with its viewer.
    m_setupWasVisible = m_setup->IsWindowVisible();
    m_setup->Hide();
}

void TKViewer3D::FormShow(TObject*)
{
    if (m_setup) m_setup->SetVisible(m_setupWasVisible);
}

void TKViewer3D::UpdateCaptions()
{
    const std::string text = m_system ? m_system->Name() : std::string(kNoSystemCaption);
    SetCaption(text);
    KFlatCaption1->SetCaption(text);
    KFlatCaption1->SetHeight(kCaptionHeight);
    // The setup's caption follows the system's name, with the suffix added.
    if (m_setup) m_setup->KFlatCaption1->SetCaption(text + kSetupSuffix);
}

bool TKViewer3D::SaveBitmap(const std::string& fileName)
{
    if (!m_system) return false;
    // The lock is held for the whole save, so a setup bracket cannot begin between the check and
    // the write.
    TKObjectLock lock(*m_system);
    // Inside a setup bracket the picture is being rebuilt: nothing is written.
    if (m_system->InSetup()) return false;
    std::string name = fileName;
    // A name without an extension gets .bmp: "view" becomes "view.bmp", while "view.png" is kept
    // as it is.
    if (!std::filesystem::path(name).has_extension()) name += ".bmp";
    return m_system->Bitmap() && m_system->Bitmap()->SaveToFile(name);
}

void TKViewer3D::Save1Click(TObject*)
{
    if (!m_system) return;
    if (SaveDialog1->Execute()) SaveBitmap(SaveDialog1->FileName());
}

void TKViewer3D::SetupMenuClick(TObject*)
{
    if (m_setup) m_setup->Show();
}

// The block holds the normal rectangle in bytes 0 to 15, the flags in 16 to 19, the z depth in 20
// to 23 and then the setup's own part. The setup's visibility is read only while the viewer is
// shown; a hidden viewer keeps the value FormHide stored.
void TKViewer3D::CapturePlacement()
{
    WINDOWPLACEMENT placement{};
    placement.length = 44;
    GetWindowPlacement(&placement);
    const bool visible = IsWindowVisible();
    if (visible && m_setup) m_setupWasVisible = m_setup->IsWindowVisible();
    std::uint32_t flags = 0;
    if (visible) flags |= kVisible;
    if (m_setupWasVisible) flags |= kSetupVisible;
    const TWindowState state = WindowState();
    if (state == wsNormal) flags |= kNormal;
    if (state == wsMaximized) flags |= kMaximized;
    const RECT& normal = placement.rcNormalPosition;
    const std::int32_t values[6] = {normal.left,
                                    normal.top,
                                    normal.right,
                                    normal.bottom,
                                    static_cast<std::int32_t>(flags),
                                    static_cast<std::int32_t>(WindowZDepth(GetSafeHwnd()))};
    std::array<std::uint8_t, kPlacementBytes> block{};
    std::memcpy(block.data(), values, sizeof values);
    if (m_setup) m_setup->WritePlacement(block.data() + sizeof values);
    // Written under the mutex, because SaveToStream may read m_placement on a job's thread.
    std::lock_guard lock(m_placementMutex);
    m_placement = block;
}

int TKViewer3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return 24;
    // A save on a job's thread writes the place taken last on this window's thread: asking
    // the window there would wait for a thread that may wait for the drawing system's lock,
    // which the saving thread holds.
    if (platform::IsUiThread()) CapturePlacement();
    std::array<std::uint8_t, kPlacementBytes> block;
    {
        std::lock_guard lock(m_placementMutex);
        block = m_placement;
    }
    stream->Write(block.data(), kPlacementBytes);
    return kPlacementBytes;
}

// The record of a window never made: a zero rectangle and zero depth, with only kNormal in the
// flags word at byte 16, which comes just after the four rectangle values.
TKViewer3D::TPlacementBlock TKViewer3D::UnplacedBlock()
{
    TPlacementBlock block{};
    const std::uint32_t normal = kNormal;
    std::memcpy(block.data() + 16, &normal, sizeof normal);
    return block;
}

// Reads the fields in the order CapturePlacement wrote them, each by the size of its own type,
// starting at offset 0: the rectangle takes bytes 0 to 15, the flags 16 and the depth 20.
TKViewer3D::TViewerPlacement TKViewer3D::ReadPlacement(const TPlacementBlock& block)
{
    TViewerPlacement place;
    std::size_t at = 0;
    const auto read = [&](auto& value) {
        std::memcpy(&value, block.data() + at, sizeof value);
        at += sizeof value;
    };
    for (std::int32_t& value : place.rect) read(value);
    read(place.flags);
    read(place.depth);
    read(place.setupLeft);
    read(place.setupTop);
    read(place.setupDepth);
    read(place.setupFlags);
    return place;
}

int TKViewer3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    TPlacementBlock block;
    stream->ReadBytes(block.data(), kPlacementBytes);
    const TViewerPlacement place = ReadPlacement(block);
    if (platform::IsUiThread()) {
        // On the user-interface thread the window is placed at once.
        ApplyPlacement(place);
    } else {
        // A load's job only reads the record: the windows are placed on their own thread,
        // after what the job handed over before and before the project shows them. Waiting
        // for that thread here could wait for one that waits for the drawing system's lock,
        // which the loading thread holds.
        const HWND handle = GetSafeHwnd();
        platform::PostToUiThread([handle, place] {
            // Looked up by handle when the posted call runs, so a window freed in the meantime is
            // simply skipped.
            if (auto* viewer = ObjectAs<TKViewer3D>(FindFormByHandle(handle))) viewer->ApplyPlacement(place);
        });
    }
    if (auto* project = ObjectAs<TKelvora3DProject>(stream->GetProject())) {
        // Registered so the project shows them after the load; the setup form is registered only
        // when its flag bit was saved.
        if ((place.setupFlags & 1) && m_setup)
            project->AddReopenedWindow(m_setup->GetSafeHwnd(), place.setupDepth);
        if (place.flags & kVisible) project->AddReopenedWindow(GetSafeHwnd(), place.depth);
    }
    return kPlacementBytes;
}

// Used by Form for a new window made from a loaded record. The window takes the saved place rather
// than being fitted, so only a repaint is posted.
void TKViewer3D::AttachPlaced(TKDrawingSystem3D* system, const TViewerPlacement& place)
{
    if (m_destroying || !m_created || system == m_system) return;
    m_system = system;
    if (m_system) m_system->Events().Add(TKEventHandler::Of<&TKViewer3D::SystemEvent>(this));
    m_setup->SetDrawingSystem(system);
    ApplyPlacement(place);
    SystemEvent(system, kevPictureRepainted, 0);
}

void TKViewer3D::ApplyPlacement(const TViewerPlacement& place)
{
    if (place.Unplaced()) {
        // Saved before its window was ever made: it opens where a new window does, around
        // its picture.
        m_setupWasVisible = (place.flags & kSetupVisible) != 0;
        FitToPicture();
        UpdateCaptions();
        CapturePlacement();
        return;
    }
    // The setup is placed first, from its own fields in the block.
    if (m_setup) m_setup->ApplyPlacement(place.setupLeft, place.setupTop, place.setupFlags);
    // Placing the window gives the picture no new size: the picture was loaded with its own.
    m_inResize = true;
    try {
        // A damaged file may hold any four numbers: the size is taken in 64 bits and the
        // window is held to the screen.
        const auto extent = [](std::int32_t from, std::int32_t to) {
            return static_cast<int>(std::clamp<std::int64_t>(std::int64_t(to) - from, 0, INT_MAX));
        };
        PlaceFormOnScreen(this, place.rect[0], place.rect[1], extent(place.rect[0], place.rect[2]),
                          extent(place.rect[1], place.rect[3]), false, false);
    } catch (...) {
        m_inResize = false;
        throw;
    }
    m_inResize = false;
    m_setupWasVisible = (place.flags & kSetupVisible) != 0;
    // With neither state bit set, the window is minimized.
    if (!(place.flags & kNormal)) SetWindowState((place.flags & kMaximized) ? wsMaximized : wsMinimized);
    UpdateCaptions();
    // Taken again so the kept block matches where the window really ended up after
    // PlaceFormOnScreen kept it on the screen.
    CapturePlacement();
}

// --- the camera picker ----------------------------------------------------------------------

std::vector<THandler> TKSelectCameraForm::Handlers()
{
    return {FORM_HANDLER(FormCreate), FORM_HANDLER(FormDestroy), FORM_HANDLER(FormResize),
            FORM_HANDLER(TreeView1DblClick), FORM_HANDLER(TreeView1MouseDown)};
}

void TKSelectCameraForm::Loaded()
{
    KFlatCaption1 = FindControl<TKFlatCaption>("KFlatCaption1");
    TreeView1 = FindControl<TTreeView>("TreeView1");
    Panel1 = FindControl<TPanel>("Panel1");
    OkBtn = FindControl<TButton>("OkBtn");
    CancelBtn = FindControl<TButton>("CancelBtn");
}

void TKSelectCameraForm::FormCreate(TObject*)
{
    // A root branch kept for the form's whole life; SelectCamera fills it.
    m_root = TKDataBranch::NewNamed("");
}

void TKSelectCameraForm::FormDestroy(TObject*)
{
    // The tree's items are cleared before the branches they point to are freed.
    TreeView1->Items()->Clear();
    FreeAndNil(m_root);
}

void TKSelectCameraForm::FormResize(TObject*)
{
    // Keeps the buttons at the right edge. A 400-pixel client with 75-pixel buttons puts Cancel at
    // 317 and OK at 238.
    CancelBtn->SetLeft(ClientRect().Width() - CancelBtn->Width() - 8);
    OkBtn->SetLeft(CancelBtn->Left() - OkBtn->Width() - 4);
}

void TKSelectCameraForm::TreeView1MouseDown(TObject*, TMouseButton, TShiftState, int x, int y)
{
    // Kept because the double-click event carries no position.
    m_lastPress = CPoint(x, y);
}

void TKSelectCameraForm::TreeView1DblClick(TObject*)
{
    // Only a double click on a node's label accepts the dialog; a double click anywhere else does
    // nothing.
    if (TreeView1->GetHitTestInfoAt(m_lastPress.x, m_lastPress.y) & htOnLabel) SetModalResult(mrOk);
}

// Returns false without a project or on cancel, and camera is then null. On OK it returns true,
// with camera set to the selected branch's object if that object is a camera, and null otherwise.
bool SelectCamera(const std::string& caption, TKelvora3DProject* project, TKCustomProjectionSystem3D*& camera)
{
    if (!project) return false;
    TOwned<TKSelectCameraForm> form(TKSelectCameraForm::New(nullptr));
    form->KFlatCaption1->SetCaption(caption);
    TKDataBranch* root = form->Root();
    TKDataBranch* found = nullptr;
    {
        // A new child of the emptied root receives the cameras; RequestFillBranch runs between the
        // two locked blocks, not inside either.
        TKDataBranch* list = TKDataBranch::NewNamed("");
        {
            const TKTreeLock lock;
            root->SetCount(0);
            root->AddChild(list);
        }
        RequestFillBranch(project, project->Cameras(), list);
        const TKTreeLock lock;
        // The current camera is looked up so that its node can be preselected.
        found = camera ? root->FindDataInTree(TKData::OfObject(camera)) : nullptr;
        root->SetFlagInTree(1);
    }
    FillTreeFromBranch(root, form->TreeView1->Items());
    if (found)
        if (TTreeNode* node = FindNodeByData(static_cast<TObject*>(found), form->TreeView1->Items()))
            form->TreeView1->SetSelected(node);
    camera = nullptr;
    if (form->ShowModal() != mrOk) return false;
    // With no node selected, or a branch that is not a camera, camera comes back null even though
    // the result is true.
    auto* branch = ObjectAs<TKDataBranch>(NodeBranch(form->TreeView1->Selected()));
    camera = branch ? ObjectAs<TKCustomProjectionSystem3D>(branch->Data().AsObject()) : nullptr;
    return true;
}

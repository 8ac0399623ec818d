/*
 * Keeps the settings behind a 3D surface: grid size, one fill rule per layer slot (a layer read
 * from a file or a linear ramp, held to Min..Max), the reflection law it owns, attenuation and
 * where its editor stood. An edit works on a copy: ApplyJob takes the copy from the thread's
 * parameters and ApplyEdited moves across only what differs, resizing and refilling inside one
 * grid update. SaveToStream and LoadFromStream write and read the fields in one fixed order.
 * LinkObjects runs after the read, finds each slot's layer file, sizes and fills the grid and
 * reopens the editor.
 */
#include "plugin3d/forms/k_surface3d_depository.h"

#include <algorithm>
#include <fstream>
#include <cstring>
#include <limits>

#include "platform/forms/exceptions.h"
#include "platform/kernel/row_bands.h"
#include "platform/window/ui_thread.h"
#include "plugin3d/forms/k_depository_component.h"
#include "plugin3d/forms/k_flat_caption.h"
#include "plugin3d/forms/k_load_report.h"
#include "plugin3d/forms/k_surface3d_form.h"
#include "plugin3d/forms/surface_fills.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "plugin3d/model/core/k_rtd_registry.h"
#include "plugin3d/model/core/k_strings.h"
#include "plugin3d/model/core/k_threads.h"
#include "plugin3d/model/render/canvas_planes.h"
#include "plugin3d/model/render/k_layers.h"
#include "plugin3d/model/render/k_rdp_file.h"
#include "plugin3d/model/scene/k_diffuse_reflection.h"
#include "plugin3d/model/scene/k_project3d.h"
#include "plugin3d/model/scene/k_project_helpers.h"

IMPLEMENT_TCLASS(TKSurface3D_Depository, TKDepositoryCustomConstruction3D)

namespace {

// How the load's list of layer files it could not fill from names one whose file ends
// before its layer's samples do.
constexpr char kCutShortNote[] = " (cut short: its layer is damaged)";

/// The slot's layer is in its file, but the file ends before the layer's samples do.
bool SlotLayerCutShort(const TSurfaceLayerSlot& slot);

// Layer files are only ever read here: shared for reading and writing by others, opened
// read-only ourselves.
constexpr std::uint32_t kShareReadWrite = 3;
constexpr std::uint32_t kNormalFile = 1;
constexpr std::uint32_t kSequentialScan = 128;
constexpr std::uint32_t kReadOnly = 1;

// The largest grid the surface takes: its node count must fit in 31 bits.
constexpr std::int64_t kMaxGridNodes = std::numeric_limits<std::int32_t>::max();

// Prefixes the surface's name, so that " : Change dimentions..." on a surface named Hill shows
// "Hill : Change dimentions..."; without a thread nothing is shown.
void Status(TKThread* thread, const TKSurface3D& surface, const std::string& text)
{
    if (thread) thread->SetStatusText(surface.Name() + text);
}

// For example, what "Linear fill" and k 2 gives " : Linear fill ( Layer 2 )", k being the slot
// index as the caller passes it.
std::string SlotStatus(const char* what, int k)
{
    return std::string(" : ") + what + " ( Layer " + std::to_string(k) + " )";
}

/// Hands a band job's finished rows to the thread's progress as steps.
platform::BandProgress ProgressSteps(TKThread* thread, std::int64_t& reported)
{
    // Without a thread the callback is empty, so a band job reports nothing.
    if (!thread) return {};
    // The band job reports rows done so far, and the thread wants steps: calls with 10 and then 25
    // step by 10 and then by 15. The caller's counter is held by reference and must outlive the
    // job.
    return [thread, &reported](std::int64_t done) {
        thread->StepProgress(static_cast<int>(done - reported));
        reported = done;
    };
}

void StartSurfaceDepository()
{
    // Registers the branch, ties the depository class to TKSurface3D and adds its 64-pixel glyph;
    // EndSurfaceDepository undoes the first two in reverse order.
    RegisterClassBranch(TKSurface3D_Depository::StaticClass());
    RegisterDepositoryClass(TKSurface3D_Depository::StaticClass(), TKSurface3D::StaticClass());
    RegisterClassGlyph("TKSurface3D_64", 64, TKSurface3D::StaticClass(), true);
}

void EndSurfaceDepository()
{
    UnregisterDepositoryClass(TKSurface3D_Depository::StaticClass(), TKSurface3D::StaticClass());
    UnregisterClassBranch(TKSurface3D_Depository::StaticClass());
}

// Whether bytes fit in the memory free now: what the system says is available, and the
// free swap. Unknown (no such figures) counts as fitting.
bool FitsInFreeMemory(std::int64_t bytes)
{
    // Lines of /proc/meminfo read as key, number and unit, the figures being in kB.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t value = 0;
    std::string unit;
    std::int64_t available = -1, swapFree = 0;
    while (meminfo >> key >> value) {
        // Drops the rest of the line (its " kB") so that the next read starts at a key.
        std::getline(meminfo, unit);
        if (key == "MemAvailable:")
            available = value;
        else if (key == "SwapFree:")
            swapFree = value;
    }
    // No MemAvailable line, or no file to read, leaves available at -1 and the answer yes.
    if (available < 0) return true;
    // Bytes go to kB to match: a 3 GiB grid is 3145728 kB, set against MemAvailable plus SwapFree.
    return bytes / 1024 <= available + swapFree;
}

}  // namespace

// Ties the unit's start and end functions to the unit's name.
const TUnitInfo kKSurface3DFormUnit{"KSurface3DForm", StartSurfaceDepository, EndSurfaceDepository};

// Slots fill alike when FromFile, Max and Min match and, for file slots, the file and layer index
// too; a linear slot ignores its file fields.
bool TSurfaceLayerSlot::SameFill(const TSurfaceLayerSlot& other) const
{
    if (FromFile != other.FromFile || Max != other.Max || Min != other.Min) return false;
    // A missing file on either side never matches, so ApplyEdited refills that slot instead of
    // keeping a fill that never came from the file.
    if (FromFile && (Missing || other.Missing)) return false;
    return !FromFile || (FileName == other.FileName && LayerIndex == other.LayerIndex);
}

TKSurface3D_Depository::~TKSurface3D_Depository()
{
    // The editor goes first: it stops an apply job that still reads this depository.
    m_editor.Free();
    // The depository owns its law and frees it here.
    FreeAndNil(m_law);
}

void TKSurface3D_Depository::SetEditorForm(TKSurface3DForm* form, bool workingCopy)
{
    m_editor.Set(form, workingCopy);
}

int TKSurface3D_Depository::OpenEditor(std::intptr_t param)
{
    // The lambda makes a new editor form for m_editor when it needs one.
    return m_editor.Open(this, param, [] { return TKSurface3DForm::New(nullptr); });
}

void TKSurface3D_Depository::ConstructionNotify(TObject*, int code, std::intptr_t)
{
    m_editor.ConstructionEvent(Construction(), code);
}

void TKSurface3D_Depository::DrawingNotify(TObject*, int code, std::intptr_t)
{
    m_editor.DrawingEvent(code);
}

void TKSurface3D_Depository::ApplyJob(TKThread* thread, TKThreadParams* params)
{
    TKSurface3D_Depository* copy = nullptr;
    // The parameters carry the copy's pointer as raw bytes: a read shorter than a pointer, or a
    // null one, ends the job with nothing changed.
    if (!params || params->GetData(&copy, sizeof copy) != sizeof copy || !copy) return;
    ApplyEdited(thread, copy);
}

void TKSurface3D_Depository::Init()
{
    // After the base reset, every field goes back to its default: no grid, default slots, no law,
    // attenuation (1, 0, 0) and not busy.
    TKDepositoryCustomConstruction3D::Init();
    m_xCount = m_yCount = 0;
    m_slots = {};
    m_reflectionText.clear();
    FreeAndNil(m_law);
    SetAttenuation(1.0, 0.0, 0.0);
    m_place = {};
    SetBusy(false);
}

void TKSurface3D_Depository::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TKSurface3D_Depository*>(source);
    // The base part is assigned first; the surface's own fields follow only from another surface
    // depository, never from itself.
    TKDepositoryCustomConstruction3D::Assign(source);
    if (!other || other == this) return;
    m_xCount = other->m_xCount;
    m_yCount = other->m_yCount;
    m_slots = other->m_slots;
    m_reflectionText = other->m_reflectionText;
    // A clone, so that each depository owns and frees its own law.
    SetLaw(other->m_law ? static_cast<TKCustomReflectionLaw*>(other->m_law->Clone(nullptr)) : nullptr);
    std::copy(std::begin(other->m_attenuation), std::end(other->m_attenuation), m_attenuation);
    m_place = other->m_place;
}

void TKSurface3D_Depository::SetConstruction(TKCustomConstruction3D* construction)
{
    // The cast gives null for any construction that is not a surface. An editor showing this
    // depository itself, not a working copy, is pointed at the new construction.
    TKDepositoryCustomConstruction3D::SetConstruction(dynamic_cast<TKSurface3D*>(construction));
    if (m_editor.Get() && !m_editor.IsWorkingCopy())
        m_editor.Get()->KDepositoryComponent1->SetConstruction(Construction());
}

TKSurface3D* TKSurface3D_Depository::Surface() const
{
    return dynamic_cast<TKSurface3D*>(Construction());
}

void TKSurface3D_Depository::SetCounts(std::int32_t x, std::int32_t y)
{
    // Negative counts become 0.
    m_xCount = std::max(x, 0);
    m_yCount = std::max(y, 0);
}

void TKSurface3D_Depository::SetLaw(TKCustomReflectionLaw* law)
{
    // Setting the law already held is a no-op; otherwise FreeAndNil would free the very law being
    // set.
    if (law == m_law) return;
    FreeAndNil(m_law);
    m_law = law;
}

void TKSurface3D_Depository::GetAttenuation(double& c0, double& c1, double& c2) const
{
    c0 = m_attenuation[0];
    c1 = m_attenuation[1];
    c2 = m_attenuation[2];
}

void TKSurface3D_Depository::SetAttenuation(double c0, double c1, double c2)
{
    m_attenuation[0] = c0;
    m_attenuation[1] = c1;
    m_attenuation[2] = c2;
}

int TKSurface3D_Depository::RecordSize() const
{
    return static_cast<int>(sizeof(TSurfaceRecord));
}

void TKSurface3D_Depository::ClearRecordData(void* payload)
{
    if (payload) *static_cast<TSurfaceRecord*>(payload) = TSurfaceRecord{};
}

bool TKSurface3D_Depository::CopyRecordData(void* dest, const void* source)
{
    if (!dest || !source) return false;
    auto& to = *static_cast<TSurfaceRecord*>(dest);
    const auto& from = *static_cast<const TSurfaceRecord*>(source);
    // Only these six fields are compared; the record is copied and true returned only when one
    // differs.
    const bool changed = to.Enabled != from.Enabled || to.Visible != from.Visible ||
                         to.Smooth != from.Smooth || to.Lighting != from.Lighting || to.Mode != from.Mode ||
                         to.Step != from.Step;
    if (changed) to = from;
    return changed;
}

void TKSurface3D_Depository::ApplyCurrentRecord()
{
    TKSurface3D* surface = Surface();
    const auto* record = static_cast<const TSurfaceRecord*>(GetRecordData(CurrentRecord()));
    if (!surface || !record) return;
    TSurfaceSettings settings;
    settings.Enabled = record->Enabled != 0;
    settings.Visible = record->Visible != 0;
    settings.SmoothShading = record->Smooth != 0;
    // Out-of-range stored values are held in range: Lighting 2 becomes 1, Mode 0 becomes 1 and
    // Mode 5 becomes 3; Step passes unchanged.
    settings.Lighting = std::clamp(record->Lighting, 0, 1);
    settings.Mode = std::clamp(record->Mode, 1, 3);
    settings.Step = record->Step;
    surface->ApplySettings(settings);
}

void TKSurface3D_Depository::ApplyEdited(TKThread* thread, TKSurface3D_Depository* copy)
{
    TKSurface3D* surface = Surface();
    if (!surface || !copy || copy == this) return;
    surface->WithinUpdate([&] {
        const std::int32_t x = copy->m_xCount;
        const std::int32_t y = copy->m_yCount;
        const bool resize = x != surface->Width() || y != surface->Height();
        // The product is taken in 64 bits: 50000 x 50000 is 2.5e9, above 2147483647, and is
        // refused before anything changes.
        if (resize && std::int64_t(x) * std::int64_t(y) > kMaxGridNodes) {
            EOutOfMemory error;
            error.SetMessage("A surface of " + std::to_string(x) + " x " + std::to_string(y) +
                             " vertices is larger than a surface can be");
            throw error;
        }
        if (resize && x > 0 && y > 0) {
            // A grid the machine cannot hold fails here, before anything of the surface
            // changed: the surface keeps what it had and the user hears why.
            const std::int64_t bytes = (std::int64_t(x) + 15) / 16 * 16 * ((std::int64_t(y) + 15) / 16 * 16) *
                                       std::int64_t(sizeof(TSurfaceNode));
            try {
                // Memory the machine has free now, not only in all: a grid that would push
                // the machine into swapping itself to death is refused as well.
                if (!FitsInFreeMemory(bytes)) throw EOutOfMemory();
                canvas_planes::HeapBlock::Allocate(bytes);
            } catch (const EOutOfMemory&) {
                EOutOfMemory error;
                error.SetMessage("A surface of " + std::to_string(x) + " x " + std::to_string(y) +
                                 " nodes does not fit in memory");
                throw error;
            }
        }
        // A resize refills every slot; otherwise only slots whose fill rule differs from the
        // copy's are refilled, and any refill makes the grid update needed.
        bool refill[kSurfaceSlots];
        bool rebuild = resize;
        for (int k = 0; k < kSurfaceSlots; ++k) {
            refill[k] = resize || !m_slots[std::size_t(k)].SameFill(copy->m_slots[std::size_t(k)]);
            rebuild = rebuild || refill[k];
        }
        // Grid updates are bracketed only when the grid changes; the catch and the normal path
        // each end the bracket once.
        if (rebuild) surface->BeginGridUpdate(0);
        try {
            if (resize) {
                Status(thread, *surface, " : Change dimentions...");
                // The size is set before the fills so that they write into the new grid; the
                // counts follow only once SetSize has not thrown.
                surface->SetSize(x, y);
                m_xCount = x;
                m_yCount = y;
            }
            for (int k = 0; k < kSurfaceSlots; ++k) {
                if (!refill[k]) continue;
                // The slot is taken from the copy before FillSlot, which reads its rule from
                // m_slots.
                m_slots[std::size_t(k)] = copy->m_slots[std::size_t(k)];
                FillSlot(thread, *surface, k);
            }
            Status(thread, *surface, " : Set Additional Settings...");
            m_reflectionText = copy->m_reflectionText;
            // The surface gets this depository's own clone, never the copy's law, which goes with
            // the copy.
            SetLaw(copy->m_law ? static_cast<TKCustomReflectionLaw*>(copy->m_law->Clone(nullptr)) : nullptr);
            surface->SetReflection(m_law);
            SetAttenuation(copy->m_attenuation[0], copy->m_attenuation[1], copy->m_attenuation[2]);
            surface->SetAttenuation(m_attenuation[0], m_attenuation[1], m_attenuation[2]);
            // CopyFrom stands on the left so that it runs even when a rebuild alone would call
            // ObjectChanged.
            if (CopyFrom(copy) || rebuild) surface->ObjectChanged(0);
            m_place = copy->m_place;
        } catch (...) {
            if (rebuild) surface->EndGridUpdate(0);
            throw;
        }
        if (rebuild) surface->EndGridUpdate(0);
    });
}

bool TKSurface3D_Depository::RefreshLayerName(TSurfaceLayerSlot& slot)
{
    // The name is set to the no-layer text first, so that every false return leaves it so.
    slot.LayerName = kNoLayerText;
    TOwned<TKFileLayerKeeper> keeper(CreateFileLayerKeeper(slot.FileName));
    if (!keeper) return false;
    keeper->Open(slot.FileName, kShareReadWrite, kNormalFile, kReadOnly);
    // A file without layers still leaves a valid index behind: 0, never -1.
    slot.LayerIndex = std::clamp(slot.LayerIndex, 0, std::max(keeper->Count() - 1, 0));
    TKLayer* layer = keeper->GetLayer(slot.LayerIndex);
    if (!layer) return false;
    // A layer whose file ends before its samples has none to give: no layer to fill from.
    if (const auto* rdp = dynamic_cast<const TKRDPLayer*>(layer); rdp && rdp->IsCutShort()) return false;
    slot.LayerName = layer->Name();
    return true;
}

namespace {

bool SlotLayerCutShort(const TSurfaceLayerSlot& slot)
{
    // Asked only for a slot whose layer was not found, to tell the missing-file note that its file
    // was cut short.
    TOwned<TKFileLayerKeeper> keeper(CreateFileLayerKeeper(slot.FileName));
    if (!keeper) return false;
    keeper->Open(slot.FileName, kShareReadWrite, kNormalFile, kReadOnly);
    const auto* layer = dynamic_cast<const TKRDPLayer*>(keeper->GetLayer(slot.LayerIndex));
    return layer && layer->IsCutShort();
}

}  // namespace

void TKSurface3D_Depository::FillSlot(TKThread* thread, TKSurface3D& surface, int k)
{
    // An empty surface has no grid to fill.
    if (surface.IsEmpty()) return;
    const TSurfaceLayerSlot& slot = m_slots[std::size_t(k)];
    // A linear slot, a negative index or a missing file gets the linear ramp in place of a file
    // read.
    if (!slot.FromFile || slot.LayerIndex < 0 || slot.Missing) return FillLinear(thread, surface, k);
    TOwned<TKFileLayerKeeper> keeper(CreateFileLayerKeeper(slot.FileName));
    if (!keeper) return FillLinear(thread, surface, k);
    keeper->Open(slot.FileName, kShareReadWrite, kNormalFile | kSequentialScan, kReadOnly);
    TKLayer* layer = keeper->GetLayer(slot.LayerIndex);
    if (!layer) return;
    layer->BeginAccess();
    // Cut short since it was chosen or linked: no flat surface in its place without a word.
    if (const auto* rdp = dynamic_cast<const TKRDPLayer*>(layer); rdp && rdp->IsCutShort())
        throw ELayerFileCut("The layer file \"" + slot.FileName +
                            "\" ends before its layer's samples: it was cut short");
    const std::int32_t width = layer->Width();
    const std::int32_t height = layer->Height();
    Status(thread, surface, SlotStatus("Translation", k));
    const TSurfaceGridView grid = surface.GridView();
    // Progress runs over the grid's rows, each resampled row a step.
    if (thread) thread->SetProgressRange(0, grid.height, 0);
    std::int64_t reported = 0;
    // The reader refuses rows past those it holds; a row it cannot give ends the walk.
    surface_fills::ResampleLayer(
        grid, k, width, height,
        [layer, height, width](std::int32_t row, float* dest) {
            // Rows outside 0..height-1 are refused; a refused row ends the resample, as the
            // comment above says.
            if (row < 0 || row >= height) return false;
            layer->ReadRowAs<float>(row, dest, width);
            return true;
        },
        ProgressSteps(thread, reported));
    // The resampled values are then stretched to the slot's Min..Max.
    Stretch(thread, surface, k);
}

void TKSurface3D_Depository::FillLinear(TKThread* thread, TKSurface3D& surface, int k)
{
    const TSurfaceLayerSlot& slot = m_slots[std::size_t(k)];
    Status(thread, surface, SlotStatus("Linear fill", k));
    const TSurfaceGridView grid = surface.GridView();
    if (thread) thread->SetProgressRange(0, grid.height, 0);
    std::int64_t reported = 0;
    platform::ForEachRow(
        grid.height,
        [&](std::int64_t j, int) {
            // Each row gets its ramp from the slot's Min and Max; the band's second argument is
            // not used.
            surface_fills::FillLinearRow(grid, static_cast<std::int32_t>(j), k, slot.Min, slot.Max);
        },
        ProgressSteps(thread, reported));
}

void TKSurface3D_Depository::Stretch(TKThread* thread, TKSurface3D& surface, int k)
{
    const TSurfaceLayerSlot& slot = m_slots[std::size_t(k)];
    Status(thread, surface, SlotStatus("MinMax correction", k));
    const TSurfaceGridView grid = surface.GridView();
    // The range is twice the rows: a grid of 100 rows has range 200, 100 stepped at once after the
    // range scan and 100 by the stretched rows.
    if (thread) thread->SetProgressRange(0, 2 * grid.height, 0);
    float lowest = 0;
    float highest = 0;
    // Finds the slot's lowest and highest values over the whole grid; each row is then mapped from
    // that span onto Min..Max.
    surface_fills::SlotRange(grid, k, lowest, highest);
    if (thread) thread->StepProgress(grid.height);
    std::int64_t reported = 0;
    platform::ForEachRow(
        grid.height,
        [&](std::int64_t j, int) {
            surface_fills::StretchRow(grid, static_cast<std::int32_t>(j), k, lowest, highest, slot.Min,
                                      slot.Max);
        },
        ProgressSteps(thread, reported));
}

int TKSurface3D_Depository::SaveToStream(TKObjectsStream* stream)
{
    // No stream gives -1; a busy depository refuses to save.
    if (!stream) return -1;
    if (IsBusy()) throw EInvalidOperation(ObjectErrorText(this, ktext::kCantSave, ktext::kBusy));
    // A project saved with the editor open reopens it as it is seen now. A save's job writes
    // what the editor took of itself on its own thread before the job started.
    if (platform::IsUiThread()) {
        if (m_editor.Get() && !m_editor.IsWorkingCopy()) m_editor.Get()->KeepView(m_place);
        if (const std::int32_t depth = m_editor.SavedDepth(); depth >= 0) m_place.Depth = depth;
    }
    // The byte counts add up; the order of the writes must match LoadFromStream step for step.
    // LayerName and Missing are not written; LinkObjects works them out again.
    int bytes = TKDepositoryCustomConstruction3D::SaveToStream(stream);
    bytes += WriteValue(stream, m_xCount);
    bytes += WriteValue(stream, m_yCount);
    for (const TSurfaceLayerSlot& slot : m_slots) {
        bytes += WriteValue(stream, slot.FromFile);
        bytes += WriteValue(stream, slot.Max);
        bytes += WriteValue(stream, slot.Min);
        bytes += WriteValue(stream, slot.LayerIndex);
        bytes += WriteStringTo(stream, slot.FileName);
    }
    bytes += WriteStringTo(stream, m_reflectionText);
    bytes += stream->WriteObject(m_law);
    for (double c : m_attenuation) bytes += WriteValue(stream, c);
    bytes += WriteValue(stream, m_place.Left);
    bytes += WriteValue(stream, m_place.Top);
    // Written as a 32-bit integer, which LoadFromStream reads back into a local.
    bytes += WriteValue(stream, std::int32_t(m_place.KeepOnTop));
    bytes += WriteValue(stream, m_place.Page);
    bytes += WriteValue(stream, m_place.Slot);
    bytes += WriteValue(stream, m_place.Drawing);
    bytes += WriteValue(stream, m_place.Record);
    bytes += WriteValue(stream, m_place.Depth);
    return bytes;
}

int TKSurface3D_Depository::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    if (IsBusy()) throw EStreamError(ObjectErrorText(this, ktext::kCantLoad, ktext::kBusy));
    // The editor shows what is about to be replaced.
    m_editor.Free();
    const auto invalid = [this] {
        return EStreamError(ObjectErrorText(this, ktext::kCantLoad, ktext::kInvalidValue));
    };
    int bytes = TKDepositoryCustomConstruction3D::LoadFromStream(stream);
    bytes += ReadValue(stream, m_xCount);
    bytes += ReadValue(stream, m_yCount);
    // Negative grid counts reject the whole stream.
    if (m_xCount < 0 || m_yCount < 0) throw invalid();
    for (TSurfaceLayerSlot& slot : m_slots) {
        bytes += ReadValue(stream, slot.FromFile);
        // Any nonzero stored flag becomes -1, so a slot from a file always holds -1 and a linear
        // slot 0.
        slot.FromFile = slot.FromFile ? -1 : 0;
        bytes += ReadValue(stream, slot.Max);
        bytes += ReadValue(stream, slot.Min);
        bytes += ReadValue(stream, slot.LayerIndex);
        // A negative layer index rejects the stream; RefreshLayerName later holds large ones in
        // range.
        if (slot.LayerIndex < 0) throw invalid();
        bytes += ReadStringFrom(stream, slot.FileName);
        // Names are cleared; LinkObjects finds them again from the files.
        slot.LayerName.clear();
    }
    bytes += ReadStringFrom(stream, m_reflectionText);
    FreeAndNil(m_law);
    TKObject* law = nullptr;
    bytes += stream->ReadObject(law, TKSimpleDiffuseReflection::StaticClass());
    // An object of any other type leaves the depository without a law.
    m_law = dynamic_cast<TKCustomReflectionLaw*>(law);
    for (double& c : m_attenuation) bytes += ReadValue(stream, c);
    std::int32_t keepOnTop = 0;
    bytes += ReadValue(stream, m_place.Left);
    bytes += ReadValue(stream, m_place.Top);
    bytes += ReadValue(stream, keepOnTop);
    // Any nonzero stored value becomes 1.
    m_place.KeepOnTop = keepOnTop ? 1 : 0;
    bytes += ReadValue(stream, m_place.Page);
    bytes += ReadValue(stream, m_place.Slot);
    bytes += ReadValue(stream, m_place.Drawing);
    bytes += ReadValue(stream, m_place.Record);
    bytes += ReadValue(stream, m_place.Depth);
    return bytes;
}

int TKSurface3D_Depository::LinkObjects(TKObjectsStream* stream)
{
    if (!stream) return -1;
    int result = TKDepositoryCustomConstruction3D::LinkObjects(stream);
    // The law is linked too; a negative result from it adds nothing to the count.
    if (m_law) result += std::max(0, m_law->Operation(kopLink, reinterpret_cast<std::intptr_t>(stream)));
    if (auto* project = dynamic_cast<TKelvora3DProject*>(stream->GetProject())) {
        for (TSurfaceLayerSlot& slot : m_slots) {
            // A linear slot with no file has nothing to look up.
            if (slot.FileName.empty() && !slot.FromFile) continue;
            bool found = false;
            bool cutShort = false;
            try {
                // Found only when the project knows the file and the layer's name could be read
                // from it.
                found = project->FindFile(slot.FileName) && RefreshLayerName(slot);
                cutShort = !found && SlotLayerCutShort(slot);
            } catch (const Exception&) {
                found = false;
            }
            // Cleared first, so that a file that has come back loses its earlier missing mark.
            slot.Missing = false;
            if (found) continue;
            slot.LayerName = kNoLayerText;
            // A linear slot whose file is gone only loses its name.
            if (!slot.FromFile) continue;
            // A file slot with no path becomes linear, and no missing file is noted.
            if (slot.FileName.empty()) {
                slot.FromFile = 0;
                continue;
            }
            // The path stays, so that a save keeps it and the file can come back (or be
            // chosen again in the editor); the user hears which file is missing.
            slot.Missing = true;
            NoteMissingLayerFile(cutShort ? slot.FileName + kCutShortNote : slot.FileName);
        }
    }
    TKSurface3D* surface = Surface();
    if (!surface) return result;
    TKThread* thread = stream->GetThread();
    Status(thread, *surface, " : Change dimentions...");
    // The surface's events are muted through the rebuild and set back to how they were on every
    // path, thrown ones included.
    const bool wasMuted = surface->Events().IsMuted();
    surface->Events().SetMuted(true);
    try {
        // One grid update covers the sizing and all fills; it ends on both the normal and the
        // thrown path.
        surface->BeginGridUpdate(0);
        try {
            // The grid the editor asks for is held to what the machine can give the load; a
            // refused one leaves the surface empty until the user applies a size.
            if (surface->GrantLoadedGrid(stream, m_xCount, m_yCount, -1, "its editor")) {
                surface->SetSize(m_xCount, m_yCount);
                for (int k = 0; k < kSurfaceSlots; ++k) {
                    try {
                        // Each slot is filled on its own, so one cut file leaves the other slots
                        // to be filled from theirs.
                        FillSlot(thread, *surface, k);
                    } catch (const ELayerFileCut&) {
                        // Cut by another program while the load read it: named with the
                        // missing files, and filled as they are.
                        TSurfaceLayerSlot& slot = m_slots[std::size_t(k)];
                        slot.Missing = true;
                        slot.LayerName = kNoLayerText;
                        NoteMissingLayerFile(slot.FileName + kCutShortNote);
                        FillLinear(thread, *surface, k);
                    }
                }
            } else {
                surface->SetSize(0, 0);
            }
            surface->SetReflection(m_law);
            surface->SetAttenuation(m_attenuation[0], m_attenuation[1], m_attenuation[2]);
        } catch (...) {
            surface->EndGridUpdate(0);
            throw;
        }
        surface->EndGridUpdate(0);
    } catch (...) {
        surface->Events().SetMuted(wasMuted);
        throw;
    }
    surface->Events().SetMuted(wasMuted);
    // The editor is reopened as it was saved, at its saved depth.
    m_editor.Reopen(this, stream, m_place.Depth, [] { return TKSurface3DForm::New(nullptr); });
    return result;
}

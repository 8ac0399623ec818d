/*
 * Edits a surface depository through a private copy. Open copies the edited depository into m_copy
 * and fills the pages from it, each control handler writes only into that copy and enables Apply,
 * and Apply runs the edited depository's ApplyJob in a progress form that reads the copy. While
 * the Show methods fill controls, m_displaying makes the change handlers, through Refused, ignore
 * their own echoes. While a job runs, both depositories are busy and the depository component is
 * read-only; EndApply clears that state, or StopApply does when the form is destroyed mid-job.
 * Window placement moves between the form, the copy and the edited depository on save capture,
 * close and destroy.
 */
#include "plugin3d/forms/k_surface3d_form.h"

#include <algorithm>
#include <filesystem>

#include "platform/forms/comctrls.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/stdctrls.h"
#include "platform/window/modal.h"
#include "plugin3d/forms/edit_keys.h"
#include "plugin3d/forms/k_depository_component.h"
#include "plugin3d/forms/k_finders.h"
#include "plugin3d/forms/k_flat_caption.h"
#include "plugin3d/forms/k_save_capture.h"
#include "plugin3d/forms/k_surface3d_depository.h"
#include "plugin3d/forms/k_thread_form.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "plugin3d/model/core/k_object.h"
#include "plugin3d/model/core/k_threads.h"
#include "plugin3d/model/scene/k_custom3d.h"
#include "plugin3d/model/scene/k_diffuse_reflection.h"
#include "plugin3d/model/scene/k_project_helpers.h"

IMPLEMENT_TCLASS(TKSurface3DForm, TForm)

namespace {

constexpr char kApplyTitle[] = "Apply changes ...";
constexpr char kApplyFailed[] = "The changes could not be applied.";
constexpr char kApplyCaption[] = "KSurface 3D Properties";
// Shown in ReflectionEdit when the copy has no reflection law.
constexpr char kNoLaw[] = " - No Reflection Law - ";
// The apply job's end, posted by the worker to the form.
constexpr std::size_t kCountDigits = 7;

// Formats with FloatToStrDot(12, 6, ...); MaxEditChange parses such text back with StrToFloatDot.
std::string NumberText(double value)
{
    std::string text;
    FloatToStrDot(12, 6, text, value);
    return text;
}

// On any filesystem error the name is returned unchanged, so a path that cannot be resolved is
// still stored as typed; otherwise e.g. "a/../b.grd" under current directory /data becomes
// "/data/b.grd".
std::string ExpandedPath(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    return error ? name : full.lexically_normal().string();
}

}  // namespace

std::vector<THandler> TKSurface3DForm::Handlers()
{
    return {FORM_HANDLER(FormCreate),
            FORM_HANDLER(FormDestroy),
            FORM_HANDLER(FormClose),
            FORM_HANDLER(XEditChange),
            FORM_HANDLER(XEditKeyPress),
            FORM_HANDLER(MaxEditChange),
            FORM_HANDLER(MaxEditKeyPress),
            FORM_HANDLER(LayerListClick),
            FORM_HANDLER(FillBoxClick),
            FORM_HANDLER(FileBtnClick),
            FORM_HANDLER(LayerBtnClick),
            FORM_HANDLER(EnabledBoxClick),
            FORM_HANDLER(LightBoxChange),
            FORM_HANDLER(DrawBoxChange),
            FORM_HANDLER(ReflectionMemoChange),
            FORM_HANDLER(ReflectionEditChange),
            FORM_HANDLER(ChangeBtnClick),
            FORM_HANDLER(PropertiesClick),
            FORM_HANDLER(ApplyBtnClick),
            FORM_HANDLER(ResetBtnClick),
            FORM_HANDLER(CloseBtnClick),
            FORM_HANDLER(KDepositoryComponent1Change),
            FORM_HANDLER(KDepositoryComponent1CurrentRecordChange)};
}

// Every other method dereferences these fields without a check, so each named control must exist
// in the form's layout.
void TKSurface3DForm::Loaded()
{
    KFlatCaption1 = FindControl<TKFlatCaption>("KFlatCaption1");
    CloseBtn = FindControl<TButton>("CloseBtn");
    ApplyBtn = FindControl<TButton>("ApplyBtn");
    ResetBtn = FindControl<TButton>("ResetBtn");
    PageControl1 = FindControl<TPageControl>("PageControl1");
    XEdit = FindControl<TEdit>("XEdit");
    YEdit = FindControl<TEdit>("YEdit");
    LayerList = FindControl<TListBox>("LayerList");
    FillBox = FindControl<TRadioGroup>("FillBox");
    MaxEdit = FindControl<TEdit>("MaxEdit");
    MinEdit = FindControl<TEdit>("MinEdit");
    FileText = FindControl<TEdit>("FileText");
    FileBtn = FindControl<TButton>("FileBtn");
    LayerText = FindControl<TEdit>("LayerText");
    LayerBtn = FindControl<TButton>("LayerBtn");
    OpenDialog1 = FindControl<TOpenDialog>("OpenDialog1");
    EnabledBox = FindControl<TCheckBox>("EnabledBox");
    VisibleBox = FindControl<TCheckBox>("VisibleBox");
    SmoothBox = FindControl<TCheckBox>("SmoothBox");
    LightBox = FindControl<TComboBox>("LightBox");
    DrawBox = FindControl<TComboBox>("DrawBox");
    StepEdit = FindControl<TEdit>("StepEdit");
    KDepositoryComponent1 = FindControl<TKDepositoryComponent>("KDepositoryComponent1");
    AEdit1 = FindControl<TEdit>("AEdit1");
    AEdit2 = FindControl<TEdit>("AEdit2");
    AEdit3 = FindControl<TEdit>("AEdit3");
    ReflectionEdit = FindControl<TEdit>("ReflectionEdit");
    ReflectionMemo = FindControl<TMemo>("ReflectionMemo");
    ChangeBtn = FindControl<TButton>("ChangeBtn");
    Properties = FindControl<TButton>("Properties");
}

// The component's events are wired before it receives the copy, so the first record change already
// reaches ShowDrawing.
void TKSurface3DForm::FormCreate(TObject*)
{
    KFlatCaption1->SetHeight(24);
    m_copy = TKSurface3D_Depository::New();
    m_copy->SetEditorForm(this, true);
    KDepositoryComponent1->OnCurrentRecordChange =
        TNotifyEvent::Of<&TKSurface3DForm::KDepositoryComponent1CurrentRecordChange>(this);
    KDepositoryComponent1->OnChange = TNotifyEvent::Of<&TKSurface3DForm::KDepositoryComponent1Change>(this);
    KDepositoryComponent1->SetDepository(m_copy);
    ApplyBtn->SetEnabled(false);
    // A save keeps the view seen now and the window's depth, taken here before its job runs.
    AddSaveCapture(this, [this] {
        // The capture writes into the edited depository's place, not the copy's; a form without a
        // window handle stores depth 0.
        if (!m_edited) return;
        KeepView(m_edited->Place());
        m_edited->Place().Depth = HandleAllocated() ? WindowZDepth(Handle()) : 0;
    });
}

// The save capture is removed and the job stopped before anything is freed, so neither can touch
// the copy or the form afterwards.
void TKSurface3DForm::FormDestroy(TObject*)
{
    RemoveSaveCapture(this);
    StopApply();
    if (m_edited && m_copy) {
        // The placement kept in the copy, last updated by KeepView in FormClose, goes back to the
        // edited depository; its depth is reset to 0.
        TSurfaceEditorPlace& place = m_edited->Place();
        const TSurfaceEditorPlace& kept = m_copy->Place();
        place.Left = kept.Left;
        place.Top = kept.Top;
        place.KeepOnTop = kept.KeepOnTop;
        place.Page = kept.Page;
        place.Slot = kept.Slot;
        place.Drawing = kept.Drawing;
        place.Record = kept.Record;
        place.Depth = 0;
        m_edited->SetEditorForm(nullptr, false);
    }
    m_edited = nullptr;
    // The component lets go of the construction and the copy before FreeAndNil, so it holds no
    // pointer to the freed copy.
    KDepositoryComponent1->SetConstruction(nullptr);
    KDepositoryComponent1->SetDepository(nullptr);
    FreeAndNil(m_copy);
}

void TKSurface3DForm::FormClose(TObject*, TCloseAction& action)
{
    // The job still reads the copy: the form hides, and goes when the job's end reaches it.
    if (Applying()) {
        action = caHide;
        return;
    }
    // Stored in the copy, from which FormDestroy copies it into the edited depository.
    if (m_copy) KeepView(m_copy->Place());
    action = caFree;
}

// An active page index of -1 (none) is stored as 0; the slot comes from the copy, so a capture
// into the edited depository records the slot shown now.
void TKSurface3DForm::KeepView(TSurfaceEditorPlace& place) const
{
    const RECT r = BoundsRect();
    place.Left = r.left;
    place.Top = r.top;
    place.KeepOnTop = KFlatCaption1->IsStayOnTop() ? 1 : 0;
    place.Page = std::max(PageControl1->ActivePageIndex(), 0);
    if (m_copy) place.Slot = m_copy->Place().Slot;
    place.Drawing = KDepositoryComponent1->CurrentDrawing();
    place.Record = KDepositoryComponent1->CurrentRecord();
}

// depository must not be null. Apply is disabled at the end because the copy now equals what it
// was taken from.
void TKSurface3DForm::Open(TKSurface3D_Depository* depository, bool show)
{
    m_edited = depository;
    KDepositoryComponent1->SetConstruction(depository->Construction());
    m_copy->Assign(depository);
    TKCustomConstruction3D* surface = depository->Construction();
    KFlatCaption1->SetCaption((surface ? surface->Name() : std::string()) + " : Properties");
    const TSurfaceEditorPlace place = m_copy->Place();
    // A saved page past the last is clamped: page 5 with three pages opens page 2.
    PageControl1->SetActivePageIndex(std::clamp(place.Page, 0, PageControl1->PageCount() - 1));
    KFlatCaption1->SetStayOnTop(place.KeepOnTop != 0);
    // Refreshed after the Assign, then moved back to the saved drawing and record.
    KDepositoryComponent1->Refresh();
    KDepositoryComponent1->SetCurrentDrawing(place.Drawing);
    KDepositoryComponent1->SetCurrentRecord(place.Record);
    ShowValues();
    ApplyBtn->SetEnabled(false);
    PlaceFormOnScreen(this, place.Left, place.Top, 0, 0, place.KeepOnTop != 0, show);
}

// --- showing -------------------------------------------------------------------------------

void TKSurface3DForm::ShowValues()
{
    ShowGeneral();
    ShowDrawing();
    ShowAdditional();
}

// Writes the clamped index back into the place: a negative slot becomes 0 and one past the end
// becomes kSurfaceSlots - 1.
TSurfaceLayerSlot& TKSurface3DForm::CurrentSlot() const
{
    TSurfaceEditorPlace& place = m_copy->Place();
    place.Slot = std::clamp(place.Slot, 0, kSurfaceSlots - 1);
    return m_copy->EditSlot(place.Slot);
}

// Null when there is no copy; otherwise the copy's record data at the component's current index.
TSurfaceRecord* TKSurface3DForm::CurrentRecord() const
{
    if (!m_copy) return nullptr;
    return static_cast<TSurfaceRecord*>(m_copy->GetRecordData(KDepositoryComponent1->CurrentRecord()));
}

void TKSurface3DForm::ShowGeneral()
{
    // The previous guard value is restored rather than cleared, so a nested call inside ShowValues
    // leaves the outer guard in place.
    const bool was = m_displaying;
    m_displaying = true;
    XEdit->SetText(std::to_string(m_copy->XCount()));
    YEdit->SetText(std::to_string(m_copy->YCount()));
    // CurrentSlot runs first so the list selects the already clamped slot index.
    const TSurfaceLayerSlot& slot = CurrentSlot();
    LayerList->SetItemIndex(m_copy->Place().Slot);
    // Any nonzero FromFile shows "from file" (item 1); FillBoxClick stores -1 for it.
    FillBox->SetItemIndex(slot.FromFile ? 1 : 0);
    MaxEdit->SetText(NumberText(slot.Max));
    MinEdit->SetText(NumberText(slot.Min));
    FileText->SetText(slot.FileName);
    LayerText->SetText(slot.LayerName);
    FileBtn->SetEnabled(slot.FromFile != 0);
    LayerBtn->SetEnabled(slot.FromFile != 0);
    m_displaying = was;
}

void TKSurface3DForm::ShowDrawing()
{
    const bool was = m_displaying;
    m_displaying = true;
    // Without a current record every box is unchecked, lighting and mode show their first item and
    // the step shows 0.
    const TSurfaceRecord* record = CurrentRecord();
    EnabledBox->SetChecked(record && record->Enabled != 0);
    VisibleBox->SetChecked(record && record->Visible != 0);
    SmoothBox->SetChecked(record && record->Smooth != 0);
    LightBox->SetItemIndex(record ? record->Lighting : 0);
    // The list is zero-based while Mode starts at 1: Mode 1 selects item 0, and DrawBoxChange adds
    // the 1 back.
    DrawBox->SetItemIndex(record ? record->Mode - 1 : 0);
    StepEdit->SetText(std::to_string(record ? record->Step : 0));
    m_displaying = was;
}

void TKSurface3DForm::ShowAdditional()
{
    const bool was = m_displaying;
    m_displaying = true;
    double c0 = 0, c1 = 0, c2 = 0;
    m_copy->GetAttenuation(c0, c1, c2);
    AEdit1->SetText(NumberText(c0));
    AEdit2->SetText(NumberText(c1));
    AEdit3->SetText(NumberText(c2));
    ReflectionEdit->SetText(m_copy->Law() ? m_copy->Law()->Name() : std::string(kNoLaw));
    ReflectionMemo->SetText(m_copy->ReflectionText());
    m_displaying = was;
}

// --- edits ---------------------------------------------------------------------------------

bool TKSurface3DForm::Refused() const
{
    return m_displaying || !m_copy || m_copy->IsBusy();
}

// Only enables Apply; nothing reaches the edited depository until ApplyBtnClick.
void TKSurface3DForm::Changed()
{
    ApplyBtn->SetEnabled(true);
}

// Shared by XEdit, YEdit and StepEdit. Text that does not parse leaves the copy unchanged, so a
// half-typed value lives only in the edit; counts below 1 are accepted here and judged by
// CheckApply.
void TKSurface3DForm::XEditChange(TObject* sender)
{
    if (Refused()) return;
    auto* edit = ObjectAs<TEdit>(sender);
    int value = 0;
    if (!edit || !StrToIntDot(edit->Text(), value)) return;  // not a number: nothing changes
    if (edit == XEdit) {
        m_copy->SetCounts(value, m_copy->YCount());
    } else if (edit == YEdit) {
        m_copy->SetCounts(m_copy->XCount(), value);
    } else if (edit == StepEdit) {
        // The step needs an existing record; with none the edit changes nothing.
        TSurfaceRecord* record = m_copy->RecordCount() > 0 ? CurrentRecord() : nullptr;
        if (!record) return;
        record->Step = value;
    } else {
        return;
    }
    Changed();
}

void TKSurface3DForm::XEditKeyPress(TObject* sender, char& key)
{
    // kCountDigits is handed to FilterCountKey along with the edit's current text.
    if (auto* edit = ObjectAs<TEdit>(sender)) FilterCountKey(edit->Text(), key, kCountDigits);
}

// Shared by MaxEdit, MinEdit and the three attenuation edits; Max and Min go to the current slot.
void TKSurface3DForm::MaxEditChange(TObject* sender)
{
    if (Refused()) return;
    auto* edit = ObjectAs<TEdit>(sender);
    double value = 0;
    if (!edit || !StrToFloatDot(edit->Text(), value)) return;
    double c[3];
    // All three coefficients are read first so writing one keeps the other two: with (1, 0, 0),
    // typing 0.5 in AEdit2 stores (1, 0.5, 0).
    m_copy->GetAttenuation(c[0], c[1], c[2]);
    if (edit == MaxEdit) {
        CurrentSlot().Max = value;
    } else if (edit == MinEdit) {
        CurrentSlot().Min = value;
    } else if (edit == AEdit1 || edit == AEdit2 || edit == AEdit3) {
        c[edit == AEdit1 ? 0 : edit == AEdit2 ? 1 : 2] = value;
        m_copy->SetAttenuation(c[0], c[1], c[2]);
    } else {
        return;
    }
    Changed();
}

void TKSurface3DForm::MaxEditKeyPress(TObject* sender, char& key)
{
    if (auto* edit = ObjectAs<TEdit>(sender)) FilterRealKey(edit->Text(), key);
}

// Switching the slot only changes what the general page shows, so Apply is not enabled.
void TKSurface3DForm::LayerListClick(TObject*)
{
    if (Refused() || LayerList->ItemIndex() < 0) return;
    m_copy->Place().Slot = LayerList->ItemIndex();
    ShowGeneral();
}

void TKSurface3DForm::FillBoxClick(TObject*)
{
    if (Refused() || FillBox->ItemIndex() < 0) return;
    TSurfaceLayerSlot& slot = CurrentSlot();
    // Item 1 stores -1 (from file), item 0 stores 0; choosing the current kind again changes
    // nothing and leaves Apply as it was.
    const std::int32_t fromFile = FillBox->ItemIndex() == 1 ? -1 : 0;
    if (fromFile == slot.FromFile) return;
    slot.FromFile = fromFile;
    FileBtn->SetEnabled(fromFile != 0);
    LayerBtn->SetEnabled(fromFile != 0);
    Changed();
}

void TKSurface3DForm::FileBtnClick(TObject*)
{
    if (Refused()) return;
    TSurfaceLayerSlot& slot = CurrentSlot();
    OpenDialog1->SetFileName(slot.FileName);
    // Refused is checked again after the dialog closes, since the form's state may have changed
    // while it was open.
    if (!OpenDialog1->Execute() || Refused()) return;
    slot.FileName = ExpandedPath(OpenDialog1->FileName());
    // A newly chosen file clears the missing mark that a load may have set.
    slot.Missing = false;
    // The second layer is the usual height layer; a file with one layer clamps it to 0.
    slot.LayerIndex = 1;
    TKSurface3D_Depository::RefreshLayerName(slot);
    ShowGeneral();
    Changed();
}

void TKSurface3DForm::LayerBtnClick(TObject*)
{
    if (Refused()) return;
    TSurfaceLayerSlot& slot = CurrentSlot();
    int index = slot.LayerIndex;
    // The picker starts at the slot's current layer index; the slot changes only if it returns
    // true.
    if (!PickLayer(slot.FileName, index) || Refused()) return;
    slot.LayerIndex = index;
    TKSurface3D_Depository::RefreshLayerName(slot);
    ShowGeneral();
    Changed();
}

void TKSurface3DForm::EnabledBoxClick(TObject* sender)
{
    // Shared by EnabledBox, VisibleBox and SmoothBox.
    TSurfaceRecord* record = Refused() ? nullptr : CurrentRecord();
    auto* box = ObjectAs<TCheckBox>(sender);
    if (!record || !box) return;
    std::uint8_t* byte = box == EnabledBox   ? &record->Enabled
                         : box == VisibleBox ? &record->Visible
                         : box == SmoothBox  ? &record->Smooth
                                             : nullptr;
    // A box whose state already matches the stored byte changes nothing, so Apply stays as it was.
    if (!byte || (*byte != 0) == box->Checked()) return;
    *byte = box->Checked() ? 1 : 0;
    Changed();
}

void TKSurface3DForm::LightBoxChange(TObject*)
{
    TSurfaceRecord* record = Refused() ? nullptr : CurrentRecord();
    // No selection (-1) leaves the record untouched.
    if (!record || LightBox->ItemIndex() < 0) return;
    record->Lighting = LightBox->ItemIndex();
    Changed();
}

void TKSurface3DForm::DrawBoxChange(TObject*)
{
    TSurfaceRecord* record = Refused() ? nullptr : CurrentRecord();
    if (!record || DrawBox->ItemIndex() < 0) return;
    record->Mode = DrawBox->ItemIndex() + 1;
    Changed();
}

void TKSurface3DForm::ReflectionMemoChange(TObject*)
{
    if (Refused()) return;
    // The whole memo text replaces the copy's reflection text on each change.
    m_copy->SetReflectionText(ReflectionMemo->Text());
    Changed();
}

void TKSurface3DForm::ReflectionEditChange(TObject*)
{
    // Without a law there is no name to set, so the edit's text is not stored.
    if (Refused() || !m_copy->Law()) return;
    m_copy->Law()->SetName(ReflectionEdit->Text());
    Changed();
}

void TKSurface3DForm::ChangeBtnClick(TObject*)
{
    if (Refused()) return;
    // The picker starts from the current law's class, or from none.
    TClass lawClass = m_copy->Law() ? m_copy->Law()->ClassType() : nullptr;
    if (!PickReflectionLaw(TKSimpleDiffuseReflection::StaticClass(), lawClass) || Refused()) return;
    // The old law is dropped first, so a picked class without a maker, one that throws, or no
    // class at all leaves the copy without a law.
    m_copy->SetLaw(nullptr);
    if (lawClass && lawClass->make) {
        TObject* made = nullptr;
        try {
            made = lawClass->Construct(nullptr);
        } catch (...) {
            // A law that cannot be made leaves the copy without one.
            made = nullptr;
        }
        auto* law = dynamic_cast<TKCustomReflectionLaw*>(made);
        // An object that is not a reflection law is freed and the copy gets null.
        if (made && !law) FreeObject(made);
        m_copy->SetLaw(law);
    }
    ShowAdditional();
    Changed();
}

// Only a picture change from the law counts as an edit.
void TKSurface3DForm::LawEvent(TObject*, int code, std::intptr_t)
{
    if (code == kevPictureChanged) Changed();
}

// The listener is attached only while the law's own editor request runs, and removed on both the
// normal and the throwing path, so afterwards the law no longer calls into this form.
void TKSurface3DForm::PropertiesClick(TObject*)
{
    if (Refused() || !m_edited || !m_copy->Law()) return;
    TKCustomReflectionLaw* law = m_copy->Law();
    const auto listener = TKEventHandler::Of<&TKSurface3DForm::LawEvent>(this);
    law->Events().Add(listener);
    TKObjectRequest request;
    request.Object = law;
    request.Container = m_copy;
    request.Kind = korOpen;
    try {
        SendObjectRequest(law->ClassType(), request);
    } catch (...) {
        law->Events().Remove(listener);
        throw;
    }
    law->Events().Remove(listener);
}

void TKSurface3DForm::KDepositoryComponent1Change(TObject*)
{
    Changed();
}

void TKSurface3DForm::KDepositoryComponent1CurrentRecordChange(TObject*)
{
    ShowDrawing();
}

// --- commands ------------------------------------------------------------------------------

bool TKSurface3DForm::CheckApply()
{
    // The box names the field as the page shows it, then what it holds.
    const auto refuse = [this](const std::string& field, const std::string& held) {
        // The page is switched and ShowGeneral re-run so the offending value is visible behind the
        // message box.
        PageControl1->SetActivePageIndex(0);
        ShowGeneral();
        Application->MessageBox(field + ktext::kSeparator + ktext::kInvalidValue + ktext::kLineBreak + held,
                                kApplyCaption, MB_OK | MB_ICONERROR);
        return false;
    };
    const TKSurface3D* surface = m_edited->Surface();
    // Counts are compared only against an existing surface; e.g. a 10 x 10 surface with the copy's
    // X count at 0 is refused, while the same 0 is allowed when no surface exists or nothing is
    // resized.
    const bool resize =
        surface && (m_copy->XCount() != surface->Width() || m_copy->YCount() != surface->Height());
    // A grid without a row or a column would take the surface shown away; a surface that has
    // none yet keeps its other settings applicable.
    if (resize && m_copy->XCount() < 1)
        return refuse(FindControl<TLabel>("XLabel")->Caption(), XEdit->Text());
    if (resize && m_copy->YCount() < 1)
        return refuse(FindControl<TLabel>("YLabel")->Caption(), YEdit->Text());
    for (int k = 0; k < kSurfaceSlots; ++k) {
        TSurfaceLayerSlot& slot = m_copy->EditSlot(k);
        // Only the slots the job reads; one whose file went missing at the load is filled
        // linearly, as the load told.
        if (!slot.FromFile || slot.Missing || (!resize && slot.SameFill(m_edited->Slot(k)))) continue;
        // The file is probed on a copy; on failure only the probe's layer name is kept and shown
        // in the message.
        TSurfaceLayerSlot probe = slot;
        if (TKSurface3D_Depository::RefreshLayerName(probe)) continue;
        slot.LayerName = probe.LayerName;
        // Selecting the failing slot before refuse makes its ShowGeneral show that slot.
        m_copy->Place().Slot = k;
        return refuse(LayerList->Item(k), "\"" + slot.FileName + "\"" + ktext::kSeparator + probe.LayerName);
    }
    return true;
}

void TKSurface3DForm::ApplyBtnClick(TObject*)
{
    if (!m_edited || !m_copy || m_copy->IsBusy() || Applying()) return;
    // Refused before anything starts: the surface keeps what it shows.
    if (!CheckApply()) return;
    ApplyBtn->SetEnabled(false);
    // Set here, before the job starts: no edit or Reset can slip in between.
    m_copy->SetBusy(true);
    m_edited->SetBusy(true);
    KDepositoryComponent1->SetReadOnly(true);
    TKSurface3D_Depository* copy = m_copy;
    // The parameters are built from the address and size of the local pointer variable, so the job
    // gets the copy's pointer, not the depository's bytes.
    TKThreadParams* params = TKThreadParams::NewWith(&copy, static_cast<int>(sizeof copy));
    try {
        // The end comes from the progress form itself, once, after it has handled it: no
        // second message whose order against the form's own could matter.
        m_progress = RunJobInForm(kApplyTitle, params, {},
                                  TKJob::Of<&TKSurface3D_Depository::ApplyJob>(m_edited), false);
        // Set right after the progress form is stored in m_progress, which EndApply requires to be
        // non-null.
        m_progress->SetOnEnded([this](int state, const std::string& error) { EndApply(state, error); });
    } catch (...) {
        // If the job cannot be started, busy flags, read-only mode and Apply are restored before
        // the exception propagates.
        m_progress = nullptr;
        m_copy->SetBusy(false);
        m_edited->SetBusy(false);
        KDepositoryComponent1->SetReadOnly(false);
        ApplyBtn->SetEnabled(true);
        throw;
    }
}

void TKSurface3DForm::WndProc(TMessage& message)
{
    TForm::WndProc(message);
}

void TKSurface3DForm::EndApply(int state, const std::string& error)
{
    // The null check makes this run once per job; StopApply clears m_progress first, so an end
    // arriving after it is ignored.
    if (!m_progress) return;
    m_progress = nullptr;
    if (m_copy) m_copy->SetBusy(false);
    if (m_edited) m_edited->SetBusy(false);
    KDepositoryComponent1->SetReadOnly(false);
    // A form hidden by FormClose during the job is closed now, and FormClose then frees it.
    if (!Visible()) {
        Close();
        return;
    }
    // After success the copy and the surface agree, so Apply stays disabled.
    if (state == ktsDone) return;
    // The surface kept what it had: the edits are still to be applied.
    ApplyBtn->SetEnabled(true);
    if (state == ktsFailed)
        Application->MessageBox(error.empty() ? std::string(kApplyFailed) : error, kApplyCaption,
                                MB_OK | MB_ICONERROR);
}

void TKSurface3DForm::StopApply()
{
    TKThreadForm* progress = m_progress;
    if (!progress) return;
    // The form goes while the job runs (its depository is freed): the job must not outlive
    // the copy it reads. The progress form has not told the end yet, so it is still alive.
    m_progress = nullptr;
    // The end callback is dropped before the join so EndApply cannot run into a form being
    // destroyed; Join then waits until the job no longer reads the copy.
    progress->DropOnEnded();
    if (TKThread* thread = progress->Thread()) thread->Join();
    if (m_copy) m_copy->SetBusy(false);
    if (m_edited) m_edited->SetBusy(false);
}

// The page and the layer slot survive a reset; the slot is put back after the Assign, which
// replaces the copy's placement.
void TKSurface3DForm::ResetBtnClick(TObject*)
{
    if (!m_edited || Refused()) return;
    const int page = PageControl1->ActivePageIndex();
    const std::int32_t slot = m_copy->Place().Slot;
    m_copy->Assign(m_edited);
    KDepositoryComponent1->Refresh();
    m_copy->Place().Slot = slot;
    if (page >= 0) PageControl1->SetActivePageIndex(page);
    ShowValues();
    ApplyBtn->SetEnabled(false);
}

void TKSurface3DForm::CloseBtnClick(TObject*)
{
    // Goes through FormClose, which only hides the form while a job runs.
    Close();
}

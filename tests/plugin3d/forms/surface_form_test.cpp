// The surface editor as a user meets it: opened from the surface's depository, the grid and a
// slot from a layer file set on the General page, the record's settings on the Drawing page,
// attenuation and a reflection law on the Additional page; Apply running as a job with the
// progress form, Reset, closing while the job runs, and a project saved with the editor open
// reopening it. SurfaceApplyRace runs under ThreadSanitizer: the job against the user's edits,
// Reset and Close, and against the image job of a viewer on the surface.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/comctrls.h"
#include "platform/forms/exceptions.h"
#include "platform/forms/stdctrls.h"
#include "platform/window/ui_thread.h"
#include "plugin3d/forms/k_camera_reflection_editors.h"
#include "plugin3d/forms/k_depository_component.h"
#include "plugin3d/forms/k_finders.h"
#include "plugin3d/forms/k_flat_caption.h"
#include "plugin3d/forms/k_load_report.h"
#include "plugin3d/forms/k_surface3d_depository.h"
#include "plugin3d/forms/k_surface3d_form.h"
#include "plugin3d/model/core/k_objects_list.h"
#include "plugin3d/model/core/k_threads.h"
#include "plugin3d/model/render/k_basis3d.h"
#include "plugin3d/model/scene/k_diffuse_reflection.h"
#include "plugin3d/model/scene/k_drawing_system3d.h"
#include "plugin3d/model/scene/k_eye_system3d.h"
#include "plugin3d/model/scene/k_project3d.h"
#include "tests/outside/basecore/independent_layer_writer.h"
#include "tests/plugin3d/model/core/core_test_support.h"
#include "tests/support/modal_responder.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_helpers.h"

using kelvora::test::MemoryStream;
using kelvora::test::ProjectStream;
using tarvenix::test::GrabWindow;
using tarvenix::test::PumpEvents;
using tarvenix::test::PumpUntil;
using tarvenix::test::Responder;
using tarvenix::test::SaveTestOutput;
using tarvenix::test::TempDir;

namespace {

// Hands an object to Operation and OpenEditor as their integer parameter: the pointer's address,
// cast unchanged to std::intptr_t.
std::intptr_t Param(TObject* object)
{
    return reinterpret_cast<std::intptr_t>(object);
}

/// A one-layer file of 32-bit floats, row after row.
std::string WriteFloatLayer(const std::string& path, int width, int height, const std::vector<float>& values)
{
    layertest::ForeignOptions options;
    options.shuffle = false;
    options.shuffleChain = false;
    // Element type 7 with an empty samples vector, filled below with each float's four bytes in
    // host order; nothing checks that values holds width * height entries, so the caller must
    // supply exactly that many.
    layertest::ForeignLayer layer{width, height, 7, {}, {}};
    for (float v : values) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        layer.samples.insert(layer.samples.end(), p, p + sizeof v);
    }
    // Returns the path it was given, so a caller can write the file and keep its name in one
    // statement.
    layertest::WriteFile(path, layertest::WriteForeignFile({layer}, options));
    return path;
}

/// A ramp layer: value i + j.
std::string WriteRampLayer(const std::string& path, int width, int height)
{
    // Row j, column i holds i + j: for an 8 x 6 file the low corner is 0 and the high corner 7 + 5
    // = 12, the two extremes the Min and Max checks rely on.
    std::vector<float> values;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) values.push_back(float(i + j));
    return WriteFloatLayer(path, width, height, values);
}

/// Holds an apply job at the start of the surface's update (on the job's thread only) until
/// it is opened.
class JobGate {
public:
    // Hooks OnEvent onto the surface's events at once, so any update begun on a non-UI thread
    // after this point is held; the surface must outlive the gate.
    explicit JobGate(TKSurface3D& surface) : m_surface(surface)
    {
        m_surface.Events().Add(TKEventHandler::Of<&JobGate::OnEvent>(this));
    }
    ~JobGate()
    {
        // Opens before unhooking, so a job still parked in OnEvent leaves its wait loop rather
        // than waiting on a gate that is going away.
        Open();
        m_surface.Events().Remove(TKEventHandler::Of<&JobGate::OnEvent>(this));
    }
    bool Reached()
    {
        // Read on the UI thread by PumpUntil while the job's thread writes it, hence the lock.
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void Open()
    {
        // Sets the flag under the same lock the waiter checks it with, so the held job sees it on
        // its next check; notify_all wakes it without waiting out the millisecond.
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    /// A job asked to stop goes on as well (the form going under it waits for it).
    static bool StopAsked()
    {
        // Scans every thread in ThreadsList, not only the apply job, and answers true as soon as
        // one has a stop requested; a null list gives false because the loop condition tests it
        // before Count.
        TKObjectsList* threads = ThreadsList();
        for (int i = 0; threads && i < threads->Count(); ++i)
            if (auto* thread = ObjectAs<TKThread>(threads->GetItem(i)); thread && thread->IsStopRequested())
                return true;
        return false;
    }
    void OnEvent(TObject*, int code, std::intptr_t)
    {
        // Only the start of a change and only off the UI thread: holding the UI thread would stop
        // the event pump that the tests use to reach Open, so UI-thread changes pass untouched.
        if (code != kevChangeBegins || platform::IsUiThread()) return;
        std::unique_lock lock(m_mutex);
        // Set under the lock before waiting, so Reached() turns true while the job is parked at
        // the start of its update; wait_for releases the lock each millisecond, letting Reached
        // and Open take it, and the loop ends when the gate opens or any thread is asked to stop.
        m_reached = true;
        while (!m_open && !StopAsked()) m_changed.wait_for(lock, std::chrono::milliseconds(1));
    }

    TKSurface3D& m_surface;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Both flags are read and written only under m_mutex and never cleared: after Open every later
    // change off the UI thread passes straight through.
    bool m_reached = false;
    bool m_open = false;
};

/// A surface with its depository (one named record) and the editor open on it.
struct OpenEditor {
    // The surface is declared before the depository, so it is destroyed after it: the depository,
    // and with it its editor, goes while the surface it edits still exists.
    TOwned<TKSurface3D> surface{TKSurface3D::New()};
    TOwned<TKSurface3D_Depository> depository{TKSurface3D_Depository::New()};
    // Not owned here: read back from the depository after opening, and null when no editor is
    // open, which is why the tests assert on it before use.
    TKSurface3DForm* form = nullptr;

    explicit OpenEditor(int records = 1)
    {
        surface->SetName("Terrain");
        depository->SetConstruction(surface.get());
        depository->SetRecordCount(records);
        if (records > 0) depository->SetRecordName(0, "Relief");
        // The surface's address goes as the operation's parameter; PumpEvents lets the new form's
        // queued events run before any test reads its controls.
        depository->Operation(kopOpenEditor, Param(surface.get()));
        form = depository->EditorForm();
        PumpEvents();
    }
    bool ApplyAndWait()
    {
        // Returns false only when Applying stays true for 60 seconds; an apply refused with a
        // message also returns true, since Applying is false then.
        form->ApplyBtn->Click();
        return PumpUntil([&] { return !form->Applying(); }, std::chrono::seconds(60));
    }
};

void SelectSlot(TKSurface3DForm& form, int slot)
{
    // Sets the row, then calls the list's OnClick handler directly so the form shows that slot as
    // a user's click would make it.
    form.LayerList->SetItemIndex(slot);
    form.LayerList->OnClick(form.LayerList);
}

/// Slot `slot` filled from the file at path, chosen through the file button.
void ChooseFile(TKSurface3DForm& form, int slot, const std::string& path)
{
    SelectSlot(form, slot);
    // Index 1 is the from-file fill, which enables FileBtn; the file answer is queued before the
    // click because the click opens the dialog that takes it.
    form.FillBox->SetItemIndex(1);
    Responder().AnswerFile({CString(path.c_str())});
    form.FileBtn->Click();
}

void ChooseCombo(TComboBox* box, int index)
{
    // As with SelectSlot, OnChange is called by hand after the index is set so the form reacts to
    // the new choice.
    box->SetItemIndex(index);
    box->OnChange(box);
}

TEST(SurfaceEditor, GeneralPageBuildsTheGridFromAFileAsAJobAndResets)
{
    TempDir dir;
    // An 8 x 6 ramp of 0 to 12 feeding a 5 x 4 grid, so the Z slot is read at a size different
    // from the file's.
    const std::string file = WriteRampLayer(dir.File("ramp.rdp"), 8, 6);
    OpenEditor editor;
    TKSurface3DForm* form = editor.form;
    TKSurface3D_Depository* d = editor.depository.get();
    TOwned<TKSurface3D> other(TKSurface3D::New());
    // While this editor is open on the surface, asking the same depository for an editor on
    // another surface answers -1.
    EXPECT_EQ(d->OpenEditor(Param(other.get())), -1);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->KFlatCaption1->Caption(), "Terrain : Properties");
    EXPECT_EQ(form->XEdit->Text(), "0");
    EXPECT_EQ(form->MaxEdit->Text(), "1");
    EXPECT_EQ(form->FillBox->ItemIndex(), 0);
    EXPECT_FALSE(form->FileBtn->Enabled());
    EXPECT_FALSE(form->ApplyBtn->Enabled());

    form->XEdit->SetText("5");
    form->YEdit->SetText("4");
    EXPECT_TRUE(form->ApplyBtn->Enabled());
    EXPECT_EQ(form->Copy()->XCount(), 5);
    EXPECT_EQ(d->XCount(), 0);  // the copy only, until Apply

    // Z from the file: one layer, so the index 1 a new file gets is clamped to 0.
    SelectSlot(*form, 2);
    form->FillBox->SetItemIndex(1);
    EXPECT_TRUE(form->FileBtn->Enabled());
    Responder().AnswerFile({CString(file.c_str())});
    form->FileBtn->Click();
    // z is a reference into the copy, so the later Min and Max checks read the copy's live slot.
    const TSurfaceLayerSlot& z = form->Copy()->Slot(2);
    EXPECT_EQ(z.FromFile, -1);
    EXPECT_EQ(z.FileName, file);
    EXPECT_EQ(z.LayerIndex, 0);
    EXPECT_EQ(form->FileText->Text(), file);
    EXPECT_NE(form->LayerText->Text(), kNoLayerText);
    form->MaxEdit->SetText("10");
    form->MinEdit->SetText("2");
    EXPECT_FALSE(SaveTestOutput(GrabWindow(*form), "kelvora-surface-general").empty());
    form->MinEdit->SetText("2-");  // not a number: nothing changes
    EXPECT_EQ(z.Min, 2.0);
    EXPECT_EQ(z.Max, 10.0);

    // Apply: flags and read-only are set before the job runs; edits wait for its end.
    form->ApplyBtn->Click();
    EXPECT_FALSE(form->ApplyBtn->Enabled());
    EXPECT_TRUE(d->IsBusy());
    EXPECT_TRUE(form->Copy()->IsBusy());
    EXPECT_TRUE(form->KDepositoryComponent1->ReadOnly());
    form->XEdit->SetText("9");
    EXPECT_EQ(form->Copy()->XCount(), 5);
    ASSERT_TRUE(PumpUntil([&] { return !form->Applying(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(d->IsBusy());
    EXPECT_FALSE(form->Copy()->IsBusy());
    EXPECT_FALSE(form->KDepositoryComponent1->ReadOnly());
    // Worked through: X runs 0, 0.25, 0.5, 0.75, 1 over the five columns, and in Z the ramp's 0
    // lands on Min 2 and its 12 on Max 10 at the grid's opposite corners.
    TKSurface3D& surface = *editor.surface;
    ASSERT_EQ(surface.Width(), 5);
    ASSERT_EQ(surface.Height(), 4);
    EXPECT_EQ(*surface.NodeSlot(4, 0, kssX), 1.0f);  // the linear ramp 0..1
    EXPECT_EQ(*surface.NodeSlot(0, 3, kssY), 1.0f);
    EXPECT_EQ(*surface.NodeSlot(0, 0, kssZ), 2.0f);   // the ramp's low corner onto Min...
    EXPECT_EQ(*surface.NodeSlot(4, 3, kssZ), 10.0f);  // ...its high corner onto Max
    EXPECT_EQ(d->Slot(2).FileName, file);

    // Reset takes the depository again, keeping the slot shown.
    form->XEdit->SetText("7");
    form->ResetBtn->Click();
    EXPECT_EQ(form->XEdit->Text(), "5");
    EXPECT_EQ(form->LayerList->ItemIndex(), 2);
    EXPECT_EQ(form->MaxEdit->Text(), "10");
    EXPECT_FALSE(form->ApplyBtn->Enabled());

    // A renamed surface renames the caption; closing hands the place back.
    surface.SetName("Relief");
    EXPECT_EQ(form->KFlatCaption1->Caption(), "Relief : Properties");
    form->CloseBtn->Click();
    PumpEvents();
    EXPECT_EQ(d->EditorForm(), nullptr);
    EXPECT_NE(d->Place().Left, -1);
    EXPECT_EQ(d->Place().Slot, 2);
}

TEST(SurfaceEditor, DrawingAndAdditionalPagesReachTheSurface)
{
    OpenEditor editor;
    TKSurface3DForm* form = editor.form;
    TKSurface3D_Depository* d = editor.depository.get();
    ASSERT_NE(form, nullptr);
    // Page 1 is the Drawing page; the checks read record 0's defaults: enabled, visible, flat
    // shading, light index 0, draw index 2, step 1.
    form->PageControl1->SetActivePageIndex(1);
    EXPECT_TRUE(form->EnabledBox->Checked());
    EXPECT_TRUE(form->VisibleBox->Checked());
    EXPECT_FALSE(form->SmoothBox->Checked());
    EXPECT_EQ(form->LightBox->ItemIndex(), 0);
    EXPECT_EQ(form->DrawBox->ItemIndex(), 2);
    EXPECT_EQ(form->StepEdit->Text(), "1");
    form->SmoothBox->SetChecked(true);
    ChooseCombo(form->LightBox, 1);
    // DrawBox index 1 comes out as the surface's Mode 2 below, so the combo index is not the mode
    // value itself.
    ChooseCombo(form->DrawBox, 1);
    form->StepEdit->SetText("3");
    EXPECT_TRUE(form->ApplyBtn->Enabled());
    EXPECT_FALSE(SaveTestOutput(GrabWindow(*form), "kelvora-surface-drawing").empty());

    form->PageControl1->SetActivePageIndex(2);
    EXPECT_EQ(form->ReflectionEdit->Text(), " - No Reflection Law - ");
    form->ReflectionEdit->SetText("Matt");  // no law to rename: nothing changes
    EXPECT_EQ(form->Copy()->Law(), nullptr);
    // AEdit2 holds the second attenuation coefficient: after Apply c1 reads 0.5 while c0 keeps
    // 1.0.
    form->AEdit2->SetText("0.5");
    // Queued before the click: the callback picks row 1 of the finder (row 0 is the no-reflection
    // entry, see below) and IDOK accepts it.
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& window) {
        auto* finder = dynamic_cast<TKFinderReflectionForm*>(&window);
        ASSERT_NE(finder, nullptr);
        ASSERT_GT(finder->ListBox1->Count(), 1);
        finder->ListBox1->SetItemIndex(1);
    });
    form->ChangeBtn->Click();
    ASSERT_NE(form->Copy()->Law(), nullptr);
    EXPECT_NE(form->ReflectionEdit->Text(), " - No Reflection Law - ");
    // With a law in the copy, the same edit now renames the law instead of doing nothing.
    form->ReflectionEdit->SetText("Matt");
    EXPECT_EQ(form->Copy()->Law()->Name(), "Matt");
    form->ReflectionMemo->SetText("Heights of the March pass");
    EXPECT_FALSE(SaveTestOutput(GrabWindow(*form), "kelvora-surface-additional").empty());

    ASSERT_TRUE(editor.ApplyAndWait());
    TKSurface3D& surface = *editor.surface;
    ASSERT_NE(surface.Reflection(), nullptr);
    EXPECT_EQ(surface.Reflection()->Name(), "Matt");
    EXPECT_NE(surface.Reflection(), form->Copy()->Law());  // the surface's own clone
    double c0 = 0, c1 = 0, c2 = 0;
    surface.GetAttenuation(c0, c1, c2);
    EXPECT_EQ(c0, 1.0);
    EXPECT_EQ(c1, 0.5);
    EXPECT_EQ(d->ReflectionText(), "Heights of the March pass");
    // Leaving record 0 and taking it again; the checks after read the drawing settings the surface
    // then holds.
    d->SetCurrentRecord(-1);
    d->SetCurrentRecord(0);
    EXPECT_EQ(surface.SmoothShading(), 1);
    EXPECT_EQ(surface.Lighting(), 1);
    EXPECT_EQ(surface.Mode(), 2);
    EXPECT_EQ(surface.Step(), 3);

    // The law's own editor: a change there enables Apply and stays in the copy.
    EXPECT_FALSE(form->ApplyBtn->Enabled());
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& window) {
        auto* lawEditor = dynamic_cast<TKSimpleDiffuseReflectionForm*>(&window);
        ASSERT_NE(lawEditor, nullptr);
        lawEditor->Edits[0]->SetText("0.75");
    });
    // Properties opens the law's own editor; the queued callback sets its first edit to 0.75 and
    // IDOK confirms, changing only the copy's law.
    form->Properties->Click();
    EXPECT_TRUE(form->ApplyBtn->Enabled());
    EXPECT_EQ(ObjectAs<TKSimpleDiffuseReflection>(form->Copy()->Law())->Attenuation().x, 0.75);
    EXPECT_NE(ObjectAs<TKSimpleDiffuseReflection>(surface.Reflection())->Attenuation().x, 0.75);

    // "NO REFLECTION" takes the law away again.
    Responder().AnswerDialogCommand(IDOK).Doing([](CWnd& window) {
        auto* finder = dynamic_cast<TKFinderReflectionForm*>(&window);
        ASSERT_NE(finder, nullptr);
        finder->ListBox1->SetItemIndex(0);
    });
    form->ChangeBtn->Click();
    EXPECT_EQ(form->Copy()->Law(), nullptr);
    EXPECT_EQ(form->ReflectionEdit->Text(), " - No Reflection Law - ");
    form->Close();
    PumpEvents();
    EXPECT_EQ(d->EditorForm(), nullptr);
}

TEST(SurfaceEditor, AFailedApplyIsToldKeepsTheSurfaceAndLeavesApplyAvailable)
{
    OpenEditor editor;
    TKSurface3DForm* form = editor.form;
    ASSERT_NE(form, nullptr);
    form->XEdit->SetText("5");
    form->YEdit->SetText("4");
    ASSERT_TRUE(editor.ApplyAndWait());
    TKSurface3D& surface = *editor.surface;
    ASSERT_EQ(surface.Width(), 5);
    const float corner = *surface.NodeSlot(4, 0, kssX);

    struct Case {
        const char* x;
        const char* y;
        const char* told;
    };
    // Beyond what a surface can index, and more nodes than any machine here holds.
    const Case cases[] = {
        {"9999999", "9999999", "A surface of 9999999 x 9999999 vertices is larger than a surface can be"},
        {"46000", "46000", "A surface of 46000 x 46000 nodes does not fit in memory"}};
    // 9999999 squared is about 10^14 nodes; 46000 squared is 2,116,000,000, a count that gets past
    // the size check and fails when memory is claimed, giving the second message.
    for (const Case& c : cases) {
        // Each case starts with a fresh responder holding one IDOK for its message box, so Asked()
        // holds only that case's message.
        Responder().Reset();
        Responder().AnswerMessageBox(IDOK);
        form->XEdit->SetText(c.x);
        form->YEdit->SetText(c.y);
        // The job fails and Applying turns false, so the wait succeeds; the failure is seen
        // through the message, not the wait.
        ASSERT_TRUE(editor.ApplyAndWait()) << c.x;
        ASSERT_EQ(Responder().Asked().size(), 1u) << c.x;
        EXPECT_EQ(std::string(Responder().Asked()[0].text), c.told);
        EXPECT_EQ(Responder().Asked()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
        if (std::string(c.x) == "46000") {  // the message a user meets most, as shown
            platform::MessageBoxQuestion shown;
            shown.caption = Responder().Asked()[0].caption;
            shown.text = Responder().Asked()[0].text;
            shown.type = Responder().Asked()[0].type;
            EXPECT_FALSE(
                SaveTestOutput(platform::MessageBoxPicture(shown), "kelvora-surface-too-large").empty());
        }
        EXPECT_TRUE(form->ApplyBtn->Enabled()) << c.x;
        EXPECT_FALSE(editor.depository->IsBusy());
        EXPECT_FALSE(form->KDepositoryComponent1->ReadOnly());
        EXPECT_EQ(surface.Width(), 5) << c.x;  // what it had
        EXPECT_EQ(surface.Height(), 4) << c.x;
        EXPECT_EQ(*surface.NodeSlot(4, 0, kssX), corner);
        EXPECT_EQ(editor.depository->XCount(), 5);
    }
}

TEST(SurfaceEditor, ApplyRefusesAnEmptyGridAndAFileWithoutALayerNamingTheField)
{
    TempDir dir;
    const std::string ramp = WriteRampLayer(dir.File("ramp.rdp"), 8, 6);
    // Two text files, one plainly not a layer and one named like a layer file; both must be
    // refused the same way.
    const std::string notes = dir.File("notes.txt");
    const std::string fake = dir.File("fake.rdp");
    tarvenix::test::WriteWholeFile(notes, "heights of the March pass\n");
    tarvenix::test::WriteWholeFile(fake, "not a layer, only text\n");
    OpenEditor editor;
    TKSurface3DForm* form = editor.form;
    ASSERT_NE(form, nullptr);
    form->XEdit->SetText("5");
    form->YEdit->SetText("4");
    // Baseline: a 5 x 4 grid with Z from the ramp and Max 10, so the far corner reads 10.
    ChooseFile(*form, 2, ramp);
    form->MaxEdit->SetText("10");
    ASSERT_TRUE(editor.ApplyAndWait());
    TKSurface3D& surface = *editor.surface;
    ASSERT_EQ(surface.Width(), 5);
    const float height = *surface.NodeSlot(4, 3, kssZ);
    ASSERT_EQ(height, 10.0f);

    struct Case {
        const char* name;
        const char* x;
        const char* y;
        std::string file;  ///< chosen for the Z slot; "" keeps the ramp
        std::string told;
    };
    // Each message is the field's name, Invalid Value, a line break and the refused value; for a
    // file, the quoted path and the no-layer text.
    const Case cases[] = {
        {"no columns", "0", "4", "", "X Vortex Count : Invalid Value\n\r0"},
        {"no rows", "6", "0", "", "Y Vortex Count : Invalid Value\n\r0"},
        {"a text file", "5", "4", notes, "Z Layer : Invalid Value\n\r\"" + notes + "\" : - NO LAYER -"},
        {"text named as a layer file", "7", "4", fake,
         "Z Layer : Invalid Value\n\r\"" + fake + "\" : - NO LAYER -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset first so each case starts from the applied depository: 5 x 4 and the ramp in Z.
        form->ResetBtn->Click();
        form->XEdit->SetText(c.x);
        form->YEdit->SetText(c.y);
        if (!c.file.empty()) {
            ChooseFile(*form, 2, c.file);
            EXPECT_EQ(form->LayerText->Text(), kNoLayerText);
        }
        // Slot 0 and the Additional page are shown on purpose, so the checks below can see the
        // form switch back to the General page and to slot 2 on refusal.
        SelectSlot(*form, 0);
        form->PageControl1->SetActivePageIndex(2);
        Responder().Reset();
        Responder().AnswerMessageBox(IDOK);
        // Validation refuses before any job starts, so one pump is enough for the message box to
        // come and be answered.
        form->ApplyBtn->Click();
        PumpEvents();
        ASSERT_EQ(Responder().Asked().size(), 1u);
        EXPECT_EQ(std::string(Responder().Asked()[0].text), c.told);
        EXPECT_EQ(std::string(Responder().Asked()[0].caption), "KSurface 3D Properties");
        EXPECT_EQ(Responder().Asked()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
        // Nothing started: the surface shows what it showed, the edits wait for a mend.
        EXPECT_FALSE(form->Applying());
        EXPECT_FALSE(editor.depository->IsBusy());
        EXPECT_TRUE(form->ApplyBtn->Enabled());
        EXPECT_EQ(surface.Width(), 5);
        EXPECT_EQ(surface.Height(), 4);
        EXPECT_EQ(*surface.NodeSlot(4, 3, kssZ), height);
        EXPECT_EQ(editor.depository->Slot(2).FileName, ramp);
        // The General page shows the field refused.
        EXPECT_EQ(form->PageControl1->ActivePageIndex(), 0);
        if (!c.file.empty()) EXPECT_EQ(form->LayerList->ItemIndex(), 2);
    }

    // Mended, the same edits apply.
    ChooseFile(*form, 2, ramp);
    Responder().Reset();
    // The last case left X 7 and Y 4 in the copy, so the mended apply gives 7 columns and the far
    // Z corner at (6, 3) reads Max 10.
    ASSERT_TRUE(editor.ApplyAndWait());
    EXPECT_TRUE(Responder().Asked().empty());
    EXPECT_EQ(surface.Width(), 7);
    EXPECT_EQ(*surface.NodeSlot(6, 3, kssZ), 10.0f);
}

TEST(SurfaceEditor, AMissingLayerFileIsNotedAndItsPathKeptThroughASave)
{
    TempDir dir;
    const std::string file = WriteRampLayer(dir.File("moved.rdp"), 8, 6);
    OpenEditor editor;
    TKSurface3DForm* form = editor.form;
    ASSERT_NE(form, nullptr);
    form->XEdit->SetText("4");
    form->YEdit->SetText("3");
    ChooseFile(*form, 2, file);
    ASSERT_TRUE(editor.ApplyAndWait());
    form->Close();
    PumpEvents();
    ProjectStream stream;
    editor.depository->SaveToStream(&stream);
    std::filesystem::remove(file);

    // Loaded with the file gone: the slot keeps its path and says it has no layer.
    TakeMissingLayerFiles();
    // Rewinds, loads, then sets the project before LinkObjects; no construction is set here, so
    // only the slot's path and layer text are checked.
    const auto load = [](ProjectStream& from, TKelvora3DProject* project) {
        from.SetPosition(0);
        TOwned<TKSurface3D_Depository> loaded(TKSurface3D_Depository::New());
        loaded->LoadFromStream(&from);
        from.project = project;
        loaded->LinkObjects(&from);
        return loaded;
    };
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    TOwned<TKSurface3D_Depository> loaded = load(stream, project.get());
    EXPECT_EQ(TakeMissingLayerFiles(), (std::vector<std::string>{file}));
    EXPECT_EQ(loaded->Slot(2).FromFile, -1);
    EXPECT_EQ(loaded->Slot(2).FileName, file);
    EXPECT_EQ(loaded->Slot(2).LayerName, kNoLayerText);

    // Saved again, the path is still there; with the file back, the next load finds it.
    ProjectStream again;
    loaded->SaveToStream(&again);
    WriteRampLayer(file, 8, 6);
    TOwned<TKSurface3D_Depository> relinked = load(again, project.get());
    EXPECT_TRUE(TakeMissingLayerFiles().empty());
    EXPECT_EQ(relinked->Slot(2).FileName, file);
    EXPECT_NE(relinked->Slot(2).LayerName, kNoLayerText);
}

TEST(SurfaceEditor, WithoutARecordTheDrawingPageShowsNothingAndTakesNothing)
{
    OpenEditor editor(0);
    TKSurface3DForm* form = editor.form;
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->EnabledBox->Checked());
    EXPECT_EQ(form->DrawBox->ItemIndex(), 0);
    // Blank controls: unchecked, draw index 0, step 0, unlike a record's defaults of index 2 and
    // step 1.
    EXPECT_EQ(form->StepEdit->Text(), "0");
    form->StepEdit->SetText("4");
    form->VisibleBox->SetChecked(true);
    EXPECT_FALSE(form->ApplyBtn->Enabled());
    EXPECT_EQ(form->Copy()->RecordCount(), 0);
}

TEST(SurfaceApplyRace, ClosingDuringAnApplyHidesTheEditorAndTheJobsEndClosesIt)
{
    OpenEditor editor;
    TKSurface3DForm* form = editor.form;
    TKSurface3D_Depository* d = editor.depository.get();
    ASSERT_NE(form, nullptr);
    // The gate holds the job at the start of its surface update, so every step below happens while
    // the apply is known to be running.
    JobGate gate(*editor.surface);
    form->XEdit->SetText("8");
    form->YEdit->SetText("8");
    form->ApplyBtn->Click();
    ASSERT_TRUE(PumpUntil([&] { return gate.Reached(); }, std::chrono::seconds(60)));

    // Meanwhile Reset and the bar refuse; saving the depository says "Busy".
    form->ResetBtn->Click();
    EXPECT_EQ(form->XEdit->Text(), "8");
    EXPECT_EQ(form->Copy()->XCount(), 8);
    MemoryStream stream;
    EXPECT_THROW(d->SaveToStream(&stream), EInvalidOperation);
    // CloseBtn during the job only hides the form; the depository still reports it as its editor
    // until the job ends.
    form->CloseBtn->Click();
    PumpEvents();
    EXPECT_EQ(d->EditorForm(), form);
    EXPECT_FALSE(form->Visible());

    // Released, the job finishes the 8 x 8 apply and then closes the hidden editor; the close does
    // not throw away the result.
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return d->EditorForm() == nullptr; }, std::chrono::seconds(60)));
    EXPECT_FALSE(d->IsBusy());
    EXPECT_EQ(editor.surface->Width(), 8);
    EXPECT_EQ(d->XCount(), 8);
}

TEST(SurfaceApplyRace, FreeingTheDepositoryDuringAnApplyStopsTheJobFirst)
{
    OpenEditor editor;
    ASSERT_NE(editor.form, nullptr);
    // Declared after editor, so it is destroyed first, while the surface it listens to still
    // exists.
    JobGate gate(*editor.surface);
    editor.form->XEdit->SetText("8");
    editor.form->YEdit->SetText("8");
    editor.form->ApplyBtn->Click();
    ASSERT_TRUE(PumpUntil([&] { return gate.Reached(); }, std::chrono::seconds(60)));
    // The editor goes with its depository: the job that reads both is stopped and waited for.
    editor.depository.reset();
    EXPECT_EQ(editor.surface->Width(), 0);
    EXPECT_FALSE(editor.surface->IsUpdating());
    PumpEvents();
}

TEST(SurfaceEditor, ASaveWithTheEditorOpenReopensItOnLoad)
{
    OpenEditor editor;
    ASSERT_NE(editor.form, nullptr);
    editor.form->PageControl1->SetActivePageIndex(2);
    SelectSlot(*editor.form, 4);
    ProjectStream stream;
    // The surface is written before the depository and must be read back in the same order.
    stream.WriteObject(editor.surface.get());
    editor.depository->SaveToStream(&stream);
    // With the editor open the saved place has a non-zero Depth, the mark that makes a load reopen
    // the editor.
    EXPECT_NE(editor.depository->Place().Depth, 0);
    editor.form->Close();
    PumpEvents();

    stream.SetPosition(0);
    TKObject* loadedSurface = nullptr;
    stream.ReadObject(loadedSurface, nullptr);
    TOwned<TKObject> surfaceOwner(loadedSurface);
    TOwned<TKSurface3D_Depository> loaded(TKSurface3D_Depository::New());
    loaded->LoadFromStream(&stream);
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    stream.project = project.get();
    // LinkObjects is where the editor comes back, hidden, with the saved page and slot.
    loaded->LinkObjects(&stream);
    TKSurface3DForm* reopened = loaded->EditorForm();
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->Visible());  // the project shows it in its stacking order
    EXPECT_EQ(reopened->PageControl1->ActivePageIndex(), 2);
    EXPECT_EQ(reopened->LayerList->ItemIndex(), 4);
}

// --- under ThreadSanitizer too ------------------------------------------------------------

TEST(SurfaceApplyRace, EditsResetAndCloseAgainstTheApplyJobAndTheImageJob)
{
    TempDir dir;
    // A 64 x 48 ramp; the rounds read it at 40 to 64 columns by 30 rows.
    const std::string file = WriteRampLayer(dir.File("ramp.rdp"), 64, 48);
    TOwned<TKelvora3DProject> project(TKelvora3DProject::New());
    // The project holds the surface, a camera and a viewer, so an image job runs on the surface
    // alongside each apply.
    auto* surface = TKSurface3D::New(nullptr);
    surface->SetName("Race");
    project->AddObject(nullptr, surface);
    auto* camera = TKEyeSystem3D::New(nullptr);
    camera->SetScreenDistance(200);
    camera->Basis()->SetPlacement(TMatrix3D{{1, 0, 0, 0, 1, 0, 0, 0, -1}}, {0, 0, 400});
    project->AddObject(nullptr, camera);
    auto* viewer = TKDrawingSystem3D::New(nullptr);
    viewer->SetImageSize(96, 72);
    project->AddObject(nullptr, viewer);
    project->SetViewerCamera(viewer, camera);
    auto* d = dynamic_cast<TKSurface3D_Depository*>(project->GetDepository(surface));
    ASSERT_NE(d, nullptr);

    // Four rounds: widths 40, 48, 56, 64 and Max 50 to 53.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        if (!d->EditorForm()) ASSERT_EQ(d->OpenEditor(Param(surface)), 0);
        TKSurface3DForm* form = d->EditorForm();
        ASSERT_NE(form, nullptr);
        form->XEdit->SetText(std::to_string(40 + 8 * round));
        form->YEdit->SetText("30");
        SelectSlot(*form, 2);
        // Only round 0 chooses the file; later rounds keep the slot from file and change its Max.
        if (round == 0) {
            form->FillBox->SetItemIndex(1);
            Responder().AnswerFile({CString(file.c_str())});
            form->FileBtn->Click();
        }
        form->MaxEdit->SetText(std::to_string(50 + round));
        form->ApplyBtn->Click();
        // What a user does while the job runs: all refused, none of it may race the job.
        for (int k = 0; k < 3; ++k) {
            form->MaxEdit->SetText(std::to_string(k));
            form->XEdit->SetText(std::to_string(k + 2));
            SelectSlot(*form, k);
            form->ResetBtn->Click();
            form->PageControl1->SetActivePageIndex(k);
            surface->SetName("Race " + std::to_string(k));
            PumpEvents();
        }
        // Odd rounds close during the job and wait for the editor to go; even rounds keep it open
        // and wait for the apply to end.
        if (round % 2 == 1) {
            form->Close();
            ASSERT_TRUE(PumpUntil([&] { return d->EditorForm() == nullptr; }, std::chrono::seconds(60)));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !form->Applying(); }, std::chrono::seconds(60)));
        }
        EXPECT_FALSE(d->IsBusy());
        EXPECT_EQ(surface->Width(), 40 + 8 * round);
        EXPECT_EQ(d->Slot(2).Max, 50.0 + round);
    }
    // The final read waits until no image is pending and the image thread has stopped, so it does
    // not race the image job.
    ASSERT_TRUE(
        PumpUntil([&] { return !project->ImagePending() && project->ImageThread()->State() != ktsRunning; },
                  std::chrono::seconds(60)));
    EXPECT_EQ(*surface->NodeSlot(63, 29, kssZ), 53.0f);  // the last round's Max at the far corner
}

}  // namespace

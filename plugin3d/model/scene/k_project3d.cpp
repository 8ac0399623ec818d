/*
 * Owns a 3D scene and draws it on a background image job. The scene has four named lists (custom
 * objects, constructions, lights, cameras), the viewers (drawing systems, each bound to a camera)
 * and a table of depositories keyed by the object each one serves. List and viewer events arrive
 * through ItemNotify or CustomItemNotify and go to Dispatch, which opens and closes scene edits.
 * The first level of a scene edit stops the job, and closing the last level restarts it when an
 * image is pending. The job (MakeImages, then RunImagePasses) walks the out-of-date viewers,
 * applies every depository's drawing record, then draws objects, cameras and lights through the
 * viewer's camera. m_viewerMutex guards the viewers and pending flags, m_depositoryLock the
 * depository table, and the lock section the scene-edit count; BeginOperation/EndOperation bracket
 * saves and loads.
 */
#include "plugin3d/model/scene/k_project3d.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "platform/forms/exceptions.h"
#include "platform/forms/forms.h"
#include "platform/forms/registry.h"
#include "platform/kernel/threads.h"
#include "platform/registry/registry.h"
#include "platform/window/ui_thread.h"
#include "platform/window/messages.h"
#include "platform/window/wnd.h"
#include "plugin3d/model/core/k_interfaces.h"
#include "plugin3d/model/core/k_rtd_registry.h"
#include "plugin3d/model/core/k_strings.h"
#include "plugin3d/model/core/k_threads.h"
#include "plugin3d/model/scene/k_depository.h"
#include "plugin3d/model/scene/k_drawing_system3d.h"
#include "plugin3d/model/scene/k_project_helpers.h"

IMPLEMENT_TCLASS(TKelvora3DProject, TKProject)

namespace {

constexpr char kCustomObjectsName[] = "Custom Objects";
constexpr char kObjectsName[] = "Objects";
constexpr char kLightsName[] = "Lights";
constexpr char kCamerasName[] = "Cameras";
// GetSearchPath reads this key under HKEY_CURRENT_USER, read-only; its kWorkDirValue becomes the
// second folder of the search path.
constexpr char kGeneralSettingsKey[] = "Software\\Orvane\\Tarvenix2.0\\Settings\\General";
constexpr char kWorkDirValue[] = "WorkDir";
constexpr char kMakeImageStatus[] = "Make Image : ";
// Passed to each Terminate call in StopImageJob, which keeps calling Terminate until no worker is
// left.
constexpr DWORD kStopTimeoutMs = 2000;
// The step of StopImageJob's polling wait: with the still wait of 100 ms set by Init, the loop
// sleeps at most 20 times (100, 95, …, 5).
constexpr int kWaitStepMs = 5;

// Runs after exactly once, whether body returns or throws; on a throw the exception is rethrown
// after after() has run. If after() itself throws on that path, its exception replaces the first
// one.
template <class Body, class After>
void Finally(Body&& body, After&& after)
{
    try {
        body();
    } catch (...) {
        after();
        throw;
    }
    after();
}

// Packs a pointer into the intptr_t param taken by Operation and FireEvent; receivers cast it back
// with reinterpret_cast.
std::intptr_t AsParam(const void* p)
{
    return reinterpret_cast<std::intptr_t>(p);
}

// Whether list holds object, directly or in a nested list.
bool Holds(TKObject* list, TObject* object)
{
    // A null list or object is never held; the list itself counts as holding itself.
    if (!list || !object) return false;
    if (list == object) return true;
    // Only the count returned by kopFindContainer is used (1 or more means found); the container
    // the list writes into the request is not read here.
    TKFindRequest request{object, nullptr};
    return list->Operation(kopFindContainer, AsParam(&request)) >= 1;
}

// Makes name absolute against the current directory and normalises it, e.g. "a/../b.tex" from
// "/work" gives "/work/b.tex". On a filesystem error the name comes back unchanged, and an empty
// name stays empty.
std::string ExpandFileName(const std::string& name)
{
    if (name.empty()) return name;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

// Only a regular file counts: a directory, an empty name or a filesystem error gives false.
bool FileExists(const std::string& name)
{
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// Adds item to home, or to target when target is a list of TargetList's kind inside home,
// unless home holds it already; with its depository, inside a scene edit (sceneEdit) or an
// update of the project.
template <class TargetList>
void AddIntoList(TKelvora3DProject& project, TargetList* home, TObject* target, TKCustomChangeObject* item,
                 bool sceneEdit)
{
    // An item already somewhere in home, at any depth, is neither added again nor given a second
    // depository.
    if (Holds(home, item)) return;
    TargetList* list = home;
    // target is used only when it is a list of TargetList's kind that home holds; otherwise the
    // item goes into home itself.
    if (auto* inside = ObjectAs<TargetList>(target); inside && Holds(home, inside)) list = inside;
    // Drawn lists take a scene edit so that the image job stops before the list changes; custom
    // objects are not drawn, so a plain update is enough.
    if (sceneEdit)
        project.BeginSceneEdit(0);
    else
        project.BeginUpdate();
    // Finally closes the bracket even when Add or CreateDepository throws; CreateDepository
    // returns the existing depository when the item already has one.
    Finally(
        [&] {
            list->Add(item);
            project.CreateDepository(item);
        },
        [&] {
            if (sceneEdit)
                project.EndSceneEdit(0);
            else
                project.EndUpdate();
        });
}

// object and, when it is a list, what it holds at any depth.
std::vector<TObject*> WithMembers(TObject* object)
{
    // A breadth-first walk in which found doubles as the queue and seen keeps loops and shared
    // items from being taken twice. Example: group G holding A and a sublist L that holds B gives
    // {G, A, L, B}. The object itself is always at index 0, which ObjectDestroyed relies on when
    // it skips that entry.
    std::vector<TObject*> found;
    if (!object) return found;
    std::unordered_set<TObject*> seen{object};
    found.push_back(object);
    for (std::size_t next = 0; next < found.size(); ++next) {
        // Generic so that it works on any of the four list classes, which share Count and GetItem.
        auto take = [&](auto* list) {
            for (int i = 0; i < list->Count(); ++i)
                if (TKCustomChangeObject* item = list->GetItem(i); item && seen.insert(item).second)
                    found.push_back(item);
        };
        TObject* at = found[next];
        // Only these four list kinds are opened; any other object adds only itself.
        if (auto* plain = ObjectAs<TKCustomChangeObjectList>(at))
            take(plain);
        else if (auto* objects = ObjectAs<TKCustomObject3DList>(at))
            take(objects);
        else if (auto* constructions = ObjectAs<TKCustomConstruction3DList>(at))
            take(constructions);
        else if (auto* lights = ObjectAs<TKCustomLightSystem3DList>(at))
            take(lights);
    }
    return found;
}

// Used in teardown loops and in catch blocks that rethrow: a free that throws must neither stop
// the other frees nor replace the exception already in flight.
void FreeSwallowing(TObject* object)
{
    try {
        FreeObject(object);
    } catch (...) {
        // Freeing one entry that fails still frees the others.
    }
}

}  // namespace

// --- life ------------------------------------------------------------------------------------------

void TKelvora3DProject::Init()
{
    TKProject::Init();
    // The depository lock exists from here on and is deleted only on the destructor's last line.
    InitializeCriticalSection(&m_depositoryLock);
    SetDescription(kDescription);
    m_interactive = 0;
    // Bit 1 is the interactive no-wait and bit 2 the still no-wait (see SetNoWait). By default,
    // then, a still edit stops the job without waiting, while an interactive edit waits up to 200
    // ms for the running image.
    m_noWaitFlags = 2;
    m_waitTimeStill = 100;
    m_waitTimeInteractive = 200;
    m_imagePending = false;
    m_redrawAll = false;
    // The thread object is made before the lists so that StartImageJob has a job to start;
    // m_imageThreadId stays 0 until a job runs.
    m_imageThread = TKThread::New(this);
    m_customObjects = TKCustomChangeObjectList::New(this);
    m_customObjects->SetName(kCustomObjectsName);
    m_objects = TKCustomConstruction3DList::New(this);
    m_objects->SetName(kObjectsName);
    m_lights = TKCustomLightSystem3DList::New(this);
    m_lights->SetName(kLightsName);
    m_cameras = TKCustomProjectionSystem3DList::New(this);
    m_cameras->SetName(kCamerasName);
    // From here on the lists' events reach the project; only the custom-objects list is wired to
    // CustomItemNotify.
    SubscribeLists();
}

TKelvora3DProject::~TKelvora3DProject()
{
    Done();
    // Nothing the job draws may go while it runs: stop it and wait for its end first.
    if (m_imageThread) m_imageThread->Join();
    // Depositories are freed next, while the drawing systems and list items they were made for
    // still exist.
    m_reopened.clear();
    FreeSearchLists();
    ClearDepositories();
    ClearViewers();
    FreeLists();
    // The thread object goes last, after it was joined and after everything it drew from is gone.
    FreeSwallowing(m_imageThread);
    m_imageThread = nullptr;
    // Deleted only now because ClearDepositories above still takes this lock.
    DeleteCriticalSection(&m_depositoryLock);
}

// UnsubscribeList and ReadObjects pick the handler by the same rule, so Remove receives the
// handler that was added: CustomItemNotify for custom objects, ItemNotify for the other three
// lists.
void TKelvora3DProject::SubscribeLists()
{
    m_customObjects->Events().Add(TKEventHandler::Of<&TKelvora3DProject::CustomItemNotify>(this));
    m_objects->Events().Add(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
    m_lights->Events().Add(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
    m_cameras->Events().Add(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
}

void TKelvora3DProject::UnsubscribeList(TKCustomChangeObject* list, bool custom)
{
    if (!list) return;
    list->Events().Remove(custom ? TKEventHandler::Of<&TKelvora3DProject::CustomItemNotify>(this)
                                 : TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
}

void TKelvora3DProject::FreeLists()
{
    // The handler is removed before Clear, so the events raised while a list empties never reach
    // the project in its teardown. A Clear that throws is ignored, and the field is nulled so that
    // a second release does nothing.
    auto release = [&](auto*& list, bool custom) {
        if (!list) return;
        UnsubscribeList(list, custom);
        try {
            list->Clear();
        } catch (...) {
        }
        FreeSwallowing(list);
        list = nullptr;
    };
    release(m_cameras, false);
    release(m_lights, false);
    release(m_objects, false);
    release(m_customObjects, true);
}

void TKelvora3DProject::ClearViewers()
{
    // The table is swapped out under the mutex, so the job sees no viewers at once; the drawing
    // systems are then freed outside the lock.
    std::vector<TViewerEntry> viewers;
    {
        std::lock_guard lock(m_viewerMutex);
        viewers.swap(m_viewers);
    }
    for (const TViewerEntry& entry : viewers) {
        if (!entry.DrawSystem) continue;
        // Unsubscribed before the free, so the drawing system's own destruction event does not
        // come back into the project.
        entry.DrawSystem->Events().Remove(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
        FreeSwallowing(entry.DrawSystem);
    }
}

void TKelvora3DProject::ClearDepositories()
{
    std::vector<TDepositoryEntry> depositories;
    {
        // The table, the lookup map and the edit counter change together under the lock. The bump
        // makes ApplyDrawingRecords drop the per-pass list it kept, and the depositories are freed
        // after the lock is left.
        TKWaitingSectionGuard guard(m_depositoryLock);
        depositories.swap(m_depositories);
        ++m_depositoryEdits;
        m_depositoryOf.Clear();
    }
    for (const TDepositoryEntry& entry : depositories) FreeSwallowing(entry.Depository);
}

void TKelvora3DProject::FreeSearchLists()
{
    // With no search lists, FindFile finds only names that exist as given.
    m_searchPath.reset();
    m_savedSearchPath.reset();
}

// --- scene edits and the image job -----------------------------------------------------------------

bool TKelvora3DProject::OnImageThread() const
{
    // The acquire pairs with MakeImages' release stores; 0 means no job is running, so no thread
    // matches then.
    const DWORD id = m_imageThreadId.load(std::memory_order_acquire);
    return id != 0 && id == GetCurrentThreadId();
}

void TKelvora3DProject::SceneEditStarted(std::intptr_t param)
{
    // Marks the project modified before the listeners hear of the edit.
    SetModified(true);
    FireEvent(kevSceneEditStarted, param);
}

void TKelvora3DProject::SceneEditFinished(std::intptr_t param)
{
    FireEvent(kevSceneEditFinished, param);
}

void TKelvora3DProject::BeginSceneEdit(std::intptr_t param)
{
    // The job's own work needs no stop: it would wait for itself.
    if (IsDestroying() || OnImageThread()) return;
    // The count goes up before the stop, so StartImageJob, which refuses while the count is above
    // 0, cannot launch a new job in between. StopImageJob runs at every level, not only the first.
    TKObjectLock lock(*this);
    if (m_sceneEditCount++ == 0) SceneEditStarted(param);
    StopImageJob();
}

void TKelvora3DProject::EndSceneEdit(std::intptr_t param)
{
    if (IsDestroying() || OnImageThread()) return;
    TKWaitingSectionGuard guard(LockSection());
    // An End without a matching Begin is ignored at 0, so the count never goes negative.
    if (m_sceneEditCount == 0) return;
    if (--m_sceneEditCount > 0) return;
    SceneEditFinished(param);
    // Inside a project update the restart is left to later; StartImageJob also needs an image to
    // be pending.
    if (!IsUpdating()) StartImageJob();
}

bool TKelvora3DProject::InSceneEdit() const
{
    return SceneEditCount() > 0;
}

int TKelvora3DProject::SceneEditCount() const
{
    TKSectionGuard guard(LockSection());
    return m_sceneEditCount;
}

// Waits as the state asks for the running image, then stops the job and returns only once
// its worker has ended: the passes check for a stop after every row, and the locks the job
// takes give up once the stop is asked for, so this takes a row's time.
void TKelvora3DProject::StopImageJob()
{
    // Without a thread object there is nothing to stop.
    if (!m_imageThread) return;
    const bool interactive = Interactive() != 0;
    // Example: interactive, bit 1 of the no-wait flags clear, wait time 200: up to 40 sleeps of 5
    // ms while the image is running, then the stop.
    int wait = GetNoWait(interactive) ? 0 : WaitTime(interactive);
    while (wait > 0 && m_imageThread->State() == ktsRunning) {
        Sleep(kWaitStepMs);
        wait -= kWaitStepMs;
    }
    // The do-while sends at least one Terminate even when no image is running, and repeats it
    // until HasWorker reports no worker.
    do {
        m_imageThread->Terminate(kStopTimeoutMs);
    } while (m_imageThread->HasWorker());
}

void TKelvora3DProject::StartImageJob()
{
    if (IsDestroying() || !m_imageThread) return;
    TKSectionGuard guard(LockSection());
    // Any open update, scene edit or save/load hold keeps the job off; the caller that closes it
    // calls back here.
    if (IsUpdating() || m_sceneEditCount > 0 || m_operationHold.load() > 0) return;
    // Nothing pending (no Invalidate or failed pass since the last pass took the marks) means no
    // job.
    if (!m_imagePending.load(std::memory_order_acquire)) return;
    // From the job itself the next job waits for this one's end instead of stopping it.
    m_imageThread->Execute(!OnImageThread(), nullptr, TKJob::Of<&TKelvora3DProject::MakeImages>(this));
}

void TKelvora3DProject::Invalidate(TObject* object)
{
    // Any invalidation marks the project modified, even one the viewers do not show.
    SetModified(true);
    {
        std::lock_guard lock(m_viewerMutex);
        // Set under the same mutex that RunImagePasses uses to clear it, so a change made during a
        // pass is seen by the next job.
        m_imagePending = true;
        bool marked = false;
        // Every viewer of a camera shows its change, not only the first one bound to it.
        if (object)
            for (TViewerEntry& entry : m_viewers)
                if (entry.DrawSystem == object || entry.Camera == object) {
                    // Bit 1 of Redraw is the out-of-date mark that RunImagePasses tests and
                    // clears.
                    entry.Redraw |= 1;
                    marked = true;
                }
        // A null object, or one that is neither a viewer's drawing system nor its camera, marks
        // every viewer. Example: a changed light matches no entry, so every view is redrawn.
        if (!marked) m_redrawAll = true;
    }
    if (!IsUpdating() && !InSceneEdit()) StartImageJob();
}

void TKelvora3DProject::Changed(std::intptr_t param)
{
    TKProject::Changed(param);
    // Called by the base Changed; outside updates and scene edits it restarts the job.
    if (!IsUpdating() && !InSceneEdit()) StartImageJob();
}

void TKelvora3DProject::MakeImages(TKThread* thread, TKThreadParams*)
{
    // The id lets BeginSceneEdit and StopImageJob, when called from inside the job, skip stopping
    // the job that is running them. Because the catch below swallows, the id is always reset to 0.
    m_imageThreadId.store(GetCurrentThreadId(), std::memory_order_release);
    try {
        RunImagePasses(thread);
    } catch (...) {
        // A stop or a failure: the viewers not drawn stay out of date for the next job.
        FireEvent(kevImageFailed, 1);
    }
    m_imageThreadId.store(0, std::memory_order_release);
}

void TKelvora3DProject::RunImagePasses(TKThread* thread)
{
    // Process-wide, so that no two passes of any project share a number.
    static std::atomic<std::uint64_t> passes{0};
    // Pass numbers start at 1, so a real pass is never 0, the value ApplyDrawingRecords treats as
    // having no pass.
    const std::uint64_t pass = ++passes;
    {
        // What is out of date is taken now: a change made during the pass marks it again.
        std::lock_guard lock(m_viewerMutex);
        m_imagePending = false;
        if (m_redrawAll.exchange(false))
            for (TViewerEntry& entry : m_viewers) entry.Redraw |= 1;
    }
    // The lock is taken again for each entry, so viewers added during the pass are still reached
    // and no lock is held while drawing. The entry is a copy, so a camera rebinding after this
    // point waits for the next pass.
    for (std::size_t i = 0;; ++i) {
        TViewerEntry entry;
        bool outOfDate;
        {
            std::lock_guard lock(m_viewerMutex);
            if (i >= m_viewers.size()) break;
            entry = m_viewers[i];
            outOfDate = (entry.Redraw & 1) != 0;
            // The mark is cleared before drawing; an Invalidate during drawing sets it again, so
            // that change is not lost.
            m_viewers[i].Redraw &= ~1;
        }
        TKCustomDrawSystem3D* ds = entry.DrawSystem;
        // Disabled and up-to-date viewers are skipped. A viewer with no camera still gets
        // BeginDrawing and EndDrawing with nothing drawn in between.
        if (!ds || !outOfDate || !ds->Enabled()) continue;
        try {
            if (thread) thread->SetStatusText(kMakeImageStatus + ds->Name());
            ApplyDrawingRecords(ds, pass);
            ds->BeginDrawing(0);
            Finally(
                [&] {
                    if (!entry.Camera) return;
                    // Objects are drawn first, then cameras, then lights, all through the viewer's
                    // bound camera.
                    TDrawContext3D context{entry.Camera, m_lights, m_objects, ds, thread};
                    m_objects->Draw(&context);
                    m_cameras->Draw(&context);
                    m_lights->Draw(&context);
                },
                [&] { ds->EndDrawing(0); });
        } catch (...) {
            // The viewer is marked again only if it still sits at index i, and the pending flag is
            // set so that a later job retries it. The rethrow reaches MakeImages, which fires
            // kevImageFailed.
            std::lock_guard lock(m_viewerMutex);
            if (i < m_viewers.size() && m_viewers[i].DrawSystem == ds) m_viewers[i].Redraw |= 1;
            m_imagePending = true;
            throw;
        }
    }
    if (thread) thread->CheckTerminated();
}

void TKelvora3DProject::ApplyDrawingRecords(TKCustomDrawSystem3D* ds, std::uint64_t pass)
{
    // Held for the whole walk, so indexes into m_depositories, m_passRecords and m_passRest stay
    // valid; CreateDepository and RemoveDepository wait for it.
    TKSectionGuard guard(m_depositoryLock);
    // One mute for the whole walk, pointed by each depository at its construction: a scene
    // of thousands of depositories per viewer would otherwise join and leave the thread's
    // chain of mutes thousands of times.
    TKThreadMute mute{TKThreadMute::Reusable{}};
    // Off the job's own thread (the pass that ends a load) there is no stop to check, and
    // the thread a walk runs on does not change during it.
    bool checking = m_imageThread != nullptr;
    // samePass means another viewer of a pass whose first viewer this table was built for; a new
    // pass starts one blank record per depository.
    const bool samePass = pass != 0 && pass == m_recordsPass;
    if (!samePass) m_passRecords.assign(m_depositories.size(), {});
    m_recordsPass = pass;
    // Applies the depository at i; true when it must be applied again for the next viewer.
    const auto applyAt = [&](std::size_t i) {
        const TDepositoryEntry& entry = m_depositories[i];
        if (!entry.Depository || !entry.Construction) return false;
        // What a depository is, taken once in a pass rather than once per viewer; one that
        // keeps no record per viewer applies the same record for each: once in a pass of
        // thousands of depositories and many viewers is enough.
        TPassRecord* seen = pass != 0 && i < m_passRecords.size() ? &m_passRecords[i] : nullptr;
        // A record that names the same depository is reused. If the entry's depository differs,
        // the record is rebuilt with the custom-construction cast (null when it is not one) and
        // Alike false.
        if (seen && seen->Depository == entry.Depository) {
            if (seen->Alike) return false;
        } else if (seen) {
            *seen = {entry.Depository,
                     dynamic_cast<const TKDepositoryCustomConstruction3D*>(entry.Depository), false};
        }
        TKApplyRecordRequest apply{ds, Interactive(), &mute, pass};
        TKPropertyRequest request{kdpApplyRecord, AsParam(&apply)};
        entry.Depository->Operation(kopSetProperty, AsParam(&request));
        // A custom-construction depository with DrawingCount 0 applies the same record for every
        // viewer, so after its first application in the pass it is marked Alike and skipped for
        // the other viewers.
        if (seen && seen->Custom && seen->Custom->DrawingCount() == 0) seen->Alike = true;
        // checking keeps the last result; once CheckTerminated returns false, the rest of this
        // walk makes no more checks.
        if (checking) checking = m_imageThread->CheckTerminated();
        return !(seen && seen->Alike);
    };
    // After the first viewer of a pass the others walk only what is left to apply per viewer,
    // while the table stays as that walk found it; a walk cut short leaves nothing to trust.
    const bool restOnly = samePass && m_passEdits == m_depositoryEdits;
    // During the walk m_passEdits cannot match: with edits at 7 it is 6 until the walk ends and
    // then 7. A walk that throws therefore leaves restOnly false for the next viewer, which walks
    // every depository.
    m_passEdits = m_depositoryEdits - 1;
    if (restOnly) {
        std::size_t kept = 0;
        // The list is compacted in place to the depositories that still need applying per viewer.
        // Example: rest {2, 5, 9} where 5 becomes Alike gives {2, 9}.
        for (const std::size_t i : m_passRest)
            if (applyAt(i)) m_passRest[kept++] = i;
        m_passRest.resize(kept);
    } else {
        m_passRest.clear();
        for (std::size_t i = 0; i < m_depositories.size(); ++i)
            if (applyAt(i) && pass != 0) m_passRest.push_back(i);
    }
    if (pass != 0) m_passEdits = m_depositoryEdits;
}

void TKelvora3DProject::SetInteractive(std::uint8_t interactive)
{
    // The release store pairs with the readers that StopImageJob and ApplyDrawingRecords go
    // through.
    m_interactive.store(interactive, std::memory_order_release);
}

void TKelvora3DProject::SetNoWait(bool interactive, bool on)
{
    // Atomic or/and, so that setting one mode's bit never loses a concurrent change to the other.
    // Example: flags 2, then SetNoWait(true, true) gives 3, then SetNoWait(false, false) gives 1.
    const std::uint32_t bit = interactive ? 1u : 2u;
    if (on)
        m_noWaitFlags.fetch_or(bit);
    else
        m_noWaitFlags.fetch_and(~bit);
}

bool TKelvora3DProject::GetNoWait(bool interactive) const
{
    return (NoWaitFlags() & (interactive ? 1u : 2u)) != 0;
}

// Atomic, so the job may read it through WaitTime while the forms set it.
void TKelvora3DProject::SetWaitTime(bool interactive, std::int32_t ms)
{
    (interactive ? m_waitTimeInteractive : m_waitTimeStill).store(ms, std::memory_order_release);
}

std::int32_t TKelvora3DProject::WaitTime(bool interactive) const
{
    return (interactive ? m_waitTimeInteractive : m_waitTimeStill).load(std::memory_order_acquire);
}

// --- objects ---------------------------------------------------------------------------------------

void TKelvora3DProject::AddObject(TObject* target, TObject* obj)
{
    // The project itself, a null object and the four lists are refused.
    if (IsDestroying() || !obj || obj == this) return;
    if (obj == m_customObjects || obj == m_objects || obj == m_lights || obj == m_cameras) return;
    auto* item = ObjectAs<TKCustomChangeObject>(obj);
    if (!item) return;
    TKObjectLock lock(*this);
    // The class tests run in this order: drawing system, light, camera, construction, then
    // anything else. A class that passes more than one test goes where the first one sends it.
    if (auto* ds = ObjectAs<TKCustomDrawSystem3D>(item)) {
        // A drawing system already among the viewers is left alone.
        if (IndexOfViewer(ds) >= 0) return;
        AddViewer(ds);
        CreateDepository(ds);
    } else if (ObjectAs<TKCustomLightSystem3D>(item)) {
        AddIntoList<TKCustomLightSystem3DList>(*this, m_lights, target, item, true);
    } else if (ObjectAs<TKCustomProjectionSystem3D>(item)) {
        // For cameras, target may be any construction list that Cameras holds.
        AddIntoList<TKCustomConstruction3DList>(*this, m_cameras, target, item, true);
    } else if (ObjectAs<TKCustomConstruction3D>(item)) {
        AddIntoList<TKCustomConstruction3DList>(*this, m_objects, target, item, true);
    } else {
        AddIntoList<TKCustomChangeObjectList>(*this, m_customObjects, target, item, false);
    }
}

// --- depositories ----------------------------------------------------------------------------------

TKObject* TKelvora3DProject::GetDepository(const TObject* object) const
{
    if (!object) return nullptr;
    // A load fills the table on its own thread while the forms may ask.
    TKWaitingSectionGuard guard(m_depositoryLock);
    TKObject* const* found = m_depositoryOf.Find(object);
    return found ? *found : nullptr;
}

TKObject* TKelvora3DProject::CreateDepository(TKObject* object)
{
    if (!object) return nullptr;
    // Held across the lookup and the insert, so two callers cannot both create a depository for
    // one object. A Win32 critical section re-enters on the owning thread, so the GetDepository
    // inside takes it again.
    TKSectionGuard guard(m_depositoryLock);
    if (TKObject* existing = GetDepository(object)) return existing;
    // The depository class is chosen by the object's class; no class, or one that is not a
    // TKObject, gives null and no depository.
    const TClass cls = GetDepositoryClass(object->ClassType());
    if (!cls || !cls->InheritsFrom(TKObject::StaticClass())) return nullptr;
    auto* depository = static_cast<TKObject*>(cls->Construct(nullptr));
    try {
        // The depository learns its construction before it enters the table. The 0 pushed below is
        // the stored construction reference, which only a load fills.
        TKPropertyRequest request{kdpConstruction, AsParam(object)};
        depository->Operation(kopSetProperty, AsParam(&request));
        m_depositories.push_back({depository, object, 0});
        ++m_depositoryEdits;
        m_depositoryOf.TryEmplace(object, depository);
    } catch (...) {
        FreeSwallowing(depository);
        throw;
    }
    return depository;
}

void TKelvora3DProject::RemoveDepository(const TObject* object)
{
    if (!object) return;
    TKObject* depository = nullptr;
    {
        TKWaitingSectionGuard guard(m_depositoryLock);
        // Searched by construction, so an object that has no depository returns without change.
        const auto at = std::find_if(m_depositories.begin(), m_depositories.end(),
                                     [&](const TDepositoryEntry& e) { return e.Construction == object; });
        if (at == m_depositories.end()) return;
        depository = at->Depository;
        m_depositories.erase(at);
        // Each table change bumps the counter that ApplyDrawingRecords compares against to trust
        // its per-pass list.
        ++m_depositoryEdits;
        m_depositoryOf.Erase(object);
        // Freed under the lock: the job must not apply it meanwhile.
        FreeSwallowing(depository);
    }
}

int TKelvora3DProject::DepositoryCount() const
{
    TKWaitingSectionGuard guard(m_depositoryLock);
    return static_cast<int>(m_depositories.size());
}

// --- viewers ---------------------------------------------------------------------------------------

TKCustomDrawSystem3D* TKelvora3DProject::GetDrawingSystem(int index) const
{
    std::lock_guard lock(m_viewerMutex);
    // An index out of range gives null.
    if (index < 0 || index >= static_cast<int>(m_viewers.size())) return nullptr;
    return m_viewers[std::size_t(index)].DrawSystem;
}

int TKelvora3DProject::IndexOfViewer(const TKCustomDrawSystem3D* ds) const
{
    if (!ds) return -1;
    std::lock_guard lock(m_viewerMutex);
    // Searched from the end; a drawing system that is not found gives -1.
    for (int i = static_cast<int>(m_viewers.size()) - 1; i >= 0; --i)
        if (m_viewers[std::size_t(i)].DrawSystem == ds) return i;
    return -1;
}

int TKelvora3DProject::ViewerCount() const
{
    std::lock_guard lock(m_viewerMutex);
    return static_cast<int>(m_viewers.size());
}

bool TKelvora3DProject::ViewerOutOfDate(int index) const
{
    std::lock_guard lock(m_viewerMutex);
    if (index < 0 || index >= static_cast<int>(m_viewers.size())) return false;
    return (m_viewers[std::size_t(index)].Redraw & 1) != 0;
}

TKCustomProjectionSystem3D* TKelvora3DProject::GetViewerCamera(const TKCustomDrawSystem3D* ds) const
{
    // The index is found under one hold of the mutex and used under another, so the bounds are
    // checked again before the read.
    const int index = IndexOfViewer(ds);
    std::lock_guard lock(m_viewerMutex);
    return index >= 0 && index < static_cast<int>(m_viewers.size()) ? m_viewers[std::size_t(index)].Camera
                                                                    : nullptr;
}

void TKelvora3DProject::SetViewerCamera(TKCustomDrawSystem3D* ds, TKCustomProjectionSystem3D* camera)
{
    if (!ds || IsDestroying()) return;
    TKObjectLock lock(*this);
    BeginUpdate();
    Finally(
        [&] {
            // A camera that Cameras does not hold is taken as null: a viewer binds only cameras of
            // that list, as LinkObjects does too.
            if (camera && !Holds(m_cameras, camera)) camera = nullptr;
            bool changed = false;
            {
                std::lock_guard viewers(m_viewerMutex);
                for (TViewerEntry& entry : m_viewers)
                    if (entry.DrawSystem == ds) {
                        // Only a real change invalidates, and only this viewer. Inside
                        // BeginUpdate, Invalidate only marks and starts no job.
                        changed = entry.Camera != camera;
                        entry.Camera = camera;
                        break;
                    }
            }
            if (changed) Invalidate(ds);
        },
        [&] { EndUpdate(); });
}

int TKelvora3DProject::AddViewer(TKCustomDrawSystem3D* ds)
{
    if (!ds || IsDestroying()) return -1;
    TKObjectLock lock(*this);
    // A viewer that is already there returns its index, with no second entry and no second
    // subscription.
    int index = IndexOfViewer(ds);
    if (index >= 0) return index;
    BeginUpdate();
    Finally(
        [&] {
            {
                // The job takes entries by index under this lock: growing the table is safe
                // while it runs.
                std::lock_guard viewers(m_viewerMutex);
                // No camera, no out-of-date mark and no stored camera reference: the new viewer
                // first draws when it is invalidated or when every viewer is marked.
                m_viewers.push_back({ds, nullptr, 0, 0});
                index = static_cast<int>(m_viewers.size()) - 1;
            }
            // Subscribed after the mutex is released, so that event handling never runs under the
            // viewer lock.
            ds->Events().Add(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
            FireEvent(kevListChanged, AsParam(this));
        },
        [&] { EndUpdate(); });
    return index;
}

void TKelvora3DProject::DeleteViewer(int index)
{
    if (IsDestroying()) return;
    TKObjectLock lock(*this);
    // The bounds are checked here and again under the mutex below, since the table may change
    // while BeginSceneEdit waits for the job.
    if (index < 0 || index >= ViewerCount()) return;
    // The job may be drawing into the drawing system that goes.
    BeginSceneEdit(0);
    Finally(
        [&] {
            TKCustomDrawSystem3D* ds = nullptr;
            {
                std::lock_guard viewers(m_viewerMutex);
                if (index >= static_cast<int>(m_viewers.size())) return;
                ds = m_viewers[std::size_t(index)].DrawSystem;
                m_viewers.erase(m_viewers.begin() + index);
            }
            if (ds) {
                // The depository goes first. A drawing system that is already being destroyed (the
                // call from ObjectDestroyed) is neither unsubscribed nor freed here.
                RemoveDepository(ds);
                if (!ds->IsDestroying()) {
                    ds->Events().Remove(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
                    FreeSwallowing(ds);
                }
            }
            FireEvent(kevListChanged, AsParam(this));
        },
        [&] { EndSceneEdit(0); });
}

// --- events ----------------------------------------------------------------------------------------

void TKelvora3DProject::ItemNotify(TObject* sender, int code, std::intptr_t param)
{
    if (!sender || IsDestroying()) return;
    TItemEvent record{sender, code, param};
    // kevItemEvent carries the record of an event raised further down a list, so it is unwrapped
    // and the item becomes the sender. A null record is dropped.
    if (code == kevItemEvent) {
        if (!param) return;
        record = *reinterpret_cast<const TItemEvent*>(param);
    }
    Dispatch(record, false);
}

void TKelvora3DProject::CustomItemNotify(TObject* sender, int code, std::intptr_t param)
{
    if (!sender || IsDestroying()) return;
    TItemEvent record{sender, code, param};
    // Same unwrapping as ItemNotify, but the record is handled by the custom-objects rules.
    if (code == kevItemEvent) {
        if (!param) return;
        record = *reinterpret_cast<const TItemEvent*>(param);
    }
    Dispatch(record, true);
}

void TKelvora3DProject::Dispatch(const TItemEvent& record, bool custom)
{
    // Taken from the unwrapped sender, so setup events count only when a drawing system raised
    // them.
    const bool drawingSystem = ObjectAs<TKCustomDrawSystem3D>(record.Sender) != nullptr;
    if (custom) {
        // Custom objects are not drawn by the passes. Their destruction removes only a depository,
        // their change only marks the project modified, and neither opens a scene edit.
        if (record.Code == kevDestroyed) {
            BeginUpdate();
            Finally([&] { RemoveDepository(record.Sender); }, [&] { EndUpdate(); });
        } else if (record.Code == kevChangeBegins) {
            SetModified(true);
        } else if (record.Code == kevRemoved) {
            // For kevRemoved the param is the object that left the list, not the sender.
            ObjectLeft(reinterpret_cast<TObject*>(record.Param));
        }
    } else {
        switch (record.Code) {
            case kevDestroyed:
                ObjectDestroyed(record.Sender);
                break;
            case kevRemoved:
                ObjectLeft(reinterpret_cast<TObject*>(record.Param));
                break;
            case kevChangeBegins:
            // Both pairs open and close one scene edit level each, so the job stays stopped from
            // the start of a change until its end.
            case kevObjectChangeStarted:
                BeginSceneEdit(0);
                break;
            case kevChangeEnds:
            case kevObjectChangeFinished:
                EndSceneEdit(0);
                break;
            case kevPictureChanged:
                // The param names the object whose picture changed; Invalidate decides which
                // viewers it marks.
                Invalidate(reinterpret_cast<TObject*>(record.Param));
                break;
            // A drawing system's setup (canvas or bitmap resized or reformatted) is a scene
            // edit too: the job stops before it.
            case kevSetupStarted:
                if (drawingSystem) BeginSceneEdit(0);
                break;
            case kevSetupFinished:
                if (drawingSystem) EndSceneEdit(0);
                break;
            default:
                break;
        }
    }
    // Every record, handled or not, goes out again from the project as kevItemEvent carrying the
    // unwrapped record, for listeners of the project.
    FireEvent(kevItemEvent, AsParam(&record));
}

void TKelvora3DProject::ObjectDestroyed(TObject* object)
{
    if (!object || IsDestroying()) return;
    TKObjectLock lock(*this);
    // The job may be using the object (a camera, a drawing system) right now.
    BeginSceneEdit(0);
    BeginUpdate();
    Finally(
        [&] {
            RemoveDepository(object);
            auto* ds = ObjectAs<TKCustomDrawSystem3D>(object);
            // A viewer's drawing system goes through DeleteViewer, which does not free it again
            // because it is already being destroyed.
            if (const int index = ds ? IndexOfViewer(ds) : -1; index >= 0) {
                DeleteViewer(index);
                return;
            }
            // A group goes with its items (its list frees them next): they go out of the
            // project with it.
            const std::vector<TObject*> gone = WithMembers(object);
            // Index 0 is the object itself, whose depository is already removed.
            for (std::size_t i = 1; i < gone.size(); ++i) RemoveDepository(gone[i]);
            // false: a destroyed camera is unbound even if Cameras still lists it.
            UnbindCameras(std::unordered_set<const TObject*>(gone.begin(), gone.end()), false);
        },
        [&] {
            EndUpdate();
            EndSceneEdit(0);
        });
}

void TKelvora3DProject::ObjectLeft(TObject* object)
{
    if (!object || IsDestroying()) return;
    // Whatever left (a group with all it holds) is looked at once, and only when the project
    // keeps something for it: emptying a list of many objects stays one walk each.
    const std::vector<TObject*> left = WithMembers(object);
    const std::unordered_set<const TObject*> candidates(left.begin(), left.end());
    bool kept = false;
    {
        std::lock_guard viewers(m_viewerMutex);
        for (const TViewerEntry& entry : m_viewers)
            kept = kept || (entry.Camera && candidates.count(entry.Camera));
    }
    // Both checks run before any lock or scene edit and stop at the first hit, so an object the
    // project keeps nothing for costs no scene edit.
    for (std::size_t i = 0; i < left.size() && !kept; ++i) kept = GetDepository(left[i]) != nullptr;
    if (!kept) return;

    TKObjectLock lock(*this);
    BeginSceneEdit(0);
    BeginUpdate();
    Finally(
        [&] {
            // It may only have moved to another list of the project.
            const TKFlatMap<const TObject*, bool> held = HeldObjects();
            for (TObject* gone : left)
                if (!held.Find(gone)) RemoveDepository(gone);
            // true: a camera that is still in Cameras stays bound to its viewers.
            UnbindCameras(candidates, true);
        },
        [&] {
            EndUpdate();
            EndSceneEdit(0);
        });
}

// Under the project's lock and a scene edit: the viewers whose camera is one of gone show
// nothing from now on (with stillInCameras, unless the camera is still in "Cameras").
void TKelvora3DProject::UnbindCameras(const std::unordered_set<const TObject*>& gone, bool stillInCameras)
{
    // Collected under the mutex, filtered through Holds outside it (Holds calls into the lists),
    // then unbound under the mutex again.
    std::vector<TKCustomProjectionSystem3D*> bound;
    {
        std::lock_guard viewers(m_viewerMutex);
        for (const TViewerEntry& entry : m_viewers)
            if (entry.Camera && gone.count(entry.Camera)) bound.push_back(entry.Camera);
    }
    if (stillInCameras)
        bound.erase(
            std::remove_if(bound.begin(), bound.end(),
                           [&](TKCustomProjectionSystem3D* camera) { return Holds(m_cameras, camera); }),
            bound.end());
    if (bound.empty()) return;
    std::vector<TKCustomDrawSystem3D*> lost;
    {
        std::lock_guard viewers(m_viewerMutex);
        for (TViewerEntry& entry : m_viewers)
            if (entry.Camera && std::find(bound.begin(), bound.end(), entry.Camera) != bound.end()) {
                entry.Camera = nullptr;
                lost.push_back(entry.DrawSystem);
            }
    }
    // Each viewer that lost its camera is marked, so that it is drawn again with no camera.
    for (TKCustomDrawSystem3D* viewer : lost) Invalidate(viewer);
}

// --- containers and operations ---------------------------------------------------------------------

int TKelvora3DProject::FindContainer(TObject* object, TObject** container)
{
    // Returns 1 with the container, 0 with null. The four lists and registered drawing systems
    // belong to the project; anything else gets the container reported by the first list that
    // holds it.
    if (container) *container = nullptr;
    if (!object) return 0;
    TObject* found = nullptr;
    if (object == m_customObjects || object == m_objects || object == m_lights || object == m_cameras) {
        found = this;
    } else if (auto* ds = ObjectAs<TKCustomDrawSystem3D>(object); ds && IndexOfViewer(ds) >= 0) {
        found = this;
    } else {
        for (TKObject* list : {static_cast<TKObject*>(m_customObjects), static_cast<TKObject*>(m_objects),
                               static_cast<TKObject*>(m_lights), static_cast<TKObject*>(m_cameras)}) {
            if (!list) continue;
            TKFindRequest request{object, nullptr};
            if (list->Operation(kopFindContainer, AsParam(&request)) >= 1) {
                found = request.container;
                break;
            }
        }
    }
    if (!found) return 0;
    if (container) *container = found;
    return 1;
}

int TKelvora3DProject::Operation(int code, std::intptr_t param)
{
    // A base answer of 0 or more wins; -1 means not handled, and only then are these codes tried.
    const int inherited = TKProject::Operation(code, param);
    if (inherited >= 0) return inherited;
    switch (code) {
        case kopCreateObject: {
            auto* request = reinterpret_cast<TKCreateObjectRequest*>(param);
            // Only change-object classes can be created here; anything else answers -1 without
            // constructing.
            if (!request || !request->Class ||
                !request->Class->InheritsFrom(TKCustomChangeObject::StaticClass()))
                return -1;
            auto* object = static_cast<TKCustomChangeObject*>(request->Class->Construct(nullptr));
            try {
                AddObject(request->Target, object);
            } catch (...) {
                // The new object is freed only if AddObject throws; otherwise it is handed back in
                // the request.
                FreeSwallowing(object);
                throw;
            }
            request->Object = object;
            return 0;
        }
        case kopCanDelete: {
            const auto* object = reinterpret_cast<const TObject*>(param);
            // Answers 0 for the four lists and -1 for everything else.
            const bool list = object && (object == m_customObjects || object == m_objects ||
                                         object == m_lights || object == m_cameras);
            return list ? 0 : -1;
        }
        case kopOpenObjectEditor: {
            auto* object = reinterpret_cast<TObject*>(param);
            if (!object || object == this) return -1;
            TKObjectRequest request;
            request.Project = this;
            request.Object = object;
            // The editor request carries the object's depository as its container, null when there
            // is none.
            request.Container = GetDepository(object);
            request.Kind = korOpen;
            SendObjectRequest(object->ClassType(), request);
            return 0;
        }
        case kopDepositoryOf: {
            // In-out: the pointed reference is replaced by its object's depository, or null.
            auto* reference = reinterpret_cast<TObject**>(param);
            if (!reference) return -1;
            *reference = GetDepository(*reference);
            return 0;
        }
        default:
            return -1;
    }
}

// --- search path -----------------------------------------------------------------------------------

void TKelvora3DProject::GetSearchPath(std::vector<std::string>& list)
{
    // Always two entries: the project file's folder with its trailing '/', or "" when the name has
    // no '/', then the work folder. Example: "/proj/scenes/a.scn" gives "/proj/scenes/".
    list.clear();
    const std::string file = FileName();
    const std::size_t slash = file.rfind('/');
    list.push_back(slash == std::string::npos ? std::string() : file.substr(0, slash + 1));
    std::string workDir;
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (registry.OpenKeyReadOnly(kGeneralSettingsKey)) {
        try {
            workDir = registry.ReadString(kWorkDirValue);
        } catch (const ERegistryException&) {
            workDir.clear();
        }
        if (!workDir.empty() && workDir.back() != '/') workDir += '/';
    }
    list.push_back(workDir);
}

bool TKelvora3DProject::FindFile(std::string& name)
{
    // name is replaced by its expanded form, whether or not the file is then found.
    name = ExpandFileName(name);
    if (FileExists(name)) return true;
    if (!m_searchPath || !m_savedSearchPath) return false;
    // Current and saved folders are paired by position and tried in order, for as many pairs as
    // the shorter list has. Both lists exist only between a load's ReadObjectsHeader and
    // EndOperation.
    const std::size_t pairs = std::min(m_searchPath->size(), m_savedSearchPath->size());
    for (std::size_t i = 0; i < pairs; ++i)
        if (RelocateFileName((*m_searchPath)[i], (*m_savedSearchPath)[i], name)) return true;
    return false;
}

std::vector<std::string> TKelvora3DProject::SearchPath() const
{
    // A copy; empty outside an operation.
    return m_searchPath ? *m_searchPath : std::vector<std::string>();
}

std::vector<std::string> TKelvora3DProject::SavedSearchPath() const
{
    return m_savedSearchPath ? *m_savedSearchPath : std::vector<std::string>();
}

// --- save and load ---------------------------------------------------------------------------------

int TKelvora3DProject::PassOperation(int code, int kind)
{
    // Copies of both tables are taken under their locks, so no lock is held while objects answer;
    // negative answers lower the sum.
    int sum = 0;
    auto pass = [&](TKObject* object) {
        if (object) sum += object->Operation(code, kind);
    };
    std::vector<TViewerEntry> viewers;
    {
        std::lock_guard lock(m_viewerMutex);
        viewers = m_viewers;
    }
    for (const TViewerEntry& entry : viewers) pass(entry.DrawSystem);
    pass(m_customObjects);
    pass(m_objects);
    pass(m_lights);
    pass(m_cameras);
    std::vector<TDepositoryEntry> depositories;
    {
        TKWaitingSectionGuard guard(m_depositoryLock);
        depositories = m_depositories;
    }
    for (const TDepositoryEntry& entry : depositories) pass(entry.Depository);
    return sum;
}

int TKelvora3DProject::BeginOperation(int kind)
{
    // Only saves and loads are bracketed; other kinds answer -1 and change nothing.
    if (kind != kokSave && kind != kokLoad) return -1;
    {
        // A save reads and a load replaces what the passes draw: the job is held off until
        // the operation ends, without being a change of the scene.
        TKObjectLock lock(*this);
        // The hold keeps StartImageJob off for the whole operation without opening a scene edit,
        // so no scene-edit events fire.
        ++m_operationHold;
        if (!OnImageThread()) StopImageJob();
    }
    m_loadLinked = false;
    // The current search path is built first, so that a save writes it and a load can relocate
    // files against the saved one.
    m_searchPath = std::make_unique<std::vector<std::string>>();
    GetSearchPath(*m_searchPath);
    // -1 plus the summed answers, so -1 when every object answers 0.
    return -1 + PassOperation(kopBeginOperation, kind);
}

int TKelvora3DProject::EndOperation(int kind)
{
    if (kind != kokSave && kind != kokLoad) return -1;
    int sum = 0;
    Finally(
        [&] {
            sum = PassOperation(kopEndOperation, kind);
            FreeSearchLists();
            // After a load that got through LinkObjects, every viewer is drawn here on the calling
            // thread (no thread, no status text) before the reopened windows are shown.
            if (kind == kokLoad && m_loadLinked) {
                m_redrawAll = true;
                try {
                    RunImagePasses(nullptr);
                } catch (...) {
                    // A picture that cannot be made now does not fail the load: its viewer
                    // stays out of date and the job tries again.
                }
                ShowReopenedWindows();
            }
            // The reopened windows are dropped after every save or load, shown or not.
            TKWaitingSectionGuard guard(LockSection());
            m_reopened.clear();
        },
        [&] {
            // Runs even when a step throws, so the hold is always released and a failed load
            // leaves no linked flag behind.
            m_loadLinked = false;
            --m_operationHold;
        });
    // Restarted outside the hold; it runs only if an image is pending and nothing else holds it
    // off.
    StartImageJob();
    // A save returns the objects' summed answers; a load always returns -1.
    return kind == kokSave ? sum : -1;
}

void TKelvora3DProject::AddReopenedWindow(HWND handle, std::int32_t depth)
{
    TKObjectLock lock(*this);
    // Kept sorted by depth, deepest first, with each insert placed before the first shallower
    // entry so that equal depths keep their order. Example: [5, 3, 3] plus 4 gives [5, 4, 3, 3].
    const auto at = std::find_if(m_reopened.begin(), m_reopened.end(),
                                 [&](const TReopenedWindow& w) { return w.Depth < depth; });
    m_reopened.insert(at, {handle, depth, {}});
}

void TKelvora3DProject::AddReopenedWindow(std::function<HWND()> make, std::int32_t depth)
{
    TKObjectLock lock(*this);
    const auto at = std::find_if(m_reopened.begin(), m_reopened.end(),
                                 [&](const TReopenedWindow& w) { return w.Depth < depth; });
    // This overload keeps a maker instead of a handle; the window is made only when it is shown.
    m_reopened.insert(at, {nullptr, depth, std::move(make)});
}

std::vector<TReopenedWindow> TKelvora3DProject::ReopenedWindows() const
{
    TKWaitingSectionGuard guard(LockSection());
    return m_reopened;
}

// Deepest first, so that each window shown lies above those before it, as it was saved.
void TKelvora3DProject::ShowReopenedWindows()
{
    // The list is copied now because EndOperation clears it right after, so a posted call owns its
    // own list.
    auto show = [windows = ReopenedWindows()] {
        for (const TReopenedWindow& window : windows) {
            // A maker runs at show time, on the UI thread when posted; handles that are not
            // windows are skipped.
            const HWND handle = window.Make ? window.Make() : window.Handle;
            if (!IsWindow(handle)) continue;
            // Forms are shown through the forms layer; other windows are only made visible,
            // keeping their position, size and Z order.
            if (TForm* form = FindFormByHandle(handle)) {
                form->Show();
            } else if (CWnd* wnd = CWnd::FromHandle(handle)) {
                wnd->SetWindowPos(nullptr, 0, 0, 0, 0,
                                  SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
            }
        }
    };
    // A load's job hands the showing to the windows' own thread, behind the placings it
    // handed over while it read them.
    if (platform::IsUiThread())
        show();
    else
        platform::PostToUiThread(std::move(show));
}

// The lists (and the lists inside them), their items and the drawing systems. Items come in
// runs of one class, so that what kind of list a class is, is asked once per run.
TKFlatMap<const TObject*, bool> TKelvora3DProject::HeldObjects() const
{
    // A depth-first walk with an explicit stack, starting from the four lists.
    TKFlatMap<const TObject*, bool> held;
    std::vector<TKCustomChangeObject*> lists = {m_customObjects, m_objects, m_lights, m_cameras};
    TClass lastClass = nullptr;
    bool lastIsList = false;
    // Caches the answer for the last class seen, so a run of items of one class costs a single set
    // of InheritsFrom tests.
    auto isList = [&](const TKCustomChangeObject* item) {
        const TClass cls = item->ClassType();
        if (cls != lastClass) {
            lastClass = cls;
            lastIsList = cls->InheritsFrom(TKCustomChangeObjectList::StaticClass()) ||
                         cls->InheritsFrom(TKCustomObject3DList::StaticClass()) ||
                         cls->InheritsFrom(TKCustomConstruction3DList::StaticClass()) ||
                         cls->InheritsFrom(TKCustomLightSystem3DList::StaticClass());
        }
        return lastIsList;
    };
    auto takeItems = [&](auto* list) {
        for (int i = 0; i < list->Count(); ++i)
            if (TKCustomChangeObject* item = list->GetItem(i);
                item && held.TryEmplace(item, true).second && isList(item))
                lists.push_back(item);
    };
    while (!lists.empty()) {
        TKCustomChangeObject* list = lists.back();
        lists.pop_back();
        held.TryEmplace(list, true);
        if (auto* plain = ObjectAs<TKCustomChangeObjectList>(list))
            takeItems(plain);
        else if (auto* objects = ObjectAs<TKCustomObject3DList>(list))
            takeItems(objects);
        else if (auto* constructions = ObjectAs<TKCustomConstruction3DList>(list))
            takeItems(constructions);
        else if (auto* lights = ObjectAs<TKCustomLightSystem3DList>(list))
            takeItems(lights);
    }
    std::lock_guard lock(m_viewerMutex);
    // Drawing systems count as held too, under the viewer mutex.
    for (const TViewerEntry& entry : m_viewers) held.TryEmplace(entry.DrawSystem, true);
    return held;
}

int TKelvora3DProject::LinkObjects(TKObjectsStream* stream)
{
    int result = TKProject::LinkObjects(stream);
    if (!stream) return result;
    std::vector<TViewerEntry> viewers;
    {
        std::lock_guard lock(m_viewerMutex);
        viewers = m_viewers;
    }
    // Works on a copy outside the mutex, since Link and Operation call into other objects.
    for (TViewerEntry& entry : viewers) {
        entry.Camera = nullptr;
        if (!entry.DrawSystem) continue;
        // Negative answers count as 0, and each viewer adds 1 for its camera link.
        result += std::max(entry.DrawSystem->Operation(kopLink, AsParam(stream)), 0);
        auto* camera = static_cast<TKCustomProjectionSystem3D*>(
            stream->Link(entry.StoredCamera, TKCustomProjectionSystem3D::StaticClass()));
        // Only a camera of "Cameras" lives as long as the viewer may show it.
        entry.Camera = camera && Holds(m_cameras, camera) ? camera : nullptr;
        result += 1;
    }
    {
        std::lock_guard lock(m_viewerMutex);
        // Written back only where the same drawing system still sits at the same index, and the
        // stored reference is cleared once used.
        for (std::size_t i = 0; i < m_viewers.size() && i < viewers.size(); ++i)
            if (m_viewers[i].DrawSystem == viewers[i].DrawSystem) {
                m_viewers[i].Camera = viewers[i].Camera;
                m_viewers[i].StoredCamera = 0;
            }
    }
    // The lists are linked before HeldObjects walks them below.
    for (TKObject* list : {static_cast<TKObject*>(m_customObjects), static_cast<TKObject*>(m_objects),
                           static_cast<TKObject*>(m_lights), static_cast<TKObject*>(m_cameras)})
        if (list) result += std::max(list->Operation(kopLink, AsParam(stream)), 0);
    // An object outside the project could go without the project hearing of it: a depository
    // serves only what the project holds (looked up in one walk, not one search each).
    const TKFlatMap<const TObject*, bool> held = HeldObjects();
    TKWaitingSectionGuard guard(m_depositoryLock);
    // The lookup map is rebuilt from scratch, and the edit counter bump makes ApplyDrawingRecords
    // drop its per-pass list.
    m_depositoryOf.Clear();
    ++m_depositoryEdits;
    for (TDepositoryEntry& entry : m_depositories) {
        if (entry.Depository)
            result += std::max(entry.Depository->Operation(kopLink, AsParam(stream)), 0) + 1;
        TKObject* construction = stream->Link(entry.StoredConstruction, TKObject::StaticClass());
        // A construction the project does not hold leaves the depository in the table with no
        // construction, and no map entry.
        entry.Construction = construction && held.Find(construction) ? construction : nullptr;
        entry.StoredConstruction = 0;
        if (entry.Construction) m_depositoryOf.TryEmplace(entry.Construction, entry.Depository);
    }
    // Tells EndOperation that the load got this far, so it draws and shows the reopened windows.
    m_loadLinked = true;
    return result;
}

void TKelvora3DProject::RaiseInvalidValue() const
{
    throw EStreamError(ObjectErrorText(this, ktext::kCantLoad, ktext::kInvalidValue));
}

int TKelvora3DProject::WriteObjectsHeader(TKObjectsStream* stream)
{
    // Layout: interactive mode, no-wait flags, still wait, interactive wait, folder count,
    // folders; ReadObjectsHeader reads the same order.
    int size = WriteValue(stream, static_cast<std::int32_t>(Interactive()));
    size += WriteValue(stream, NoWaitFlags());
    size += WriteValue(stream, WaitTime(false));
    size += WriteValue(stream, WaitTime(true));
    // The search path BeginOperation built for this save.
    const std::vector<std::string> path = SearchPath();
    size += WriteValue(stream, static_cast<std::int32_t>(path.size()));
    for (const std::string& folder : path) size += WriteStringTo(stream, folder);
    return size;
}

int TKelvora3DProject::ReadObjectsHeader(TKObjectsStream* stream)
{
    std::int32_t interactive = 0, still = 0, moving = 0;
    std::uint32_t noWait = 0;
    int size = ReadValue(stream, interactive);
    size += ReadValue(stream, noWait);
    size += ReadValue(stream, still);
    size += ReadValue(stream, moving);
    // The timing settings are applied before the folder count is checked.
    m_interactive = static_cast<std::uint8_t>(interactive);
    m_noWaitFlags = noWait;
    m_waitTimeStill = still;
    m_waitTimeInteractive = moving;
    // ReadCount is given 4 as the size of one entry; the 4 bytes of the count itself are added to
    // size here.
    const std::int32_t count = ReadCount(stream, this, 4);
    size += 4;
    auto saved = std::make_unique<std::vector<std::string>>();
    saved->resize(std::size_t(count));
    for (std::string& folder : *saved) size += ReadStringFrom(stream, folder);
    // Kept for FindFile until EndOperation frees it.
    m_savedSearchPath = std::move(saved);
    return size;
}

int TKelvora3DProject::WriteObjects(TKObjectsStream* stream)
{
    std::vector<TViewerEntry> viewers;
    {
        std::lock_guard lock(m_viewerMutex);
        viewers = m_viewers;
    }
    // Layout: viewer count, then per viewer its drawing system and camera reference; the four
    // lists; depository count, then per depository the object and its construction reference.
    int size = WriteValue(stream, static_cast<std::int32_t>(viewers.size()));
    for (const TViewerEntry& entry : viewers) {
        size += stream->WriteObject(entry.DrawSystem);
        size += WriteValue(stream, stream->ObjectReference(entry.Camera));
    }
    size += stream->WriteObject(m_customObjects);
    size += stream->WriteObject(m_objects);
    size += stream->WriteObject(m_lights);
    size += stream->WriteObject(m_cameras);
    std::vector<TDepositoryEntry> depositories;
    {
        TKWaitingSectionGuard guard(m_depositoryLock);
        depositories = m_depositories;
    }
    size += WriteValue(stream, static_cast<std::int32_t>(depositories.size()));
    for (const TDepositoryEntry& entry : depositories) {
        size += stream->WriteObject(entry.Depository);
        size += WriteValue(stream, stream->ObjectReference(entry.Construction));
    }
    return size;
}

int TKelvora3DProject::ReadObjects(TKObjectsStream* stream)
{
    // Any viewers and depositories held are freed before the stream's ones come in.
    ClearViewers();
    ClearDepositories();
    // One entry is a record head plus a 4-byte reference, the smallest size ReadCount is given for
    // each entry.
    const int entryBytes = TKObjectsStream::kRecordHeadSize + 4;
    const std::int32_t viewerCount = ReadCount(stream, this, entryBytes);
    int size = 4;
    for (std::int32_t i = 0; i < viewerCount; ++i) {
        TKObject* object = nullptr;
        size += stream->ReadObject(object, TKCustomDrawSystem3D::StaticClass());
        auto* ds = static_cast<TKCustomDrawSystem3D*>(object);
        std::int32_t camera = 0;
        try {
            // If the reference cannot be read, the drawing system just read is freed before the
            // error goes on.
            size += ReadValue(stream, camera);
        } catch (...) {
            FreeSwallowing(ds);
            throw;
        }
        {
            std::lock_guard lock(m_viewerMutex);
            // The camera stays a stored reference until LinkObjects resolves it.
            m_viewers.push_back({ds, nullptr, 0, camera});
        }
        if (ds) ds->Events().Add(TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
    }
    // Reads a list of the field's own class and swaps it in: the old list is unsubscribed, the new
    // one subscribed with the same kind of handler, then the old one is cleared and freed.
    auto replace = [&](auto*& field, bool custom) {
        using List = std::remove_reference_t<decltype(*field)>;
        TKObject* object = nullptr;
        size += stream->ReadObject(object, List::StaticClass());
        auto* list = static_cast<List*>(object);
        // A missing list raises before anything of that field changes.
        if (!list) throw EStreamError(ObjectErrorText(this, ktext::kCantLoad, ktext::kInvalidObject));
        List* old = field;
        UnsubscribeList(old, custom);
        field = list;
        list->Events().Add(custom ? TKEventHandler::Of<&TKelvora3DProject::CustomItemNotify>(this)
                                  : TKEventHandler::Of<&TKelvora3DProject::ItemNotify>(this));
        try {
            old->Clear();
        } catch (...) {
        }
        FreeSwallowing(old);
    };
    replace(m_customObjects, true);
    replace(m_objects, false);
    replace(m_lights, false);
    replace(m_cameras, false);
    const std::int32_t depositoryCount = ReadCount(stream, this, entryBytes);
    size += 4;
    for (std::int32_t i = 0; i < depositoryCount; ++i) {
        TKObject* depository = nullptr;
        size += stream->ReadObject(depository, TKObject::StaticClass());
        std::int32_t construction = 0;
        try {
            size += ReadValue(stream, construction);
        } catch (...) {
            FreeSwallowing(depository);
            throw;
        }
        TKWaitingSectionGuard guard(m_depositoryLock);
        // The construction stays null and the lookup map empty until LinkObjects resolves the
        // stored reference.
        m_depositories.push_back({depository, nullptr, construction});
        ++m_depositoryEdits;
    }
    return size;
}

// --- project tree ----------------------------------------------------------------------------------

namespace {

TKDataBranch* FilledNode(TObject* object, const std::string& name)
{
    // TOwned holds the node until the request returns, so a handler that throws does not leak it;
    // the caller then owns it.
    TOwned<TKDataBranch> node(TKDataBranch::NewNamed(name, 0, TKData::OfObject(object)));
    TKObjectRequest request;
    request.Object = object;
    request.Kind = korFillBranch;
    // The node goes as a TObject*, the form ProjectObjectRequest casts back from.
    request.Argument = AsParam(static_cast<TObject*>(node.get()));
    SendObjectRequest(object->ClassType(), request);
    return node.release();
}

}  // namespace

void TKelvora3DProject::FillBranch(TKDataBranch* branch)
{
    if (!branch) return;
    // Rebuilt from empty on each call: Viewers, then Scene with objects, lights and cameras, then
    // the custom objects.
    branch->SetCount(0);
    branch->SetName(Name());
    branch->SetData(TKData::OfObject(this));
    branch->SetFlag(1);
    TKDataBranch* viewers =
        static_cast<TKDataBranch*>(branch->AddChild(TKDataBranch::NewNamed("Viewers", 1)));
    for (int i = 0; i < ViewerCount(); ++i)
        if (TKCustomDrawSystem3D* ds = GetDrawingSystem(i)) viewers->AddChild(FilledNode(ds, ds->Name()));
    TKDataBranch* scene = static_cast<TKDataBranch*>(branch->AddChild(TKDataBranch::NewNamed("Scene", 1)));
    for (TKCustomChangeObject* list :
         {static_cast<TKCustomChangeObject*>(m_objects), static_cast<TKCustomChangeObject*>(m_lights),
          static_cast<TKCustomChangeObject*>(m_cameras)})
        scene->AddChild(FilledNode(list, list->Name()));
    branch->AddChild(FilledNode(m_customObjects, m_customObjects->Name()));
}

// --- registration ----------------------------------------------------------------------------------

namespace {

std::int32_t ProjectObjectRequest(TKObjectRequest& request)
{
    // Only fill-branch requests are answered; any other, or a wrong object or argument, gives -1.
    if (request.Kind != korFillBranch) return -1;
    auto* project = ObjectAs<TKelvora3DProject>(request.Object);
    auto* branch = ObjectAs<TKDataBranch>(reinterpret_cast<TObject*>(request.Argument));
    if (!project || !branch) return -1;
    project->FillBranch(branch);
    return 0;
}

void StartProject3D()
{
    const TClass cls = TKelvora3DProject::StaticClass();
    RegisterClassBranch(cls);
    RegisterRequestHandler(cls, ProjectObjectRequest);
    RegisterClassCaption(cls, "Kelvora 3D Project");
    if (TKDataBranch* items = GetClassInfoBranch(cls, kciSubItems, true)) {
        TKTreeLock lock;
        TKDataBranch* viewers = items->ForceChild("Viewers", true);
        const TKData viewerClass = TKData::OfClass(TKDrawingSystem3D::StaticClass());
        // The standard viewer class is added only when not found, so a second start adds no
        // duplicate.
        if (!viewers->FindByData(viewerClass))
            viewers->AddChild(TKDataBranch::NewNamed("Standart Viewer 3D", 0, viewerClass));
    }
    const std::pair<const char*, TClass> glyphs[] = {
        {"TKProject_64", TKProject::StaticClass()},
        {"TKelvora3DProject_64", cls},
        {"TKCustomChangeObjectList_64", TKCustomChangeObjectList::StaticClass()},
        {"TKCustomObject3DList_64", TKCustomObject3DList::StaticClass()},
        {"TKCustomConstruction3DList_64", TKCustomConstruction3DList::StaticClass()},
        {"TKCustomProjectionSystem3DList_64", TKCustomProjectionSystem3DList::StaticClass()},
        {"TKCustomLightSystem3DList_64", TKCustomLightSystem3DList::StaticClass()},
    };
    // Every glyph is registered at size 64 for its class.
    for (const auto& [resource, glyphClass] : glyphs) RegisterClassGlyph(resource, 64, glyphClass, true);
}

void EndProject3D()
{
    const TClass cls = TKelvora3DProject::StaticClass();
    // Reverses the handler and branch registration of StartProject3D.
    UnregisterRequestHandler(cls, ProjectObjectRequest);
    UnregisterClassBranch(cls);
}

}  // namespace

// Ties StartProject3D and EndProject3D to this unit's start and end.
const TUnitInfo kKLProject3DUnit{"KLProject3D", StartProject3D, EndProject3D};

/*
 * Keeps a table of named records, each with a payload whose size a subclass gives through
 * RecordSize, and applies one of them to a construction through ApplyCurrentRecord, which
 * subclasses implement. A table of drawing systems maps each system to two record indices (kinds 1
 * and 0), and two default indices serve systems not in the table. The depository listens to its
 * construction and to every listed system, and drops either when it reports kevDestroyed.
 * LoadFromStream stores object references as raw values and LinkObjects must run afterwards to
 * resolve them and start listening. The record and drawing hooks have empty or size-driven
 * defaults.
 */
#include "plugin3d/model/scene/k_depository.h"

#include <algorithm>
#include <cstring>

#include "plugin3d/model/core/k_event_manager.h"
#include "plugin3d/model/core/k_strings.h"
#include "plugin3d/model/scene/k_custom3d.h"

IMPLEMENT_TCLASS(TKDepositoryCustomConstruction3D, TKObject)

void TKDepositoryCustomConstruction3D::Init()
{
    // Starts with no construction, records or drawings, and both default records at index 0.
    TKObject::Init();
    m_construction = nullptr;
    m_currentRecord = 0;
    m_records.clear();
    m_drawings.clear();
    m_defaultRecord0 = 0;
    m_defaultRecord1 = 0;
    m_storedConstruction = 0;
    m_linkPending = false;
}

void TKDepositoryCustomConstruction3D::BeforeDestruction()
{
    TKObject::BeforeDestruction();
    // ReleaseAll runs here and again in the destructor; the second run finds both counts already
    // 0, so SetRecordCount and SetDrawingCount return at once.
    ReleaseAll();
}

TKDepositoryCustomConstruction3D::~TKDepositoryCustomConstruction3D()
{
    Done();
    ReleaseAll();
}

void TKDepositoryCustomConstruction3D::ReleaseAll()
{
    // Records go first so each payload passes through FreeRecordData; then the drawings stop being
    // listened to, then the construction.
    SetRecordCount(0);
    SetDrawingCount(0);
    SetConstruction(nullptr);
}

// Listening

void TKDepositoryCustomConstruction3D::Listen(TKCustomDrawSystem3D* drawing)
{
    // AddDrawing skips a drawing already in the table, so it gets no second handler from there.
    if (drawing)
        drawing->Events().Add(TKEventHandler::Of<&TKDepositoryCustomConstruction3D::OnDrawingEvent>(this));
}

void TKDepositoryCustomConstruction3D::StopListening(TKCustomDrawSystem3D* drawing)
{
    if (!drawing) return;
    // A throwing Remove is swallowed so that SetDrawingCount still clears the remaining entries.
    try {
        drawing->Events().Remove(TKEventHandler::Of<&TKDepositoryCustomConstruction3D::OnDrawingEvent>(this));
    } catch (...) {
        // The entry goes anyway.
    }
}

void TKDepositoryCustomConstruction3D::ListenToConstruction(TKCustomConstruction3D* construction)
{
    m_construction = construction;
    if (construction)
        construction->Events().Add(
            TKEventHandler::Of<&TKDepositoryCustomConstruction3D::OnConstructionEvent>(this));
}

void TKDepositoryCustomConstruction3D::StopListeningToConstruction()
{
    // The pointer is taken before the field is cleared; the handler is removed from that
    // construction.
    TKCustomConstruction3D* construction = m_construction;
    m_construction = nullptr;
    if (construction)
        construction->Events().Remove(
            TKEventHandler::Of<&TKDepositoryCustomConstruction3D::OnConstructionEvent>(this));
}

void TKDepositoryCustomConstruction3D::OnConstructionEvent(TObject* sender, int code, std::intptr_t param)
{
    if (IsDestroying()) return;
    // A construction being freed takes its event manager with it: nothing to leave.
    if (code == kevDestroyed && sender == m_construction) m_construction = nullptr;
    // Every event is passed on after the field update, so ConstructionNotify sees m_construction
    // null for a construction being freed.
    ConstructionNotify(sender, code, param);
}

void TKDepositoryCustomConstruction3D::OnDrawingEvent(TObject* sender, int code, std::intptr_t param)
{
    if (IsDestroying()) return;
    // Walks downward so deleting entry i does not shift entries still to visit; system is cleared
    // first so the StopListening inside DeleteDrawing gets null and leaves the dying system's
    // events alone.
    if (code == kevDestroyed)
        for (int i = DrawingCount() - 1; i >= 0; --i)
            if (m_drawings[std::size_t(i)].system == sender) {
                m_drawings[std::size_t(i)].system = nullptr;
                DeleteDrawing(i);
            }
    DrawingNotify(sender, code, param);
}

// Default operations

int TKDepositoryCustomConstruction3D::OpenEditor(std::intptr_t)
{
    // The default has no editor.
    return -1;
}

void TKDepositoryCustomConstruction3D::ConstructionNotify(TObject*, int, std::intptr_t) {}

void TKDepositoryCustomConstruction3D::DrawingNotify(TObject*, int, std::intptr_t) {}

void TKDepositoryCustomConstruction3D::SetConstruction(TKCustomConstruction3D* construction)
{
    // Cancelling the pending link keeps a later LinkObjects from replacing this construction with
    // the one a load stored.
    StopListeningToConstruction();
    ListenToConstruction(construction);
    m_linkPending = false;
    // The current record is applied to the new construction at once, but not during destruction.
    if (!IsDestroying()) ApplyCurrentRecord();
}

int TKDepositoryCustomConstruction3D::RecordSize() const
{
    // With size 0 the clear, copy, read and write hooks touch nothing and WriteRecordData adds no
    // bytes.
    return 0;
}

void TKDepositoryCustomConstruction3D::ClearRecordData(void* payload)
{
    if (payload && RecordSize() > 0) std::memset(payload, 0, std::size_t(RecordSize()));
}

void TKDepositoryCustomConstruction3D::FreeRecordData(void*) {}

bool TKDepositoryCustomConstruction3D::CopyRecordData(void* dest, const void* source)
{
    if (dest && source && RecordSize() > 0) std::memmove(dest, source, std::size_t(RecordSize()));
    // A true result counts as a change in CopyFrom, so any record both sides have is reported as
    // changed.
    return true;
}

int TKDepositoryCustomConstruction3D::WriteRecordData(TKObjectsStream* stream, const void* payload)
{
    const int size = RecordSize();
    if (stream && size > 0) stream->Write(payload, size);
    return size;
}

int TKDepositoryCustomConstruction3D::ReadRecordData(TKObjectsStream* stream, void* payload)
{
    const int size = RecordSize();
    if (stream && size > 0) stream->Read(payload, size);
    return size;
}

void TKDepositoryCustomConstruction3D::ApplyCurrentRecord() {}

// Records

TKDepositoryCustomConstruction3D::Record TKDepositoryCustomConstruction3D::NewRecord()
{
    Record record;
    // RecordSize is rounded up to units of 8: size 20 gives 3 units, size 0 gives 0 and then 1, so
    // payload.data() always has storage behind it.
    const std::size_t words = (std::size_t(std::max(RecordSize(), 0)) + 7) / 8;
    record.payload.assign(std::max<std::size_t>(words, 1), 0);
    return record;
}

void TKDepositoryCustomConstruction3D::SetRecordCount(int n)
{
    // A negative count is taken as 0; shrinking passes each dropped payload to FreeRecordData, and
    // growing clears each new one through ClearRecordData.
    n = std::max(n, 0);
    if (n == RecordCount()) return;
    if (n < RecordCount()) {
        for (std::size_t i = std::size_t(n); i < m_records.size(); ++i) {
            m_records[i].name.clear();
            try {
                FreeRecordData(m_records[i].payload.data());
            } catch (...) {
                // The record goes anyway.
            }
        }
        m_records.resize(std::size_t(n));
    } else {
        m_records.reserve(std::size_t(n));
        while (RecordCount() < n) {
            m_records.push_back(NewRecord());
            ClearRecordData(m_records.back().payload.data());
        }
    }
    // Keeps the current index in range: shrinking to 2 with current 4 calls SetCurrentRecord(1),
    // which applies record 1; shrinking to 0 sets -1 without applying.
    if (m_currentRecord >= n) SetCurrentRecord(n - 1);
}

void TKDepositoryCustomConstruction3D::SetCurrentRecord(int index)
{
    // Any index outside the table means no record (-1), and only a valid new index is applied.
    if (index < 0 || index >= RecordCount()) index = -1;
    if (index == m_currentRecord) return;
    m_currentRecord = index;
    if (index >= 0) ApplyCurrentRecord();
}

std::string TKDepositoryCustomConstruction3D::GetRecordName(int index) const
{
    return index >= 0 && index < RecordCount() ? m_records[std::size_t(index)].name : std::string();
}

void TKDepositoryCustomConstruction3D::SetRecordName(int index, const std::string& name)
{
    if (index >= 0 && index < RecordCount()) m_records[std::size_t(index)].name = name;
}

void* TKDepositoryCustomConstruction3D::GetRecordData(int index)
{
    return index >= 0 && index < RecordCount() ? m_records[std::size_t(index)].payload.data() : nullptr;
}

void TKDepositoryCustomConstruction3D::DeleteRecord(int index)
{
    if (index < 0 || index >= RecordCount()) return;
    // Example: 3 records, current 1, delete 1: current becomes 2, the shrink to 2 records moves it
    // to 1 and applies the record that slid into place. Record indices in the drawing table are
    // not adjusted.
    if (index < m_currentRecord)
        --m_currentRecord;
    else if (index == m_currentRecord)
        m_currentRecord = RecordCount() - 1;
    // The rotate moves the deleted record to the end, where SetRecordCount frees its payload.
    std::rotate(m_records.begin() + index, m_records.begin() + index + 1, m_records.end());
    SetRecordCount(RecordCount() - 1);
}

// Drawings

int TKDepositoryCustomConstruction3D::AddDrawing(TKCustomDrawSystem3D* drawing)
{
    // A null drawing gives -1; one already listed returns its index.
    if (!drawing) return -1;
    if (const int index = IndexOfDrawing(drawing); index >= 0) return index;
    // A new entry uses record 0 for both kinds.
    m_drawings.push_back({drawing, 0, 0, 0});
    Listen(drawing);
    return DrawingCount() - 1;
}

void TKDepositoryCustomConstruction3D::DeleteDrawing(int index)
{
    if (index < 0 || index >= DrawingCount()) return;
    // As with records, the entry is rotated to the end so SetDrawingCount stops listening to it.
    std::rotate(m_drawings.begin() + index, m_drawings.begin() + index + 1, m_drawings.end());
    SetDrawingCount(DrawingCount() - 1);
}

int TKDepositoryCustomConstruction3D::IndexOfDrawing(const TKCustomDrawSystem3D* drawing) const
{
    if (!drawing) return -1;
    for (int i = DrawingCount() - 1; i >= 0; --i)
        if (m_drawings[std::size_t(i)].system == drawing) return i;
    return -1;
}

TKCustomDrawSystem3D* TKDepositoryCustomConstruction3D::GetDrawing(int index) const
{
    return index >= 0 && index < DrawingCount() ? m_drawings[std::size_t(index)].system : nullptr;
}

void TKDepositoryCustomConstruction3D::SetDrawingCount(int n)
{
    n = std::max(n, 0);
    if (n == DrawingCount()) return;
    // Handlers are removed before the resize drops the entries; growing appends entries with no
    // system, which LinkObjects fills after a load.
    for (std::size_t i = std::size_t(n); i < m_drawings.size(); ++i) {
        StopListening(m_drawings[i].system);
        m_drawings[i].system = nullptr;
    }
    m_drawings.resize(std::size_t(n));
}

int TKDepositoryCustomConstruction3D::GetDrawingRecord(int index, std::uint8_t kind) const
{
    // An index outside the table, such as the -1 IndexOfDrawing gives for an unlisted system,
    // reads the default of that kind; kind 1 selects record1 and any other kind record0.
    if (index < 0 || index >= DrawingCount()) return kind == 1 ? m_defaultRecord1 : m_defaultRecord0;
    const Drawing& entry = m_drawings[std::size_t(index)];
    return kind == 1 ? entry.record1 : entry.record0;
}

void TKDepositoryCustomConstruction3D::SetDrawingRecord(int index, std::uint8_t kind, int record)
{
    // Out-of-range records are stored as -1; an index outside the table sets the default of that
    // kind instead.
    if (record < 0 || record >= RecordCount()) record = -1;
    std::int32_t* target = nullptr;
    if (index < 0 || index >= DrawingCount())
        target = kind == 1 ? &m_defaultRecord1 : &m_defaultRecord0;
    else
        target =
            kind == 1 ? &m_drawings[std::size_t(index)].record1 : &m_drawings[std::size_t(index)].record0;
    *target = record;
}

// Copies

bool TKDepositoryCustomConstruction3D::CopyFrom(TKDepositoryCustomConstruction3D* other)
{
    // Returns whether anything differed; the drawing table is rebuilt only when systems or record
    // indices differ, so equal tables keep their handlers.
    if (!other || other == this) return false;
    bool changed = false;
    const bool tablesDiffer =
        DrawingCount() != other->DrawingCount() ||
        !std::equal(m_drawings.begin(), m_drawings.end(), other->m_drawings.begin(),
                    [](const Drawing& a, const Drawing& b) {
                        return a.system == b.system && a.record1 == b.record1 && a.record0 == b.record0;
                    });
    if (tablesDiffer) {
        SetDrawingCount(0);
        for (const Drawing& entry : other->m_drawings) {
            m_drawings.push_back({entry.system, entry.record1, entry.record0, 0});
            Listen(entry.system);
        }
        changed = true;
    } else {
        changed = m_defaultRecord0 != other->m_defaultRecord0 ||
                  m_defaultRecord1 != other->m_defaultRecord1 || m_currentRecord != other->m_currentRecord;
    }
    // Defaults and the current index are copied without applying any record.
    m_defaultRecord0 = other->m_defaultRecord0;
    m_defaultRecord1 = other->m_defaultRecord1;
    m_currentRecord = other->m_currentRecord.load();
    // SetRecordCount may pull the current index into range and apply it.
    if (RecordCount() != other->RecordCount()) {
        SetRecordCount(other->RecordCount());
        changed = true;
    }
    for (int i = 0; i < RecordCount() && i < other->RecordCount(); ++i) {
        Record& mine = m_records[std::size_t(i)];
        const Record& theirs = other->m_records[std::size_t(i)];
        if (mine.name != theirs.name) {
            mine.name = theirs.name;
            changed = true;
        }
        if (CopyRecordData(mine.payload.data(), theirs.payload.data())) changed = true;
    }
    return changed;
}

void TKDepositoryCustomConstruction3D::Assign(TPersistent* source)
{
    if (!source) return;
    if (auto* other = ObjectAs<TKDepositoryCustomConstruction3D>(source)) {
        // A depository with a different RecordSize is ignored, not passed to TKObject::Assign.
        if (other->RecordSize() == RecordSize()) CopyFrom(other);
        return;
    }
    TKObject::Assign(source);
}

// Properties and operations

int TKDepositoryCustomConstruction3D::SetProperty(std::intptr_t key, std::intptr_t* value)
{
    if (!value) return -1;
    switch (key) {
        case kdpConstruction: {
            // The value holds an object pointer; anything that is not a construction becomes null,
            // which is written back so the caller sees what was set. The same object as now
            // changes nothing and applies nothing.
            auto* given = reinterpret_cast<TObject*>(*value);
            if (given != static_cast<TObject*>(m_construction)) {
                auto* construction = ObjectAs<TKCustomConstruction3D>(given);
                *value = reinterpret_cast<std::intptr_t>(static_cast<TObject*>(construction));
                SetConstruction(construction);
            }
            return 0;
        }
        case kdpApplyRecord: {
            const auto* request = reinterpret_cast<const TKApplyRecordRequest*>(*value);
            if (!request) return -1;
            // Only what this thread raises while applying is kept from the listeners: a
            // change made meanwhile on another thread must still reach the project.
            TKEventManager* events = m_construction ? &m_construction->Events() : nullptr;
            // A system not in the table falls back to the default record of the requested kind.
            int record = GetDrawingRecord(IndexOfDrawing(request->drawing), request->kind);
            // Nothing is applied from beyond the last record (records are not renumbered).
            if (record < 0 || record >= RecordCount()) record = -1;
            // The job sets it for each viewer; readers on other threads need only see it.
            m_currentRecord.store(record, std::memory_order_release);
            // A pass over many viewers applies the same record to the construction again for
            // each of them; once in the pass is enough.
            if (request->pass != 0 && m_appliedPass.load(std::memory_order_relaxed) == request->pass &&
                m_appliedRecord.load(std::memory_order_relaxed) == record)
                return 0;
            // Cleared before applying, so if ApplyCurrentRecord throws, the next request of the
            // same pass is not skipped.
            m_appliedPass.store(0, std::memory_order_relaxed);
            const auto applied = [&] {
                m_appliedRecord.store(record, std::memory_order_relaxed);
                m_appliedPass.store(request->pass, std::memory_order_relaxed);
            };
            if (!request->mute) {
                // Without a mute from the caller, a local one covers the construction's events
                // while the record is applied.
                const TKThreadMute own(events);
                ApplyCurrentRecord();
                applied();
                return 0;
            }
            // The caller's mute is pointed at the construction's events for the apply and reset to
            // null on leaving, also when ApplyCurrentRecord throws.
            struct Untarget {
                TKThreadMute* mute;
                ~Untarget() { mute->Retarget(nullptr); }
            } untarget{request->mute};
            request->mute->Retarget(events);
            ApplyCurrentRecord();
            applied();
            return 0;
        }
        default:
            return -1;
    }
}

int TKDepositoryCustomConstruction3D::GetProperty(std::intptr_t key, std::intptr_t* value)
{
    // Only kdpConstruction can be read.
    if (key != kdpConstruction || !value) return -1;
    *value = reinterpret_cast<std::intptr_t>(static_cast<TObject*>(m_construction));
    return 0;
}

int TKDepositoryCustomConstruction3D::Operation(int code, std::intptr_t param)
{
    const int result = TKObject::Operation(code, param);
    // The editor is opened only when the base does not handle the code, and the base's result is
    // returned either way.
    if (result < 0 && code == kopOpenEditor) OpenEditor(param);
    return result;
}

// Persistence

int TKDepositoryCustomConstruction3D::SaveToStream(TKObjectsStream* stream)
{
    // The layout: construction reference, current, default 0, default 1, record count, each
    // record's name and payload, drawing count, then each system reference with record1 and
    // record0. The result is the sum of the bytes written.
    if (!stream) return -1;
    int bytes = 0;
    bytes += WriteValue(stream, stream->ObjectReference(m_construction));
    bytes += WriteValue(stream, m_currentRecord.load());
    bytes += WriteValue(stream, m_defaultRecord0);
    bytes += WriteValue(stream, m_defaultRecord1);
    bytes += WriteValue(stream, static_cast<std::int32_t>(RecordCount()));
    for (Record& record : m_records) {
        bytes += WriteStringTo(stream, record.name);
        bytes += WriteRecordData(stream, record.payload.data());
    }
    bytes += WriteValue(stream, static_cast<std::int32_t>(DrawingCount()));
    for (const Drawing& entry : m_drawings) {
        bytes += WriteValue(stream, stream->ObjectReference(entry.system));
        bytes += WriteValue(stream, entry.record1);
        bytes += WriteValue(stream, entry.record0);
    }
    return bytes;
}

int TKDepositoryCustomConstruction3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    // Everything is cleared first; references are kept as raw values until LinkObjects.
    StopListeningToConstruction();
    SetDrawingCount(0);
    SetRecordCount(0);
    m_linkPending = true;
    m_storedConstruction = 0;
    int bytes = ReadValue(stream, m_storedConstruction);
    std::int32_t current = 0;
    bytes += ReadValue(stream, current);
    m_currentRecord = current;
    bytes += ReadValue(stream, m_defaultRecord0);
    bytes += ReadValue(stream, m_defaultRecord1);
    // Each record takes at least its name's length.
    const std::int32_t records = ReadCount(stream, this, 4);
    // ReadCount's four bytes are counted here.
    bytes += 4;
    SetRecordCount(records);
    for (Record& record : m_records) {
        bytes += ReadStringFrom(stream, record.name);
        bytes += ReadRecordData(stream, record.payload.data());
    }
    const std::int32_t drawings = ReadCount(stream, this, 12);
    bytes += 4;
    SetDrawingCount(drawings);
    for (Drawing& entry : m_drawings) {
        bytes += ReadValue(stream, entry.storedSystem);
        bytes += ReadValue(stream, entry.record1);
        bytes += ReadValue(stream, entry.record0);
    }
    return bytes;
}

int TKDepositoryCustomConstruction3D::LinkObjects(TKObjectsStream* stream)
{
    if (!stream) return -1;
    // Only what the last load stored: a construction set since then stays.
    if (m_linkPending) {
        m_linkPending = false;
        TKObject* construction = stream->Link(m_storedConstruction, TKCustomConstruction3D::StaticClass());
        m_storedConstruction = 0;
        StopListeningToConstruction();
        ListenToConstruction(ObjectAs<TKCustomConstruction3D>(construction));
    }
    for (Drawing& entry : m_drawings) {
        // Entries that already have a system, or stored no reference, are skipped; a reference
        // that links to no drawing system leaves null, which Listen ignores.
        if (entry.system || !entry.storedSystem) continue;
        entry.system = ObjectAs<TKCustomDrawSystem3D>(
            stream->Link(entry.storedSystem, TKCustomDrawSystem3D::StaticClass()));
        entry.storedSystem = 0;
        Listen(entry.system);
    }
    return DrawingCount() + 1;
}

/*
 * Stores a construction's point records (position, normal, colour, and a vertex filled in per
 * draw), keeps their bounding box, and serialises them. Draw first runs PreparePoint on every
 * record, which transforms, projects and shades the point into its Vertex. Only then does it emit
 * primitives, so the emit step always reads vertices from the current pass. TKTiesConstruction3D
 * adds ties: point, line and triangle objects that hold indices into the owner's records and draw
 * the matching vertices, filtered by a kind mask. A points update goes through m_parts; its end
 * recomputes the bounds, or uses those found during a stream read. A plain-text loader fills
 * points and ties by searching for keywords.
 */
#include "plugin3d/model/scene/k_point_constructions.h"

#include <algorithm>
#include <string>

#include "platform/forms/exceptions.h"
#include "platform/forms/format.h"
#include "plugin3d/model/render/canvas_planes.h"
#include "plugin3d/model/scene/k_diffuse_reflection.h"

IMPLEMENT_TCLASS(TKCustomPointConstruction3D, TKCustomConstruction3D)
IMPLEMENT_TCLASS(TKCustomTie3D, TPersistent)
IMPLEMENT_TCLASS(TKSimplePointTie3D, TKCustomTie3D)
IMPLEMENT_TCLASS(TKSimpleLineTie3D, TKCustomTie3D)
IMPLEMENT_TCLASS(TKSimpleTriangleTie3D, TKCustomTie3D)
IMPLEMENT_TCLASS(TKTiesConstruction3D, TKCustomPointConstruction3D)

namespace {

// Unknown kinds give null. Callers skip the slot and read no indices for it.
TKCustomTie3D* NewTieOfKind(std::int32_t kind)
{
    switch (kind) {
        case ktkPoint:
            return TKSimplePointTie3D::New();
        case ktkLine:
            return TKSimpleLineTie3D::New();
        case ktkTriangle:
            return TKSimpleTriangleTie3D::New();
        default:
            return nullptr;
    }
}

}  // namespace

// TKCustomPointConstruction3D

TKCustomPointConstruction3D::~TKCustomPointConstruction3D()
{
    Done();
    m_points.clear();
    m_count = 0;
    m_parts.Release();
}

void TKCustomPointConstruction3D::Init()
{
    TKCustomConstruction3D::Init();
    m_points.clear();
    m_count = 0;
    m_parts.Init();
}

void TKCustomPointConstruction3D::Assign(TPersistent* source)
{
    auto* other = ObjectAs<TKCustomPointConstruction3D>(source);
    if (!other) {
        TKCustomConstruction3D::Assign(source);
        return;
    }
    if (other == this) return;
    TKObjectLock lock(*this);
    WithinUpdate([&] {
        TKObjectLock theirs(*other);
        ResizePoints(other->m_count);
        std::copy_n(other->m_points.begin(), other->m_count, m_points.begin());
        UpdateBounds();
        if (Enabled()) ObjectChanged(0);
    });
}

void TKCustomPointConstruction3D::ReservePoints(std::int32_t count)
{
    // The capacity is rounded up to a multiple of 16, and negative counts count as 0. 17 gives 32;
    // 16 stays 16.
    const std::size_t capacity = (std::size_t(std::max<std::int32_t>(count, 0)) + 15) / 16 * 16;
    // The machine check runs before reserve, so an oversized request fails there rather than
    // inside the vector.
    canvas_planes::CheckMachineCanHold(std::int64_t(capacity) * std::int64_t(sizeof(TPointRecord3D)));
    if (m_points.capacity() < capacity) m_points.reserve(capacity);
}

void TKCustomPointConstruction3D::ResizePoints(std::int32_t count)
{
    count = std::max<std::int32_t>(count, 0);
    ReservePoints(count);
    // New records are value-initialised; records already present keep their contents.
    m_points.resize(std::size_t(count), TPointRecord3D{});
    m_count = count;
}

// Straight into the points' storage, a piece at a time: a model of millions of points is
// copied once, never cleared first. The bounds of what was read are found on the way, while
// each piece is in the cache, in the order a walk over the points would find them (a load's
// update uses them).
void TKCustomPointConstruction3D::ReadPoints(TKObjectsStream* stream, std::int32_t count)
{
    ReservePoints(count);
    m_points.clear();
    m_count = 0;
    // Cleared here. The caller marks these bounds valid only after the whole read succeeds.
    m_readBounds.valid = false;
    // Records left unwritten until read; a read that fails keeps only those read before it.
    m_points.resize(std::size_t(std::max<std::int32_t>(count, 0)));
    constexpr std::int32_t kPiece = 512;
    TVector3S min{}, max{};
    try {
        while (m_count < count) {
            const std::int32_t n = std::min(count - m_count, kPiece);
            TPointRecord3D* piece = m_points.data() + m_count;
            stream->ReadBytes(piece, int(sizeof(TPointRecord3D)) * n);
            std::int32_t i = 0;
            // The first record read seeds both corners, so the box never includes a spurious
            // origin. Later pieces only widen it.
            if (m_count == 0) {
                min = max = piece[0].Position;
                i = 1;
            }
            for (; i < n; ++i) ExpandBoxSingle(piece[i].Position, min, max);
            m_count += n;
        }
    } catch (...) {
        // Trims to the records fully read, then rethrows. m_count already counts only completed
        // pieces.
        m_points.resize(std::size_t(m_count));
        throw;
    }
    VectorFromSingle(min, m_readBounds.min);
    VectorFromSingle(max, m_readBounds.max);
}

TPointRecord3D* TKCustomPointConstruction3D::GetPoint(std::int32_t n)
{
    // Out-of-range indices, negative ones included, give null rather than touching storage.
    return n >= 0 && n < m_count ? &m_points[std::size_t(n)] : nullptr;
}

void TKCustomPointConstruction3D::BeginPointsUpdate(std::intptr_t param)
{
    m_parts.BeginEditing(param, [this](std::intptr_t p) { PointsChangeStarted(p); });
}

void TKCustomPointConstruction3D::EndPointsUpdate(std::intptr_t param)
{
    // The end hands m_parts the bounds update and the finish notification as callbacks.
    m_parts.EndEditing(
        param, [this] { UpdateBounds(); }, [this](std::intptr_t p) { PointsChangeFinished(p); });
}

void TKCustomPointConstruction3D::PointsChangeStarted(std::intptr_t param)
{
    FireEvent(kevObjectChangeStarted, param);
}

void TKCustomPointConstruction3D::PointsChangeFinished(std::intptr_t param)
{
    FireEvent(kevObjectChangeFinished, param);
}

void TKCustomPointConstruction3D::SetPointCount(std::int32_t count)
{
    // Negative counts are clamped to 0. An unchanged count returns before any update is opened.
    count = std::max<std::int32_t>(count, 0);
    TKObjectLock lock(*this);
    if (count == m_count) return;
    BeginPointsUpdate(0);
    try {
        ResizePoints(count);
        UpdateBounds();
        if (Enabled() && !IsDestroying()) ObjectChanged(0);
    } catch (...) {
        // Begin and End are paired on both paths, so m_parts' edit depth returns to its starting
        // value even when resizing throws.
        EndPointsUpdate(0);
        throw;
    }
    EndPointsUpdate(0);
}

void TKCustomPointConstruction3D::SetLighting(std::int32_t lighting)
{
    m_parts.SetLighting(lighting);
}

void TKCustomPointConstruction3D::SetReflection(TKCustomReflectionLaw* law)
{
    m_parts.SetReflection(law);
}

void TKCustomPointConstruction3D::UpdateBounds()
{
    if (IsDestroying()) return;
    if (m_count == 0) {
        m_parts.ResetBounds();
        return;
    }
    // Read bounds are used once: they are cleared on use, so the next update rescans the records.
    if (m_readBounds.valid) {
        m_readBounds.valid = false;
        m_parts.SetBounds(m_readBounds.min, m_readBounds.max);
        return;
    }
    // Scanning all records costs one pass over m_count points.
    TVector3S low = m_points[0].Position, high = low;
    for (std::int32_t i = 1; i < m_count; ++i) ExpandBoxSingle(m_points[std::size_t(i)].Position, low, high);
    TVector3D min, max;
    VectorFromSingle(low, min);
    VectorFromSingle(high, max);
    m_parts.SetBounds(min, max);
}

void TKCustomPointConstruction3D::GetMinCorner(TVector3D& out)
{
    m_parts.GetMinCorner(out);
}

void TKCustomPointConstruction3D::GetMaxCorner(TVector3D& out)
{
    m_parts.GetMaxCorner(out);
}

void TKCustomPointConstruction3D::ChangeFinished()
{
    if (Enabled()) ObjectChanged(0);
    TKCustomConstruction3D::ChangeFinished();
}

void TKCustomPointConstruction3D::EnabledChanged()
{
    ObjectChanged(0);
}

void TKCustomPointConstruction3D::VisibleChanged()
{
    if (Enabled()) ObjectChanged(0);
}

void TKCustomPointConstruction3D::Draw(TDrawContext3D* context)
{
    if (!context || !Enabled() || !context->Camera) return;
    m_parts.BeginPass(*context);
    // Every point is prepared even when the construction is hidden or has no draw system. Only
    // emitting depends on those.
    for (std::int32_t i = 0; i < m_count; ++i) PreparePoint(m_points[std::size_t(i)]);
    if (context->DrawSystem && Visible()) EmitPrimitives(context->DrawSystem);
}

void TKCustomPointConstruction3D::PreparePoint(TPointRecord3D& point)
{
    TKCustomProjectionSystem3D* camera = m_parts.Camera();
    if (!camera) return;
    TVector3S w;
    Basis()->DirectTransformSingle(point.Position, w);
    TVector3S projected;
    ProjectWorldPoint(camera, w, projected);
    double c[3];
    m_parts.GetAttenuation(c[0], c[1], c[2]);
    // The reflection law is passed only when the lighting mode is 1. Any other mode gets null.
    const TPointShader shader(camera, c, m_parts.Lighting() == 1 ? m_parts.Reflection() : nullptr);
    TVector3S n;
    if (shader.Lit()) {
        // The normal is rotated, not translated, by the basis, then renormalised.
        Basis()->DirectRotateSingle(point.Normal, n);
        VectorNormalizeSingle(n, n);
    }
    shader.Shade(w, n, point.Color, point.Vertex);
    // The projected position is written after Shade, so the vertex ends up with the projected
    // coordinates whatever Shade put there.
    point.Vertex.x = projected.x;
    point.Vertex.y = projected.y;
    point.Vertex.z = projected.z;
}

void TKCustomPointConstruction3D::EmitPrimitives(TKCustomDrawSystem3D* drawSystem)
{
    for (std::int32_t i = 0; i < m_count; ++i) drawSystem->DrawPointSingle(m_points[std::size_t(i)].Vertex);
}

int TKCustomPointConstruction3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    // Saving is refused while a points update is open, with an EInvalidOperation naming this
    // object.
    if (m_parts.EditDepth() > 0)
        throw EInvalidOperation(ObjectErrorText(this, ktext::kCantSave, ktext::kBusy));
    int bytes = TKCustomConstruction3D::SaveToStream(stream);
    bytes += WriteValue(stream, m_count);
    const int recordBytes = int(sizeof(TPointRecord3D)) * m_count;
    // Records are written raw, sizeof(TPointRecord3D) bytes each, and read back the same way by
    // ReadPoints. An empty set writes no bytes.
    if (m_count > 0) stream->Write(m_points.data(), recordBytes);
    bytes += recordBytes;
    bytes += WriteValue(stream, m_parts.Lighting());
    return bytes + m_parts.SaveTail(stream);
}

int TKCustomPointConstruction3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    // The current law is dropped before anything is read.
    m_parts.DropLawQuietly();
    int bytes = TKCustomConstruction3D::LoadFromStream(stream);
    const std::int32_t count = ReadCount(stream, this, int(sizeof(TPointRecord3D)));
    // The stored count is four bytes.
    bytes += 4;
    // One points update: its end finds the bounds, once.
    TKObjectLock lock(*this);
    // Only a change in count raises a notification. Same-sized reloads rely on the update's end.
    const bool resized = count != m_count;
    BeginPointsUpdate(0);
    // The bounds the read found are for the update's end only.
    struct ReadBoundsEnd {
        bool& valid;
        ~ReadBoundsEnd() { valid = false; }
    } readBoundsEnd{m_readBounds.valid};
    try {
        ReadPoints(stream, count);
        m_readBounds.valid = count > 0;
        if (resized && Enabled() && !IsDestroying()) ObjectChanged(0);
    } catch (...) {
        m_readBounds.valid = false;
        EndPointsUpdate(0);
        throw;
    }
    EndPointsUpdate(0);
    bytes += int(sizeof(TPointRecord3D)) * count;
    // Defaults to 1 before the read.
    std::int32_t lighting = 1;
    bytes += ReadValue(stream, lighting);
    m_parts.StoreLighting(lighting);
    bytes += m_parts.LoadTail(stream, TKSimpleDiffuseReflection::StaticClass());
    return bytes;
}

int TKCustomPointConstruction3D::LinkObjects(TKObjectsStream* stream)
{
    if (!stream) return -1;
    return m_parts.LinkObjects(stream, TKCustomConstruction3D::LinkObjects(stream));
}

// Ties

int TKCustomTie3D::IndexCount() const
{
    // Kinds other than the three known ones take no indices.
    switch (m_kind) {
        case ktkPoint:
            return 1;
        case ktkLine:
            return 2;
        case ktkTriangle:
            return 3;
        default:
            return 0;
    }
}

void TKCustomTie3D::Draw(TKCustomDrawSystem3D*) {}

const TVertex3S* TKCustomTie3D::VertexOf(std::int32_t index) const
{
    // A tie with no owner, or an index outside the owner's records, has no vertex. The Draw
    // methods below then draw nothing.
    const TPointRecord3D* point = m_owner ? m_owner->GetPoint(index) : nullptr;
    return point ? &point->Vertex : nullptr;
}

void TKSimplePointTie3D::Draw(TKCustomDrawSystem3D* drawSystem)
{
    if (const TVertex3S* a = VertexOf(Index(0))) drawSystem->DrawPointSingle(*a);
}

void TKSimpleLineTie3D::Draw(TKCustomDrawSystem3D* drawSystem)
{
    const TVertex3S* a = VertexOf(Index(0));
    const TVertex3S* b = VertexOf(Index(1));
    if (a && b) drawSystem->DrawLineSingle(*a, *b);
}

void TKSimpleTriangleTie3D::Draw(TKCustomDrawSystem3D* drawSystem)
{
    const TVertex3S* a = VertexOf(Index(0));
    const TVertex3S* b = VertexOf(Index(1));
    const TVertex3S* c = VertexOf(Index(2));
    if (a && b && c) drawSystem->DrawTriangleSingle(*a, *b, *c);
}

// TKTiesConstruction3D

TKTiesConstruction3D::~TKTiesConstruction3D()
{
    Done();
    FreeTies();
}

void TKTiesConstruction3D::FreeTies()
{
    std::vector<TKCustomTie3D*> ties;
    // m_ties is already empty while each tie is freed.
    ties.swap(m_ties);
    for (TKCustomTie3D* tie : ties) FreeObject(tie);
}

void TKTiesConstruction3D::Init()
{
    TKCustomPointConstruction3D::Init();
    m_ties.clear();
    m_smooth = 0;
    m_tieMask = 7;
}

void TKTiesConstruction3D::SetTieCount(std::int32_t count)
{
    count = std::max<std::int32_t>(count, 0);
    TKObjectLock lock(*this);
    if (count == TieCount()) return;
    WithinUpdate([&] {
        // Shrinking frees ties from the back, one at a time.
        while (TieCount() > count) {
            TKCustomTie3D* tie = m_ties.back();
            m_ties.pop_back();
            try {
                FreeObject(tie);
            } catch (...) {
                // A tie that fails to go is gone from the construction all the same.
            }
        }
        // Growth follows ReservePoints' rounding to 16. Added slots are null; EmitPrimitives skips
        // them, and saving writes them as kind 0.
        const std::size_t capacity = (std::size_t(count) + 15) / 16 * 16;
        canvas_planes::CheckMachineCanHold(std::int64_t(capacity) * std::int64_t(sizeof(TKCustomTie3D*)));
        if (m_ties.capacity() < capacity) m_ties.reserve(capacity);
        m_ties.resize(std::size_t(count), nullptr);
        if (Enabled()) ObjectChanged(0);
    });
}

void TKTiesConstruction3D::SetSmoothShading(std::uint8_t smooth)
{
    TKObjectLock lock(*this);
    if (smooth == m_smooth) return;
    WithinUpdate([&] {
        m_smooth = smooth;
        if (Enabled() && Visible() && !IsDestroying()) ObjectChanged(0);
    });
}

void TKTiesConstruction3D::SetTieMask(std::int32_t mask)
{
    TKObjectLock lock(*this);
    if (mask == m_tieMask) return;
    WithinUpdate([&] {
        m_tieMask = mask;
        if (Enabled() && Visible() && !IsDestroying()) ObjectChanged(0);
    });
}

std::int32_t TKTiesConstruction3D::IndexOfTie(const TKCustomTie3D* tie) const
{
    // The search runs from the end and gives -1 when the tie is absent.
    for (std::int32_t i = TieCount() - 1; i >= 0; --i)
        if (m_ties[std::size_t(i)] == tie) return i;
    return -1;
}

TKCustomTie3D* TKTiesConstruction3D::GetTie(std::int32_t n) const
{
    return n >= 0 && n < TieCount() ? m_ties[std::size_t(n)] : nullptr;
}

std::int32_t TKTiesConstruction3D::AddTie(TKCustomTie3D* tie)
{
    if (!tie) return -1;
    // A tie already in this construction returns its existing index. One owned by another
    // construction is refused with -1.
    if (tie->m_owner == this) return IndexOfTie(tie);
    if (tie->m_owner) return -1;
    TKObjectLock lock(*this);
    std::int32_t index = -1;
    WithinUpdate([&] {
        // Capacity grows in steps of 16: size 0 reserves 16, size 16 reserves 32.
        if (m_ties.size() == m_ties.capacity()) m_ties.reserve((m_ties.size() + 16) / 16 * 16);
        m_ties.push_back(tie);
        tie->m_owner = this;
        index = TieCount() - 1;
    });
    return index;
}

void TKTiesConstruction3D::EmitPrimitives(TKCustomDrawSystem3D* drawSystem)
{
    // A mask of 0 draws the bare points instead of ties.
    if (m_tieMask == 0) {
        TKCustomPointConstruction3D::EmitPrimitives(drawSystem);
        return;
    }
    drawSystem->SetShadeMode(m_smooth);
    for (TKCustomTie3D* tie : m_ties)
        if (tie && (tie->Kind() & m_tieMask) != 0) tie->Draw(drawSystem);
}

int TKTiesConstruction3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    int bytes = TKCustomPointConstruction3D::SaveToStream(stream);
    // The shade mode is stored as a 32-bit value.
    bytes += WriteValue(stream, std::int32_t(m_smooth));
    bytes += WriteValue(stream, m_tieMask);
    bytes += WriteValue(stream, TieCount());
    for (TKCustomTie3D* tie : m_ties) {
        // A null slot is written as kind 0 with no indices after it. On load, NewTieOfKind gives
        // null for kind 0, so the layout stays in step.
        bytes += WriteValue(stream, tie ? tie->Kind() : std::int32_t(0));
        if (!tie) continue;
        for (int k = 0; k < tie->IndexCount(); ++k) bytes += WriteValue(stream, tie->Index(k));
    }
    return bytes;
}

int TKTiesConstruction3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    // Existing ties are freed before the base load, so SetTieCount below starts from an empty
    // list.
    FreeTies();
    int bytes = TKCustomPointConstruction3D::LoadFromStream(stream);
    std::int32_t smooth = 0;
    bytes += ReadValue(stream, smooth);
    // Any nonzero stored value becomes 1.
    m_smooth = smooth ? 1 : 0;
    bytes += ReadValue(stream, m_tieMask);
    const std::int32_t count = ReadCount(stream, this, 4);
    bytes += 4;
    // Creates count null slots, which the loop fills in. A slot with an unknown kind stays null.
    SetTieCount(count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t kind = 0;
        bytes += ReadValue(stream, kind);
        TKCustomTie3D* tie = NewTieOfKind(kind);
        if (!tie) continue;
        tie->m_owner = this;
        m_ties[std::size_t(i)] = tie;
        for (int k = 0; k < tie->IndexCount(); ++k) {
            std::int32_t index = -1;
            bytes += ReadValue(stream, index);
            // Indices are stored as read; out-of-range ones are dropped only when drawn.
            tie->SetIndex(k, index);
        }
    }
    return bytes;
}

// Tie-model texts

namespace tietext {

namespace {

bool IsSeparator(char c)
{
    const auto code = static_cast<unsigned char>(c);
    // Control characters, the space, and every byte of 128 or more separate tokens.
    return code <= 32 || code >= 128;
}

std::string_view NextToken(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !IsSeparator(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

}  // namespace

bool FindTextKeyword(std::string_view text, std::size_t& pos, std::string_view keyword)
{
    // An empty keyword, or one longer than the text, never matches.
    if (keyword.empty() || keyword.size() > text.size()) return false;
    // The search starts at pos. On success pos is left at the start of the match, not after it.
    for (std::size_t at = pos; at <= text.size() - keyword.size(); ++at)
        if (text.compare(at, keyword.size(), keyword) == 0) {
            pos = at;
            return true;
        }
    return false;
}

std::int32_t ReadTextInt(std::string_view text, std::size_t& pos)
{
    const std::string_view token = NextToken(text, pos);
    // An empty token, at the end of the text, reads as 0.
    return token.empty() ? 0 : StrToInt(token);
}

double ReadTextFloat(std::string_view text, std::size_t& pos)
{
    const std::string_view token = NextToken(text, pos);
    return token.empty() ? 0 : StrToFloat(token);
}

}  // namespace tietext

void TKTiesConstruction3D::LoadFromText(TKTiesConstruction3D* construction, std::string_view text)
{
    using namespace tietext;
    if (!construction) return;
    // Both lists are emptied first, so text that stops early leaves only what was read up to that
    // point.
    construction->SetPointCount(0);
    construction->SetTieCount(0);
    std::size_t pos = 0;
    const auto skipTo = [&](std::string_view keyword) {
        // On success pos moves past the keyword. A missing keyword leaves pos unchanged, and every
        // caller then stops loading.
        if (!FindTextKeyword(text, pos, keyword)) return false;
        pos += keyword.size();
        return true;
    };
    const auto readVector = [&](TVector3S& v) {
        v.x = float(ReadTextFloat(text, pos));
        v.y = float(ReadTextFloat(text, pos));
        v.z = float(ReadTextFloat(text, pos));
    };
    if (!skipTo("Points Count :")) return;
    const std::int32_t points = ReadTextInt(text, pos);
    // Every point takes its four keywords ("Point", "p :", "n :", "i :"): a count the rest of
    // the text cannot hold is refused before the points are allocated.
    constexpr std::size_t kLeastPointText = 14;
    // Example: 1000 characters left after the count hold at most 1000 / 14 = 71 points, so a count
    // of 100 throws EStreamError.
    const std::size_t holds = (text.size() - std::min(pos, text.size())) / kLeastPointText;
    if (points > 0 && std::size_t(points) > holds)
        throw EStreamError(
            "Tie text of \"" + construction->Name() + "\": \"Points Count : " + std::to_string(points) +
            "\" asks for more points than the text holds (" + std::to_string(holds) + " at most)");
    construction->SetPointCount(points);
    for (std::int32_t i = 0; i < points; ++i) {
        TPointRecord3D* point = construction->GetPoint(i);
        // Each point needs its keywords in the order Point, p :, n :, i :. The first one missing
        // ends the load with the points before it kept.
        if (!skipTo("Point") || !skipTo("p :")) return;
        readVector(point->Position);
        if (!skipTo("n :")) return;
        readVector(point->Normal);
        if (!skipTo("i :")) return;
        readVector(point->Color);
    }
    if (!skipTo("Ties Count :")) return;
    const std::int32_t ties = ReadTextInt(text, pos);
    for (std::int32_t t = 0; t < ties; ++t) {
        // The tie's kind letter is taken as the first character on the line after the "Tie"
        // keyword.
        if (!skipTo("Tie") || !skipTo("\r\n")) return;
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= 32) ++pos;
        if (pos >= text.size()) return;
        const char letter = text[pos];
        // pos moves past the letter and the next two characters, clamped to the text's end, before
        // the indices are read.
        pos = std::min(text.size(), pos + 3);
        TKCustomTie3D* tie = letter == 'p'   ? NewTieOfKind(ktkPoint)
                             : letter == 'l' ? NewTieOfKind(ktkLine)
                             : letter == 't' ? NewTieOfKind(ktkTriangle)
                                             : nullptr;
        // A letter other than p, l or t skips this tie without reading its indices.
        if (!tie) continue;
        try {
            for (int k = 0; k < tie->IndexCount(); ++k) tie->SetIndex(k, ReadTextInt(text, pos));
        } catch (...) {
            // A tie whose indices fail to read is freed before the exception leaves, so no unowned
            // tie remains.
            FreeObject(tie);
            throw;
        }
        // AddTie refuses only a tie owned elsewhere. In that case this new tie is freed here.
        if (construction->AddTie(tie) < 0) FreeObject(tie);
    }
}

/*
 * Keeps 3D bases in a parent/child tree, each basis holding an origin, a matrix and that matrix's
 * inverse. One global tree lock guards the parent and child links, and each basis's own section
 * guards its child array and transform state; where both are taken, the tree lock comes first.
 * ApplyTransform changes a basis and then carries the same rotation and shift down to every child,
 * with an open/close bracket that fires started and finished events only at its outermost level.
 * Saving writes the placement and child references; loading leaves empty child slots that
 * LinkObjects must fill in a later pass, once all objects are loaded.
 */
#include "plugin3d/model/render/k_basis3d.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/forms/exceptions.h"
#include "plugin3d/model/core/k_data_branch.h"
#include "plugin3d/model/core/k_objects_list.h"
#include "plugin3d/model/core/k_rtd_registry.h"

IMPLEMENT_TCLASS(TKBasis3D, TKCustomChangeObject)

namespace {

// Zero-initialised: usable before the unit starts (the platform makes the lock on first use).
CRITICAL_SECTION g_basisTreeLock;
std::atomic<TKObjectsList*> g_bases{nullptr};

// Runs at unit start: makes the global list that Init adds every new basis to, and registers the
// class branch.
void StartBasis3D()
{
    g_bases = TKObjectsList::NewNamed("Global List of KBasis3D");
    RegisterClassBranch(TKBasis3D::StaticClass());
}

// Undoes StartBasis3D. The exchange takes the list out of g_bases before it is freed, so a basis
// destroyed afterwards finds no list and skips removal.
void EndBasis3D()
{
    UnregisterClassBranch(TKBasis3D::StaticClass());
    FreeObject(g_bases.exchange(nullptr));
    // The platform makes the lock again should a basis outlive the unit.
    DeleteCriticalSection(&g_basisTreeLock);
}

}  // namespace

const TUnitInfo kKBasis3DUnit{"KBasis3D", StartBasis3D, EndBasis3D};

CRITICAL_SECTION& Basis3DTreeLock()
{
    return g_basisTreeLock;
}

// Null before the unit starts and after it ends; Init and the destructor then leave the list
// alone.
TKObjectsList* Basis3DGlobalList()
{
    return g_bases.load(std::memory_order_acquire);
}

void TKBasis3D::Init()
{
    TKCustomChangeObject::Init();
    m_parent = nullptr;
    m_children.clear();
    m_transformDepth = 0;
    m_origin = {};
    m_matrix = {};
    m_inverse = {};
    if (TKObjectsList* list = Basis3DGlobalList()) list->Add(this);
}

// Leaves the global list, then detaches from its parent and lets go of each child from the last
// one, all under the tree lock. RemoveAtLocked clears each child's parent pointer; the children
// themselves are not freed here.
TKBasis3D::~TKBasis3D()
{
    if (TKObjectsList* list = Basis3DGlobalList()) list->Remove(this);
    Done();
    // A transform of the parent may be walking its children: wait for it rather than give up.
    TKWaitingSectionGuard tree(g_basisTreeLock);
    if (m_parent) m_parent->RemoveAtLocked<TKEnter::Waiting>(m_parent->IndexOfChildLocked(this));
    while (!m_children.empty()) RemoveAtLocked<TKEnter::Waiting>(static_cast<int>(m_children.size()) - 1);
}

// Callers already hold the tree lock; How picks how the basis's own section is entered.
template <TKEnter How>
void TKBasis3D::AppendLocked(TKBasis3D* basis)
{
    TKBasicSectionGuard<How> own(LockSection());
    m_children.push_back(basis);
}

// An index out of range, including the -1 that IndexOfChildLocked gives for a basis it cannot
// find, returns null and changes nothing. Otherwise the child is rotated to the end so the others
// keep their order, then popped. For example, [A,B,C] with index 0 becomes [B,C,A] and then pops
// A.
template <TKEnter How>
TKBasis3D* TKBasis3D::RemoveAtLocked(int index)
{
    if (index < 0 || index >= static_cast<int>(m_children.size())) return nullptr;
    TKBasis3D* child = nullptr;
    {
        TKBasicSectionGuard<How> own(LockSection());
        RotateLocked(index, static_cast<int>(m_children.size()) - 1);
        child = m_children.back();
        m_children.pop_back();
    }
    if (child) child->m_parent = nullptr;
    return child;
}

// Moves the element at from to position to and shifts those in between by one. With from 1 and to
// 3, [A,B,C,D] becomes [A,C,D,B]; with from 3 and to 1, it becomes [A,D,B,C].
void TKBasis3D::RotateLocked(int from, int to)
{
    auto at = [this](int i) { return m_children.begin() + i; };
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else if (from > to)
        std::rotate(at(to), at(from), at(from + 1));
}

int TKBasis3D::IndexOfChildLocked(const TKBasis3D* basis) const
{
    // From the end: a basis just attached, or the last of many let go in reverse, is found
    // at once.
    for (int i = static_cast<int>(m_children.size()) - 1; i >= 0; --i)
        if (m_children[static_cast<std::size_t>(i)] == basis) return i;
    return -1;
}

// True only when basis is a strict ancestor; null gives false. The walk ends because SetParent,
// AddChildLocked and LinkObjects never make a cycle, and the tree lock the caller holds keeps the
// links still.
bool TKBasis3D::HasAncestorLocked(const TKBasis3D* basis) const
{
    if (!basis) return false;
    for (const TKBasis3D* p = m_parent; p; p = p->m_parent)
        if (p == basis) return true;
    return false;
}

// Refuses the current parent, itself, and any of its own descendants, which would close a cycle. A
// null parent only detaches this basis.
void TKBasis3D::SetParent(TKBasis3D* parent)
{
    TKSectionGuard tree(g_basisTreeLock);
    if (parent == m_parent || parent == this || (parent && parent->HasAncestorLocked(this))) return;
    if (m_parent) m_parent->RemoveAtLocked<TKEnter::GivingUp>(m_parent->IndexOfChildLocked(this));
    if (!parent) return;
    // What AddChild would check is known here: this basis is not parent's ancestor, and it
    // has no parent now. Under the tree lock already: entering it again would only cost.
    parent->AppendLocked<TKEnter::GivingUp>(this);
    m_parent = parent;
}

TKBasis3D* TKBasis3D::Parent() const
{
    TKSectionGuard tree(g_basisTreeLock);
    return m_parent;
}

int TKBasis3D::AddChild(TKBasis3D* basis)
{
    TKSectionGuard tree(g_basisTreeLock);
    return AddChildLocked(basis);
}

// Null appends an empty slot and returns its index. A basis that is already a child keeps its
// place and gets its current index back. Any other basis is taken from its old parent and
// appended, and the count before the append is its new index; -1 means it was refused.
int TKBasis3D::AddChildLocked(TKBasis3D* basis)
{
    const int count = static_cast<int>(m_children.size());
    if (!basis) {
        AppendLocked<TKEnter::GivingUp>(nullptr);
        return count;
    }
    if (basis == this || HasAncestorLocked(basis)) return -1;
    if (basis->m_parent == this) return IndexOfChildLocked(basis);
    if (TKBasis3D* old = basis->m_parent)
        old->RemoveAtLocked<TKEnter::GivingUp>(old->IndexOfChildLocked(basis));
    AppendLocked<TKEnter::GivingUp>(basis);
    basis->m_parent = this;
    return count;
}

TKBasis3D* TKBasis3D::RemoveChild(int index)
{
    TKSectionGuard tree(g_basisTreeLock);
    return RemoveAtLocked<TKEnter::GivingUp>(index);
}

TKBasis3D* TKBasis3D::GetChild(int index) const
{
    TKSectionGuard tree(g_basisTreeLock);
    return index >= 0 && index < static_cast<int>(m_children.size()) ? m_children[std::size_t(index)]
                                                                     : nullptr;
}

int TKBasis3D::IndexOfChild(const TKBasis3D* basis) const
{
    TKSectionGuard tree(g_basisTreeLock);
    return IndexOfChildLocked(basis);
}

int TKBasis3D::ChildCount() const
{
    TKSectionGuard tree(g_basisTreeLock);
    return static_cast<int>(m_children.size());
}

// Growing adds null slots, which LinkObjects may fill later; shrinking detaches children from the
// end. A negative n does nothing.
void TKBasis3D::SetChildCount(int n)
{
    if (n < 0) return;
    TKSectionGuard tree(g_basisTreeLock);
    while (static_cast<int>(m_children.size()) > n)
        RemoveAtLocked<TKEnter::GivingUp>(static_cast<int>(m_children.size()) - 1);
    while (static_cast<int>(m_children.size()) < n) AppendLocked<TKEnter::GivingUp>(nullptr);
}

// Same index or an index out of range does nothing.
void TKBasis3D::Exchange(int i, int j)
{
    TKSectionGuard tree(g_basisTreeLock);
    const int count = static_cast<int>(m_children.size());
    if (i == j || i < 0 || j < 0 || i >= count || j >= count) return;
    TKSectionGuard own(LockSection());
    std::swap(m_children[std::size_t(i)], m_children[std::size_t(j)]);
}

void TKBasis3D::Move(int from, int to)
{
    TKSectionGuard tree(g_basisTreeLock);
    const int count = static_cast<int>(m_children.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
    TKSectionGuard own(LockSection());
    RotateLocked(from, to);
}

bool TKBasis3D::IsDescendantOf(const TKBasis3D* basis) const
{
    TKSectionGuard tree(g_basisTreeLock);
    return HasAncestorLocked(basis);
}

void TKBasis3D::FillBranch(TKDataBranch* branch)
{
    if (!branch) return;
    TKSectionGuard tree(g_basisTreeLock);
    FillBranchLocked(branch);
}

// Recurses into each non-null child, giving each one a new unnamed branch. Null slots get no
// branch, so branch positions can differ from child indices. The branch count is set to zero
// before the children are added.
void TKBasis3D::FillBranchLocked(TKDataBranch* branch)
{
    branch->SetName(Name());
    branch->SetData(TKData::OfObject(this));
    branch->SetCount(0);
    for (TKBasis3D* child : m_children)
        if (child)
            child->FillBranchLocked(static_cast<TKDataBranch*>(branch->AddChild(TKDataBranch::NewNamed(""))));
}

void TKBasis3D::GetOriginSingle(TVector3S& out) const
{
    out = {float(m_origin.x), float(m_origin.y), float(m_origin.z)};
}

// out = matrix·v + origin. InverseTransform undoes this as inverse·(v − origin).
void TKBasis3D::DirectTransform(const TVector3D& v, TVector3D& out) const
{
    TVector3D r;
    MatrixMulVector(m_matrix, v, r);
    VectorAdd(r, m_origin, out);
}

void TKBasis3D::InverseTransform(const TVector3D& v, TVector3D& out) const
{
    TVector3D d;
    VectorSub(v, m_origin, d);
    MatrixMulVector(m_inverse, d, out);
}

// The single-precision variants widen to double, transform, then narrow the result back to float.
void TKBasis3D::DirectTransformSingle(const TVector3S& v, TVector3S& out) const
{
    TVector3D r;
    DirectTransform({v.x, v.y, v.z}, r);
    out = {float(r.x), float(r.y), float(r.z)};
}

void TKBasis3D::InverseTransformSingle(const TVector3S& v, TVector3S& out) const
{
    TVector3D r;
    InverseTransform({v.x, v.y, v.z}, r);
    out = {float(r.x), float(r.y), float(r.z)};
}

// Rotation only: no origin is added.
void TKBasis3D::DirectRotateSingle(const TVector3S& v, TVector3S& out) const
{
    TVector3D r;
    MatrixMulVector(m_matrix, {v.x, v.y, v.z}, r);
    out = {float(r.x), float(r.y), float(r.z)};
}

void TKBasis3D::TransformStarted()
{
    FireEvent(kevTransformStarted, 0);
}

void TKBasis3D::TransformFinished()
{
    FireEvent(kevTransformFinished, 0);
}

void TKBasis3D::OpenTransform()
{
    // Only the first, outermost open fires TransformStarted, and not while the basis is being
    // destroyed.
    if (++m_transformDepth == 1 && !IsDestroying()) TransformStarted();
}

void TKBasis3D::CloseTransform()
{
    // A close at depth zero is ignored, so the depth never goes negative.
    if (m_transformDepth > 0 && --m_transformDepth == 0 && !IsDestroying()) TransformFinished();
}

void TKBasis3D::BeginTransform()
{
    TKSectionGuard own(LockSection());
    OpenTransform();
}

void TKBasis3D::EndTransform()
{
    // The closing half waits: a bracket left open would keep the basis busy for good.
    TKWaitingSectionGuard own(LockSection());
    CloseTransform();
}

int TKBasis3D::TransformDepth() const
{
    TKSectionGuard own(LockSection());
    return m_transformDepth;
}

// The new matrix is r·old, the new origin is r·old origin + t, and the inverse is recomputed; all
// three are stored only once every step has succeeded. On a throw, the placement is set to
// value-initialised values, the bracket is closed and the exception rethrown. Children are then
// transformed recursively while this bracket stays open, so this basis's TransformFinished fires
// after theirs.
void TKBasis3D::ApplyTransform(const TMatrix3D& r, const TVector3D& t)
{
    TKSectionGuard own(LockSection());
    OpenTransform();
    try {
        TMatrix3D matrix, inverse;
        TVector3D origin;
        MatrixMul(r, m_matrix, matrix);
        MatrixMulVector(r, m_origin, origin);
        VectorAdd(origin, t, origin);
        MatrixInverse(matrix, inverse);
        m_matrix = matrix;
        m_origin = origin;
        m_inverse = inverse;
    } catch (...) {
        m_origin = {};
        m_matrix = {};
        m_inverse = {};
        CloseTransform();
        throw;
    }
    // By index: a handler of this thread may change the array (under this same lock).
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (TKBasis3D* child = m_children[i]) try {
                child->ApplyTransform(r, t);
            } catch (...) {
                // A sub-basis that fails is reset by its own transform; the others still follow.
            }
    }
    CloseTransform();
}

// Finds the r and t that move the current placement to (m, o): r = m·inverse gives r·matrix = m,
// and t = o − r·origin moves the origin to o. ApplyTransform then carries the same move to the
// children.
void TKBasis3D::SetPlacement(const TMatrix3D& m, const TVector3D& o)
{
    TKSectionGuard own(LockSection());
    TMatrix3D r;
    TVector3D moved, t;
    MatrixMul(m, m_inverse, r);
    MatrixMulVector(r, m_origin, moved);
    VectorSub(o, moved, t);
    ApplyTransform(r, t);
}

// t = origin − r·origin keeps the origin fixed, so the basis and its children turn about this
// basis's origin.
void TKBasis3D::RotateInPlace(const TMatrix3D& r)
{
    TKSectionGuard own(LockSection());
    TVector3D moved, t;
    MatrixMulVector(r, m_origin, moved);
    VectorSub(m_origin, moved, t);
    ApplyTransform(r, t);
}

// The source's placement is copied first. A source that is not a basis gives value-initialised
// placement.
void TKBasis3D::Assign(TPersistent* source)
{
    if (auto* basis = ObjectAs<TKBasis3D>(source)) {
        const TMatrix3D m = basis->m_matrix;
        const TVector3D o = basis->m_origin;
        SetPlacement(m, o);
    } else {
        SetPlacement(TMatrix3D{}, TVector3D{});
    }
}

// Refuses while a transform bracket is open. Writes the base data, 3 origin doubles, 9 matrix
// values, 9 inverse values, the child count as int32, and one object reference per slot, null
// slots included; LoadFromStream reads them in the same order.
int TKBasis3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    TKSectionGuard tree(g_basisTreeLock);
    TKSectionGuard own(LockSection());
    if (m_transformDepth > 0) throw EInvalidOperation(ObjectErrorText(this, ktext::kCantSave, ktext::kBusy));
    int bytes = TKCustomChangeObject::SaveToStream(stream);
    const double origin[3] = {m_origin.x, m_origin.y, m_origin.z};
    bytes += WriteValues(stream, origin, 3);
    bytes += WriteValues(stream, m_matrix.m, 9);
    bytes += WriteValues(stream, m_inverse.m, 9);
    bytes += WriteValue(stream, static_cast<std::int32_t>(m_children.size()));
    for (TKBasis3D* child : m_children) bytes += WriteValue(stream, stream->ObjectReference(child));
    return bytes;
}

// Detaches from its parent and children first. The placement is read into locals and stored under
// the own section. Children come back as null slots of the stored count, and their references wait
// in m_storedChildren for LinkObjects.
int TKBasis3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    SetParent(nullptr);
    SetChildCount(0);
    int bytes = TKCustomChangeObject::LoadFromStream(stream);
    double origin[3];
    TMatrix3D matrix, inverse;
    bytes += ReadValues(stream, origin, 3);
    bytes += ReadValues(stream, matrix.m, 9);
    bytes += ReadValues(stream, inverse.m, 9);
    const std::int32_t count = ReadCount(stream, this, 4);
    // ReadCount's int32 is not in a returned byte count, so its 4 bytes are added here.
    bytes += 4;
    std::vector<std::int32_t> stored(static_cast<std::size_t>(count));
    bytes += ReadValues(stream, stored.data(), count);
    {
        TKSectionGuard own(LockSection());
        m_origin = {origin[0], origin[1], origin[2]};
        m_matrix = matrix;
        m_inverse = inverse;
    }
    TKSectionGuard tree(g_basisTreeLock);
    SetChildCount(count);
    m_storedChildren = std::move(stored);
    return bytes;
}

// Second pass, after every object is loaded. It fills only empty slots from the stored references;
// a slot whose reference is refused stays null. The stored list is emptied, so a second call fills
// nothing. Returns the slot count.
int TKBasis3D::LinkObjects(TKObjectsStream* stream)
{
    if (!stream) return -1;
    TKSectionGuard tree(g_basisTreeLock);
    const std::vector<std::int32_t> stored = std::move(m_storedChildren);
    m_storedChildren.clear();
    for (std::size_t i = 0; i < stored.size() && i < m_children.size(); ++i) {
        if (m_children[i]) continue;
        TKBasis3D* child = ObjectAs<TKBasis3D>(stream->Link(stored[i], TKBasis3D::StaticClass()));
        // A damaged file must not make a cycle, take a basis from another parent or list one
        // twice: each would make the tree's walks run forever or free a basis twice.
        if (!child || child == this || child->m_parent || HasAncestorLocked(child)) continue;
        TKSectionGuard own(LockSection());
        m_children[i] = child;
        child->m_parent = this;
    }
    return static_cast<int>(m_children.size());
}

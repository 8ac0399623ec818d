/*
 * Defines a perspective camera. A point's x and y are multiplied by the screen distance divided by
 * its depth, and its depth is multiplied by a separate scale. Both parameters go through one
 * setter that stores them inside an update and notifies with this object's address. ChangeFinished
 * also notifies with that address when the camera is hidden, and with 0 when it is visible.
 * Streams write the base record first, then the distance, then the scale, and a load reads them
 * back in that same order.
 */
#include "plugin3d/model/scene/k_eye_system3d.h"

#include "plugin3d/model/scene/k_value_setters.h"

IMPLEMENT_TCLASS(TKEyeSystem3D, TKCustomProjectionSystem3D)

void TKEyeSystem3D::Init()
{
    TKCustomProjectionSystem3D::Init();
    m_screenDistance = kDefaultScreenDistance;
    m_depthScale = kDefaultDepthScale;
    TMatrix3D mirror;
    // m[8] is the bottom-right entry of the row-major matrix (AxisOf reads a column as entries 0,
    // 3, 6), so this rotation puts -1 on the basis's third axis.
    mirror.m[8] = -1;
    // A camera a load makes takes its placement from its record.
    if (TKBasis3D* basis = Basis()) basis->RotateInPlace(mirror);
}

void TKEyeSystem3D::Assign(TPersistent* source)
{
    auto* other = ObjectAs<TKEyeSystem3D>(source);
    if (!other || other == this) return;
    // Both values are read before this object is locked, so the source's getters run without this
    // lock held.
    const double distance = other->ScreenDistance(), scale = other->DepthScale();
    TKObjectLock lock(*this);
    WithinUpdate([&] {
        m_screenDistance = distance;
        m_depthScale = scale;
        if (Enabled() && !IsDestroying()) ObjectChanged(reinterpret_cast<std::intptr_t>(this));
    });
}

void TKEyeSystem3D::SetDouble(double& field, double value)
{
    // Only the viewer bound to this camera has to redraw.
    StoreInUpdate<1>(*this, {&field}, {value}, [this] {
        if (Enabled()) ObjectChanged(reinterpret_cast<std::intptr_t>(this));
    });
}

void TKEyeSystem3D::SetScreenDistance(double distance)
{
    SetDouble(m_screenDistance, distance);
}

void TKEyeSystem3D::SetDepthScale(double scale)
{
    SetDouble(m_depthScale, scale);
}

double TKEyeSystem3D::ScreenDistance() const
{
    return m_screenDistance;
}

double TKEyeSystem3D::DepthScale() const
{
    return m_depthScale;
}

void TKEyeSystem3D::ChangeFinished()
{
    if (Enabled()) ObjectChanged(Visible() ? 0 : reinterpret_cast<std::intptr_t>(this));
    TKCustomProjectionSystem3D::ChangeFinished();
}

void TKEyeSystem3D::GetMinCorner(TVector3D& out)
{
    const double d = m_screenDistance;
    // The bounds form a cube centred on the origin whose half-side is the screen distance. A
    // distance of 5 gives (-5,-5,-5) to (5,5,5).
    out = {-d, -d, -d};
}

void TKEyeSystem3D::GetMaxCorner(TVector3D& out)
{
    const double d = m_screenDistance;
    out = {d, d, d};
}

void TKEyeSystem3D::ProjectSingle(const TVector3S& in, TVector3S& out)
{
    // A point at depth 0 has nothing to divide by, so it projects to the zero vector.
    if (in.z == 0) {
        out = {};
        return;
    }
    // Example: distance 2 and input (4, 6, 8) give k = 0.25 and output (1, 1.5, 8 × depth scale).
    const double k = m_screenDistance / in.z;
    const double z = double(in.z) * m_depthScale;
    out = {float(in.x * k), float(in.y * k), float(z)};
}

void TKEyeSystem3D::Project(const TVector3D& in, TVector3D& out)
{
    if (in.z == 0) {
        out = {};
        return;
    }
    const double k = m_screenDistance / in.z;
    out = {in.x * k, in.y * k, in.z * m_depthScale};
}

int TKEyeSystem3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomProjectionSystem3D::SaveToStream(stream);
    return bytes + WriteValue(stream, m_screenDistance) + WriteValue(stream, m_depthScale);
}

int TKEyeSystem3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomProjectionSystem3D::LoadFromStream(stream);
    return bytes + ReadValue(stream, m_screenDistance) + ReadValue(stream, m_depthScale);
}

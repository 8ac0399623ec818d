/*
 * Implements three lights that feed a reflection law during an illumination pass: ambient,
 * directional ("flat") and positioned ("point", with attenuation and a spot cone). The flat and
 * point lights cache their direction, and the point light its position, from the basis. Init,
 * ChangeFinished and a load refresh that cache, so a pass reads the current placement. Each light
 * has a float and a double entry point. The point light shares one template between them, picking
 * precision-matched helpers by overload. Shadows come from occluders that scale down a factor
 * along a ray from the light to the lit point. That factor multiplies the colour before
 * AddChannels hands it to the law.
 */
#include "plugin3d/model/scene/k_lights3d.h"

#include <cmath>
#include <type_traits>

#include "plugin3d/model/scene/k_custom3d_lists.h"
#include "plugin3d/model/scene/k_diffuse_reflection.h"
#include "plugin3d/model/scene/k_value_setters.h"

IMPLEMENT_TCLASS(TKAmbientLight3D, TKCustomLightSystem3D)
IMPLEMENT_TCLASS(TKFlatSpringLight3D, TKCustomLightSystem3D)
IMPLEMENT_TCLASS(TKPointSpringLight3D, TKCustomLightSystem3D)

namespace {

// How far up the light a flat light's shadow ray starts.
constexpr double kFlatShadowDistance = 1000000.0;

// The normalised x axis (first column) of a basis.
TVector3D AxisOf(const TKBasis3D& basis)
{
    const TMatrix3D& m = basis.Matrix();
    TVector3D axis;
    VectorNormalize({m.m[0], m.m[3], m.m[6]}, axis);
    return axis;
}

// The precision pairs of a point light's pass: vectors, their scalar, and the law's and the
// occluders' forms of that precision.
TVector3S ToVector(const TVector3D& v, const TVector3S*)
{
    return {float(v.x), float(v.y), float(v.z)};
}
TVector3D ToVector(const TVector3D& v, const TVector3D*)
{
    return v;
}

template <class Vector>
auto Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Normalize(const TVector3S& v, TVector3S& out)
{
    return VectorNormalizeSingle(v, out);
}
double Normalize(const TVector3D& v, TVector3D& out)
{
    return VectorNormalize(v, out);
}

// The plug-in's own law takes a light's three channels in one call (one cosine, one term);
// any other law gets AddRed, AddGreen and AddBlue.
template <class Vector, class Real>
void AddChannels(TKCustomReflectionLaw& law, const Vector& direction, const Real (&rgb)[3])
{
    // The class is fetched once. The comparison is for the exact class, so a subclass of the
    // simple law takes the per-channel path.
    static const TClass simpleLaw = TKSimpleDiffuseReflection::StaticClass();
    if (law.ClassType() == simpleLaw) {
        auto& simple = static_cast<TKSimpleDiffuseReflection&>(law);
        if constexpr (std::is_same_v<Real, float>)
            simple.AddLightSingle(direction, rgb);
        else
            simple.AddLight(direction, rgb);
        return;
    }
    if constexpr (std::is_same_v<Real, float>) {
        law.AddRedSingle(direction, rgb[0]);
        law.AddGreenSingle(direction, rgb[1]);
        law.AddBlueSingle(direction, rgb[2]);
    } else {
        law.AddRed(direction, rgb[0]);
        law.AddGreen(direction, rgb[1]);
        law.AddBlue(direction, rgb[2]);
    }
}

// The light left by the occluders on the ray from to to (1 without any).
float LightLeft(TKCustomConstruction3DList* occluders, const TVector3S& from, const TVector3S& to)
{
    // Starting at 1 means an occluder list that writes nothing through the record leaves the full
    // light.
    float factor = 1.0f;
    TOcclusion3S record{&from, &to, &factor};
    occluders->OccludeSingle(&record);
    return factor;
}
double LightLeft(TKCustomConstruction3DList* occluders, const TVector3D& from, const TVector3D& to)
{
    double factor = 1.0;
    TOcclusion3D record{&from, &to, &factor};
    occluders->Occlude(&record);
    return factor;
}

}  // namespace

// TKAmbientLight3D

void TKAmbientLight3D::Init()
{
    TKCustomLightSystem3D::Init();
    m_color = {};
}

int TKAmbientLight3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomLightSystem3D::SaveToStream(stream);
    const double rgb[3] = {m_color.x, m_color.y, m_color.z};
    return bytes + WriteValues(stream, rgb, 3);
}

int TKAmbientLight3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomLightSystem3D::LoadFromStream(stream);
    double rgb[3];
    const int own = ReadValues(stream, rgb, 3);
    m_color = {rgb[0], rgb[1], rgb[2]};
    return bytes + own;
}

void TKAmbientLight3D::IlluminateSingle(TIllumination3S* record)
{
    // Ambient light ignores the point and the occluders and goes straight to the law, whatever the
    // record's other fields hold.
    if (Enabled() && record && record->Reflection) record->Reflection->AddAmbient(m_color);
}

void TKAmbientLight3D::Illuminate(TIllumination3D* record)
{
    if (Enabled() && record && record->Reflection) record->Reflection->AddAmbient(m_color);
}

void TKAmbientLight3D::SetColor(const TVector3D& colour)
{
    StoreInUpdate<3>(*this, {&m_color.x, &m_color.y, &m_color.z}, {colour.x, colour.y, colour.z}, [this] {
        // Lights notify with 0 rather than their own address, unlike the camera.
        if (Enabled()) ObjectChanged(0);
    });
}

TVector3D TKAmbientLight3D::Color() const
{
    TKSectionGuard guard(LockSection());
    return m_color;
}

// TKFlatSpringLight3D

void TKFlatSpringLight3D::Init()
{
    TKCustomLightSystem3D::Init();
    // New flat lights are white, and their direction is taken from the basis at once.
    m_color = {1, 1, 1};
    UpdateDirection();
}

void TKFlatSpringLight3D::UpdateDirection()
{
    // Without a basis the cached direction keeps its previous value.
    if (TKBasis3D* basis = Basis()) m_direction = AxisOf(*basis);
}

void TKFlatSpringLight3D::ChangeFinished()
{
    // The direction is refreshed before the notification, so a pass triggered by it already sees
    // the moved axis.
    UpdateDirection();
    if (Enabled()) ObjectChanged(0);
    TKCustomLightSystem3D::ChangeFinished();
}

int TKFlatSpringLight3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomLightSystem3D::SaveToStream(stream);
    const double rgb[3] = {m_color.x, m_color.y, m_color.z};
    return bytes + WriteValues(stream, rgb, 3);
}

int TKFlatSpringLight3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomLightSystem3D::LoadFromStream(stream);
    double rgb[3];
    const int own = ReadValues(stream, rgb, 3);
    m_color = {rgb[0], rgb[1], rgb[2]};
    // Recomputed after the base record is read, so the cached direction matches the basis as
    // loaded.
    UpdateDirection();
    return bytes + own;
}

void TKFlatSpringLight3D::IlluminateSingle(TIllumination3S* record)
{
    if (!Enabled() || !record || !record->Reflection) return;
    double factor = 1.0;
    if (record->Occluders && Shadows() && record->Point) {
        const TVector3S& point = *record->Point;
        // The shadow ray starts kFlatShadowDistance units back along the light's axis. With axis
        // (0,0,1) and point (1,2,3) it runs from (1,2,-999997) to the point. It is computed in
        // double and narrowed to float.
        const TVector3S from{float(point.x - m_direction.x * kFlatShadowDistance),
                             float(point.y - m_direction.y * kFlatShadowDistance),
                             float(point.z - m_direction.z * kFlatShadowDistance)};
        factor = LightLeft(record->Occluders, from, point);
    }
    // The occlusion factor scales all three channels alike. With no occluders, shadows off, or no
    // point, it stays 1.
    const double rgb[3] = {m_color.x * factor, m_color.y * factor, m_color.z * factor};
    AddChannels(*record->Reflection, m_direction, rgb);
}

void TKFlatSpringLight3D::Illuminate(TIllumination3D* record)
{
    if (!Enabled() || !record || !record->Reflection) return;
    double factor = 1.0;
    if (record->Occluders && Shadows() && record->Point) {
        TVector3D from;
        // Same start point as the float path: the point minus the axis times the shadow distance.
        VectorScale(m_direction, -kFlatShadowDistance, from);
        VectorAdd(*record->Point, from, from);
        factor = LightLeft(record->Occluders, from, *record->Point);
    }
    const double rgb[3] = {m_color.x * factor, m_color.y * factor, m_color.z * factor};
    AddChannels(*record->Reflection, m_direction, rgb);
}

void TKFlatSpringLight3D::SetColor(double red, double green, double blue)
{
    StoreInUpdate<3>(*this, {&m_color.x, &m_color.y, &m_color.z}, {red, green, blue}, [this] {
        if (Enabled()) ObjectChanged(0);
    });
}

TVector3D TKFlatSpringLight3D::Color() const
{
    TKSectionGuard guard(LockSection());
    return m_color;
}

// TKPointSpringLight3D

void TKPointSpringLight3D::Init()
{
    TKCustomLightSystem3D::Init();
    // The defaults make a white light that does not weaken with distance: constant attenuation 1,
    // linear and quadratic 0. A cutoff of -1 with exponent 0 lets every direction through at full
    // strength.
    m_color[0] = m_color[1] = m_color[2] = 1;
    m_attenuation[0] = 1;
    m_attenuation[1] = m_attenuation[2] = 0;
    m_spotExponent = 0;
    m_spotCutOff = -1;
    UpdatePlacement();
}

void TKPointSpringLight3D::UpdatePlacement()
{
    TKBasis3D* basis = Basis();
    // Without a basis, the cached position and direction keep their previous values.
    if (!basis) return;
    basis->GetOrigin(m_position);
    m_direction = AxisOf(*basis);
}

void TKPointSpringLight3D::ChangeFinished()
{
    UpdatePlacement();
    if (Enabled()) ObjectChanged(0);
    TKCustomLightSystem3D::ChangeFinished();
}

int TKPointSpringLight3D::SaveToStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomLightSystem3D::SaveToStream(stream);
    // Record order: three colour channels, three attenuation coefficients, then exponent and
    // cutoff. LoadFromStream unpacks by these same positions.
    const double values[8] = {m_color[0],       m_color[1],       m_color[2],     m_attenuation[0],
                              m_attenuation[1], m_attenuation[2], m_spotExponent, m_spotCutOff};
    return bytes + WriteValues(stream, values, 8);
}

int TKPointSpringLight3D::LoadFromStream(TKObjectsStream* stream)
{
    if (!stream) return -1;
    const int bytes = TKCustomLightSystem3D::LoadFromStream(stream);
    double values[8];
    const int own = ReadValues(stream, values, 8);
    // Values 0–2 are the colour and 3–5 the attenuation, one of each per pass.
    for (int i = 0; i < 3; ++i) {
        m_color[i] = values[i];
        m_attenuation[i] = values[3 + i];
    }
    m_spotExponent = values[6];
    m_spotCutOff = values[7];
    // The placement is recomputed from the loaded basis rather than stored.
    UpdatePlacement();
    return bytes + own;
}

double TKPointSpringLight3D::SpotFactor(double cosine)
{
    // The test is written negated, so a NaN cosine also gives no light. A cosine exactly at the
    // cutoff still passes.
    if (!(cosine >= m_spotCutOff)) return 0;
    if (!(m_spotExponent > 0)) return 1;
    // Falloff is a Gaussian in (1 − cosine). With exponent 2 and cosine 0.5, e = 1 and the factor
    // is exp(-1) ≈ 0.368. On the axis (cosine 1) it is always 1.
    const double e = m_spotExponent * (1 - cosine);
    return std::exp(-e * e);
}

template <class Vector, class Record>
void TKPointSpringLight3D::IlluminateIn(Record* record)
{
    using Real = decltype(Vector{}.x);
    if (!Enabled() || !record || !record->Reflection || !record->Point) return;
    // The null pointer only selects the ToVector overload for the pass's precision. Its value is
    // never read.
    const Vector position = ToVector(m_position, static_cast<const Vector*>(nullptr));
    const Vector direction = ToVector(m_direction, static_cast<const Vector*>(nullptr));
    const Vector& point = *record->Point;
    Vector l{point.x - position.x, point.y - position.y, point.z - position.z};
    // Normalize returns the length, so d is the light-to-point distance and l becomes the unit
    // direction from the light to the point.
    const Real d = Normalize(l, l);
    // When the point sits on the light (d is 0), there is no direction to compare, so the spot
    // test uses cosine 1, as if on the axis.
    Real s = Real(SpotFactor(d > 0 ? double(Dot(l, direction)) : 1.0));
    // Example: coefficients (1, 0.5, 0.25) at d = 2 give a = 1 + 1 + 1 = 3, so the spot-weighted
    // light is divided by 3.
    const Real a = Real(m_attenuation[0]) + Real(m_attenuation[1]) * d + Real(m_attenuation[2]) * d * d;
    // No light where the attenuation does not weaken it: a sum of 0 or less would give an
    // infinite or negative light.
    if (!(a > 0)) return;
    s /= a;
    // The shadow ray runs from the light's position to the lit point.
    if (record->Occluders && Shadows()) s *= Real(LightLeft(record->Occluders, position, point));
    const Real rgb[3] = {s * Real(m_color[0]), s * Real(m_color[1]), s * Real(m_color[2])};
    // The law receives l, the light-to-point direction, not the spot axis.
    AddChannels(*record->Reflection, l, rgb);
}

void TKPointSpringLight3D::IlluminateSingle(TIllumination3S* record)
{
    IlluminateIn<TVector3S>(record);
}

void TKPointSpringLight3D::Illuminate(TIllumination3D* record)
{
    IlluminateIn<TVector3D>(record);
}

void TKPointSpringLight3D::SetColor(double red, double green, double blue)
{
    StoreInUpdate<3>(*this, {&m_color[0], &m_color[1], &m_color[2]}, {red, green, blue}, [this] {
        if (Enabled()) ObjectChanged(0);
    });
}

void TKPointSpringLight3D::SetAttenuation(double c0, double c1, double c2)
{
    StoreInUpdate<3>(*this, {&m_attenuation[0], &m_attenuation[1], &m_attenuation[2]}, {c0, c1, c2}, [this] {
        if (Enabled()) ObjectChanged(0);
    });
}

void TKPointSpringLight3D::SetSpot(double exponent, double cutOff)
{
    StoreInUpdate<2>(*this, {&m_spotExponent, &m_spotCutOff}, {exponent, cutOff}, [this] {
        if (Enabled()) ObjectChanged(0);
    });
}

TVector3D TKPointSpringLight3D::Color() const
{
    // Getters hold the lock section, so all channels come from the same state, never half of one
    // set and half of the next.
    TKSectionGuard guard(LockSection());
    return {m_color[0], m_color[1], m_color[2]};
}

TVector3D TKPointSpringLight3D::Attenuation() const
{
    TKSectionGuard guard(LockSection());
    return {m_attenuation[0], m_attenuation[1], m_attenuation[2]};
}

double TKPointSpringLight3D::SpotExponent() const
{
    TKSectionGuard guard(LockSection());
    return m_spotExponent;
}

double TKPointSpringLight3D::SpotCutOff() const
{
    TKSectionGuard guard(LockSection());
    return m_spotCutOff;
}

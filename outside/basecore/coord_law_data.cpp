/*
 * Reads, checks and writes the 40-byte coordinate law tag of a layer file and keeps the current
 * law in CCoordLawData. Every change to an object's law goes through Set, which refuses values
 * that are not finite and zero scales, so a refused call leaves the law as it was. The only
 * exception is LoadData, which resets first and so falls back to pixel coordinates. Saving to a
 * path writes the tag through SetTag, while saving into an open layer queues tag edits that join
 * that layer's own write. SaveSubsetTransform shifts a source's law by a cut origin and writes it,
 * together with a moved geographic transform, as one set of edits.
 */
#include "outside/basecore/coord_law_data.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "outside/basecore/byte_order_f64.h"
#include "outside/basecore/geo_tags.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/rdp_layer.h"
#include "outside/basecore/tags.h"

namespace {

using layerfile::ReadI32;
using layerfile::WriteI32;

// The format word at +4. LoadPayload refuses a payload that carries any other value.
constexpr std::int32_t kFormat = 1;

// A zero scale is refused because GetFileCoord divides by kx and ky.
bool Sound(double kx, double bx, double ky, double by)
{
    return std::isfinite(kx) && std::isfinite(bx) && std::isfinite(ky) && std::isfinite(by) && kx != 0.0 &&
           ky != 0.0;
}

// The size word goes first and the format word second, so a reader can check both before it trusts
// the doubles.
std::vector<BYTE> LawRecord(double kx, double bx, double ky, double by)
{
    std::vector<BYTE> payload(kCoordLawBytes);
    WriteI32(payload.data(), kCoordLawBytes);
    WriteI32(payload.data() + 4, kFormat);
    WriteF64(payload.data() + 8, kx);
    WriteF64(payload.data() + 16, bx);
    WriteF64(payload.data() + 24, ky);
    WriteF64(payload.data() + 32, by);
    return payload;
}

// Writes the file only and leaves every object's state alone. Callers call Set only after this
// succeeds.
BOOL StoreLaw(const char* path, double kx, double bx, double ky, double by)
{
    const std::vector<BYTE> payload = LawRecord(kx, bx, ky, by);
    return SetTag(path, TAG_COORD_LAW, kCoordLawBytes, payload.data());
}

}  // namespace

bool CCoordLawData::Set(double kx, double bx, double ky, double by)
{
    if (!Sound(kx, bx, ky, by)) return false;
    m_kx = kx;
    m_bx = bx;
    m_ky = ky;
    m_by = by;
    m_set = TRUE;
    return true;
}

// Assigning a default object returns every member to its initializer, so m_set becomes FALSE.
void CCoordLawData::Reset()
{
    *this = CCoordLawData();
}

BOOL CCoordLawData::LoadPayload(const BYTE* payload, std::int64_t size)
{
    // Null and any size other than 40 are refused before reading, which keeps the read at +32..+39
    // inside the payload.
    if (!payload || size != kCoordLawBytes) return FALSE;
    if (ReadI32(payload) != kCoordLawBytes || ReadI32(payload + 4) != kFormat) return FALSE;
    return Set(ReadF64(payload + 8), ReadF64(payload + 16), ReadF64(payload + 24), ReadF64(payload + 32));
}

BOOL CCoordLawData::LoadData(const char* path)
{
    // The reset comes first so that any failure below leaves pixel coordinates, not the previous
    // law.
    Reset();
    std::vector<BYTE> payload;
    // A longer tag is refused unread: it is no law.
    if (!path || !ReadTag(path, TAG_COORD_LAW, kCoordLawBytes, &payload)) return FALSE;
    return LoadPayload(payload.data(), std::int64_t(payload.size()));
}

BOOL CCoordLawData::LoadData(const CRDPLayer& layer)
{
    Reset();
    // A closed layer gives FALSE with the law already reset to pixel coordinates.
    if (!layer.IsOpen()) return FALSE;
    return LoadPayload(static_cast<const BYTE*>(layer.GetTag(TAG_COORD_LAW)),
                       layer.GetSizeTag(TAG_COORD_LAW));
}

BOOL CCoordLawData::SaveData(const char* path, double xFrom, double xTo, double yFrom, double yTo)
{
    const auto header = LayerHeaderOf(path);
    if (!header) return FALSE;
    // For example, width 1000 with xFrom 0 and xTo 500 gives kx 0.5 and bx 0, so column 1000 lands
    // on 500. A zero width or an empty range gives a scale that Sound refuses.
    return SaveDataKt(path, (xTo - xFrom) / header->width, xFrom, (yTo - yFrom) / header->height, yFrom);
}

BOOL CCoordLawData::SaveDataKt(const char* path, double kx, double bx, double ky, double by)
{
    // The law is set only after the file has taken the tag, so a failed write leaves the object
    // unchanged.
    if (!path || !Sound(kx, bx, ky, by) || !StoreLaw(path, kx, bx, ky, by)) return FALSE;
    return Set(kx, bx, ky, by);
}

BOOL CCoordLawData::SaveDataKt(CRDPLayer& layer, double kx, double bx, double ky, double by)
{
    if (!Sound(kx, bx, ky, by)) return FALSE;
    TagEdits law;
    law.set[TAG_COORD_LAW] = LawRecord(kx, bx, ky, by);
    if (!layer.AppendTagEdits(law)) return FALSE;
    return Set(kx, bx, ky, by);
}

BOOL CCoordLawData::SaveLaw(const char* path) const
{
    return path && StoreLaw(path, m_kx, m_bx, m_ky, m_by);
}

int CCoordLawData::SetDataManual(int width, int height, double xFrom, double xTo, double yFrom, double yTo)
{
    if (width < 1 || height < 1) return 0;
    // For example, width 5 with xFrom 10 and xTo 20 gives kx 2.5, so pixel 4 lands on 20. A width
    // of 1 divides by 1, so kx is xTo - xFrom.
    const double kx = (xTo - xFrom) / (width > 1 ? width - 1 : 1);
    const double ky = (yTo - yFrom) / (height > 1 ? height - 1 : 1);
    return Set(kx, xFrom, ky, yFrom) ? 1 : 0;
}

BOOL CCoordLawData::GetPixelSize(double& x, double& y) const
{
    x = std::fabs(m_kx);
    y = std::fabs(m_ky);
    // The magnitudes are written even without a law (1, 1). The result tells whether they came
    // from a law.
    return m_set;
}

namespace {

/// Both records of a part cut at `origin`, from the source's law (pixel coordinates when it has
/// none) and the geographic reference the part took from it.
BOOL SubsetTransformEdits(POINT origin, const CCoordLawData& law, const SGeoTags& geo, TagEdits* edits)
{
    // For example, kx 0.5, bx 100 and origin.x 40 give a new bx of 120, so the part's column 0
    // keeps the coordinate of the source's column 40.
    const double bx = law.Bx() + law.Kx() * origin.x, by = law.By() + law.Ky() * origin.y;
    if (!Sound(law.Kx(), bx, law.Ky(), by)) return FALSE;
    edits->set[TAG_COORD_LAW] = LawRecord(law.Kx(), bx, law.Ky(), by);
    std::vector<BYTE> moved;
    // Without a movable geographic transform, only the law record is written and the result is
    // still TRUE.
    if (MovedGeoTransformRecord(geo, origin, &moved)) edits->set[TAG_GEO_TRANSFORM] = std::move(moved);
    return TRUE;
}

}  // namespace

BOOL SaveSubsetTransform(POINT origin, const char* sourcePath, const char* targetPath)
{
    if (!sourcePath || !targetPath) return FALSE;
    CCoordLawData law;
    // The result is ignored. Without a sound law the source keeps pixel coordinates, so the part
    // gets kx 1 and bx origin.x.
    law.LoadData(sourcePath);
    SGeoTags geo;
    ReadGeoTags(targetPath, &geo);
    // One rewrite of the target for both records.
    TagEdits edits;
    // The short-circuit writes nothing when the shifted law is not sound.
    return SubsetTransformEdits(origin, law, geo, &edits) && ApplyTagEdits(targetPath, 0, edits);
}

BOOL SaveSubsetTransform(POINT origin, const CRDPLayer& source, CRDPLayer& target)
{
    CCoordLawData law;
    law.LoadData(source);
    SGeoTags geo;
    // Here the geographic reference comes from the source layer, which the target has copied its
    // tags from.
    ReadGeoTags(source, &geo);
    TagEdits edits;
    return SubsetTransformEdits(origin, law, geo, &edits) && target.AppendTagEdits(edits);
}

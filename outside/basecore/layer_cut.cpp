#include "outside/basecore/layer_cut.h"

#include <algorithm>

#include "outside/basecore/data_type.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/memory_map.h"
#include "outside/basecore/rdp_layer.h"

bool CutSamples::Damaged(const CRDPLayer* layer)
{
    return layer && layer->IsOpen() && layer->IsDamaged() && isValidType(layer->Type());
}

CutSamples::CutSamples(const CRDPLayer* layer) : m_layer(layer)
{
    if (!Damaged(layer)) return;
    m_damaged = true;
    m_elementBytes = typeInfo(DataType(layer->Type())).elementBytes;
    m_rowBytes = std::int64_t(layer->Width()) * m_elementBytes;
    // The stamp is taken before the file is read: a change while it is read shows at the next look.
    m_stamp = platform::StampOfFile(layer->GetFileName());
    m_zerosFrom = layer->SampleBytesBeforeZeros();
    // The file as it is now: its head still says where the samples start.
    CMemoryMap file;
    if (!file.Open(layer->GetFileName(), CMemoryMap::kReadOnly)) return;
    layerfile::FileIndex index({file.AdresData(), std::int64_t(file.Size())});
    const std::int64_t data = index.FindPayload(layer->GetLayerIndex(), TAG_DATA, 4);
    if (data >= 0) m_fileHeld = std::int64_t(file.Size()) - (data + 4);
    TakeZeros();
}

void CutSamples::TakeZeros()
{
    // Pages lost to a cut read zeros for as long as the layer is open, whatever the file holds
    // again (another program copied it back whole).
    m_held = m_zerosFrom >= 0 ? std::min(m_fileHeld, m_zerosFrom) : m_fileHeld;
}

bool CutSamples::Refresh(const CRDPLayer* layer)
{
    if (!Current(layer)) {
        *this = CutSamples(layer);
        return true;
    }
    // Pages are lost (and zeroed) as they are read past the end: that needs no look at the file.
    if (!m_damaged) return false;
    const std::int64_t zeros = layer->SampleBytesBeforeZeros();
    if (zeros == m_zerosFrom) return false;
    m_zerosFrom = zeros;
    TakeZeros();
    return true;
}

bool CutSamples::Lost(int x, int y) const
{
    return m_damaged && std::int64_t(y) * m_rowBytes + (std::int64_t(x) + 1) * m_elementBytes > m_held;
}

bool CutSamples::Current(const CRDPLayer* layer) const
{
    if (layer != m_layer) return false;
    const bool damaged = Damaged(layer);
    if (damaged != m_damaged) return false;
    // A file whose stamp cannot be read is looked at again each time.
    return !damaged || (m_stamp.known && platform::StampOfFile(layer->GetFileName()) == m_stamp);
}

#include "outside/basecore/layer_cut.h"

#include "outside/basecore/data_type.h"
#include "outside/basecore/layer_file_format.h"
#include "outside/basecore/memory_map.h"
#include "outside/basecore/rdp_layer.h"

CutSamples::CutSamples(const CRDPLayer* layer)
{
    if (!layer || !layer->IsOpen() || !layer->IsDamaged() || !isValidType(layer->Type())) return;
    m_damaged = true;
    m_elementBytes = typeInfo(DataType(layer->Type())).elementBytes;
    m_rowBytes = std::int64_t(layer->Width()) * m_elementBytes;
    // The file as it is now: its head still says where the samples start.
    CMemoryMap file;
    if (!file.Open(layer->GetFileName(), CMemoryMap::kReadOnly)) return;
    layerfile::FileIndex index({file.AdresData(), std::int64_t(file.Size())});
    const std::int64_t data = index.FindPayload(layer->GetLayerIndex(), TAG_DATA, 4);
    if (data >= 0) m_held = std::int64_t(file.Size()) - (data + 4);
}

bool CutSamples::Lost(int x, int y) const
{
    return m_damaged && std::int64_t(y) * m_rowBytes + (std::int64_t(x) + 1) * m_elementBytes > m_held;
}

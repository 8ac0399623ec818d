#pragma once

// Which samples of a layer its file no longer holds, once another program cut the file short
// while it was open: what was read of them are zeros, not the file's values.

#include <cstdint>

class CRDPLayer;

/// Where the file of a layer ends now, taken once (for a paint, a read-out) rather than for
/// every sample. A layer that is not damaged (CRDPLayer::IsDamaged) loses no sample; one
/// whose file no longer shows where its samples start loses them all.
class CutSamples {
public:
    explicit CutSamples(const CRDPLayer* layer);
    /// True when the layer's file was cut short.
    bool Any() const { return m_damaged; }
    /// True when sample (x, y) lies past where the file ends now.
    bool Lost(int x, int y) const;

private:
    bool m_damaged = false;
    std::int64_t m_elementBytes = 0;
    std::int64_t m_rowBytes = 0;
    std::int64_t m_held = 0;  ///< bytes of samples the file still holds
};

#pragma once

// Which samples of a layer read zeros rather than its file's values, once another program cut
// the file short while it was open: those past where the file ends now, and those on the pages
// lost to the cut, which stay zeros even when the file is whole again.

#include <cstdint>

#include "platform/kernel/file_stamp.h"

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
    /// True when CutSamples(layer) would find the same file now: the same layer, as damaged as
    /// it was, and a damaged layer's file of the same identity, size and time of change. Asks
    /// the file's stamp only, so that a reader that shows the cut again and again (a table's
    /// every paint) maps the file once per change of it.
    bool Current(const CRDPLayer* layer) const;
    /// Brings this up to date for `layer`: looks at its file again when it is not Current, and
    /// takes in the zero pages put in the place of pages lost since. True when anything changed.
    bool Refresh(const CRDPLayer* layer);

private:
    /// An open layer of a known type whose file was found cut: the only kind with lost samples.
    static bool Damaged(const CRDPLayer* layer);
    /// Sets the samples held from the file's end and the layer's zero pages.
    void TakeZeros();

    const CRDPLayer* m_layer = nullptr;
    bool m_damaged = false;
    platform::FileStamp m_stamp;
    std::int64_t m_elementBytes = 0;
    std::int64_t m_rowBytes = 0;
    std::int64_t m_fileHeld = 0;    ///< bytes of samples the file still holds
    std::int64_t m_zerosFrom = -1;  ///< CRDPLayer::SampleBytesBeforeZeros when last asked
    std::int64_t m_held = 0;        ///< of those, the bytes that read the file, not zeros
};

#pragma once

// The layers one piece of work reads, held for it. A layer held here outlives whatever closes
// or reopens it meanwhile (a viewer reopening its file after another viewer saved it), so the
// work never reads a layer that was freed under it. The layers are reached only through the
// hold, and the first time the work reaches them on a thread with a read watch (a job's),
// every held layer's view is noted in that watch: the row driver, the writer and the runner
// then refuse what a file cut short meanwhile gave, without the work asking for it.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/kernel/read_watch.h"

class CRDPLayer;

class LayerReadHold {
public:
    LayerReadHold() = default;
    /// Holds `layers` (null entries stay null: a layer the view did not have).
    explicit LayerReadHold(std::vector<std::shared_ptr<const CRDPLayer>> layers);
    /// A copy holds the same layers; it notes them in a watch of its own.
    LayerReadHold(const LayerReadHold& other);
    LayerReadHold& operator=(const LayerReadHold& other);
    LayerReadHold(LayerReadHold&&) noexcept = default;
    LayerReadHold& operator=(LayerReadHold&& other) noexcept;
    ~LayerReadHold() = default;

    /// Adds a layer to those held.
    void Add(std::shared_ptr<const CRDPLayer> layer);
    /// Held layer `i`, or null; first notes every held layer in this thread's read watch.
    const CRDPLayer* Get(std::size_t i);
    std::size_t Count() const { return m_layers.size(); }
    /// True when no layer is held.
    bool Empty() const;

private:
    void Note();

    std::vector<std::shared_ptr<const CRDPLayer>> m_layers;
    // Released before the layers go: the watch asks a view whether it was cut as it lets it go.
    std::vector<platform::WatchedView> m_noted;
    const platform::ReadWatch* m_notedIn = nullptr;
};

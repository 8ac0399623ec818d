/*
 * Keeps shared owners of the layers one piece of work reads, and the first time Get runs on a
 * thread with a read watch it notes every held layer's view in that watch. m_notedIn records the
 * watch whose notes m_noted holds, so later reads in the same watch cost nothing. Add and the
 * assignments reset it, so the next read takes fresh notes that cover the current layers.
 */
#include "outside/basecore/layer_read_hold.h"

#include <algorithm>
#include <utility>

#include "outside/basecore/rdp_layer.h"

LayerReadHold::LayerReadHold(std::vector<std::shared_ptr<const CRDPLayer>> layers)
    : m_layers(std::move(layers))
{
}

LayerReadHold::LayerReadHold(const LayerReadHold& other) : m_layers(other.m_layers) {}

LayerReadHold& LayerReadHold::operator=(const LayerReadHold& other)
{
    if (this != &other) {
        m_noted.clear();  // while the views they name are still mapped
        // The copy took no notes, so its next Get notes its layers afresh in whatever watch that
        // thread has.
        m_notedIn = nullptr;
        m_layers = other.m_layers;
    }
    return *this;
}

LayerReadHold& LayerReadHold::operator=(LayerReadHold&& other) noexcept
{
    if (this != &other) {
        m_noted.clear();  // while the views they name are still mapped
        m_layers = std::move(other.m_layers);
        m_noted = std::move(other.m_noted);
        m_notedIn = std::exchange(other.m_notedIn, nullptr);
    }
    return *this;
}

void LayerReadHold::Add(std::shared_ptr<const CRDPLayer> layer)
{
    m_layers.push_back(std::move(layer));
    m_notedIn = nullptr;  // noted again, the new one with them, at the next read
}

bool LayerReadHold::Empty() const
{
    // Null entries do not count as held: a hold of only nulls is Empty although Count is not 0.
    return std::none_of(m_layers.begin(), m_layers.end(), [](const auto& layer) { return bool(layer); });
}

const CRDPLayer* LayerReadHold::Get(std::size_t i)
{
    Note();
    return i < m_layers.size() ? m_layers[i].get() : nullptr;
}

void LayerReadHold::Note()
{
    const platform::ReadWatch* watch = platform::ThreadReadWatch();
    // No watch on this thread, or the notes in m_noted already belong to this watch and to the
    // current layer list.
    if (!watch || watch == m_notedIn) return;
    // Notes taken for an earlier watch are released first, so m_noted only ever holds notes for
    // the watch in m_notedIn.
    m_noted.clear();
    for (const auto& layer : m_layers)
        if (layer) m_noted.push_back(layer->NoteRead());
    m_notedIn = watch;
}

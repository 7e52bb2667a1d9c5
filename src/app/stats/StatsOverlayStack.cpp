/*
 * Owns the statistics pages and cycles a position through them, where position 0 shows no page.
 */
#include "app/stats/StatsOverlayStack.h"

void StatsOverlayStack::addOverlay(std::unique_ptr<StatsOverlay> overlay) {
    // Null pages are dropped.
    if (overlay) m_overlays.push_back(std::move(overlay));
}

// The cycle has one more step than there are pages: with 2 pages the position goes 0, 1, 2, 0;
// with no pages it stays 0.
void StatsOverlayStack::nextOverlay() { m_position = (m_position + 1) % (getNumOverlays() + 1); }

StatsOverlay* StatsOverlayStack::getCurrent() const {
    // The upper bound is needed because clear keeps the position, which can then exceed the page
    // count.
    return m_position > 0 && m_position <= getNumOverlays() ? m_overlays[static_cast<size_t>(m_position - 1)].get()
                                                           : nullptr;
}

void StatsOverlayStack::drawCurrent(StatsContext& context) {
    if (StatsOverlay* overlay = getCurrent()) overlay->draw(context);
}

void StatsOverlayStack::clear() {
    // The position stays: only F8 changes it.
    m_overlays.clear();
}

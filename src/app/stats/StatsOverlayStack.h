#pragma once
#include "app/stats/StatsOverlay.h"

#include <memory>
#include <vector>

// The statistics pages in the order their subsystems made them, and which
// one shows: position 0 none, i the i-th page.
class StatsOverlayStack {
public:
    void addOverlay(std::unique_ptr<StatsOverlay> overlay);
    // None, each page in order, then none again.
    void nextOverlay();
    void drawCurrent(StatsContext& context);
    void clear();

    int getPosition() const { return m_position; }
    int getNumOverlays() const { return static_cast<int>(m_overlays.size()); }
    // The page at the position, or null at 0.
    StatsOverlay* getCurrent() const;

private:
    std::vector<std::unique_ptr<StatsOverlay>> m_overlays;
    int m_position = 0;
};

/*
 * Draws the same physics page from a shared PhysicsStats object, and marks that object requested
 * on every draw.
 */
#include "app/stats/PhysicsStatsPage.h"

#include "physics/PhysicsStats.h"

void PhysicsStatsPage::drawOverlay(StatsContext& context) {
    // Without a stats object, nothing is drawn and nothing is requested.
    if (!m_stats) return;
    if (m_stats->available) {
        drawText(context, 0.01f, 0.96f, 0.018f, "Physics stats", false);
        drawText(context, 0.01f, 0.924f, 0.018f, m_stats->summaryText, false);
        drawText(context, 0.01f, 0.69f, 0.018f, m_stats->zoneNamesText, false);
        drawText(context, 0.38f, 0.69f, 0.018f, m_stats->zoneValuesText, true);
    }
    m_stats->requested = true;
}

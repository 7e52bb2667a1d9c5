/*
 * Draws the physics texts once `available` is set, and marks the page requested on every draw so
 * the physics world fills the texts.
 */
#include "app/stats/PhysicsStats.h"

void PhysicsStats::drawOverlay(StatsContext& context) {
    if (available) {
        drawText(context, 0.01f, 0.96f, 0.018f, "Physics stats", false);
        drawText(context, 0.01f, 0.924f, 0.018f, summaryText, false);
        drawText(context, 0.01f, 0.69f, 0.018f, zoneNamesText, false);
        drawText(context, 0.38f, 0.69f, 0.018f, zoneValuesText, true);
    }
    requested = true;
}

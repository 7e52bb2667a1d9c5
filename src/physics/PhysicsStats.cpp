/*
 * Gathers physics statistics and formats them as text for display. addZoneTime adds calls and
 * milliseconds to a zone. update records peak body, joint, pair and island counts on every call.
 * Only when requested is set does it build summaryText and the two profiler columns, set
 * available, and then clear the zone totals.
 */
#include "physics/PhysicsStats.h"

#include <algorithm>
#include <cstdio>

void PhysicsStats::addZoneTime(ZoneId zone, double milliseconds) {
    m_zones[zone].count += 1;
    m_zones[zone].milliseconds += milliseconds;
}

void PhysicsStats::update(const PhysicsSceneStats& s) {
    // Peaks are kept on every update, including those that build no text.
    auto peak = [](int& max, int value) { return max = std::max(max, value); };
    peak(m_max.dynamicBodies, s.dynamicBodies);
    peak(m_max.kinematicBodies, s.kinematicBodies);
    peak(m_max.staticBodies, s.staticBodies);
    peak(m_max.joints, s.joints);
    peak(m_max.pairs, s.pairs);
    peak(m_max.islands, s.islands);
    // Without a request the zone reset below is skipped, so zone times keep adding up across
    // updates until the next request.
    if (!requested) return;
    requested = false;
    available = true;
    std::string& t = summaryText;
    t.clear();
    t += "Dynamic " + std::to_string(s.dynamicBodies) + " Max " + std::to_string(m_max.dynamicBodies) +
         " Sleeping " + std::to_string(s.dynamicBodies - s.activeDynamicBodies) + "\n";
    t += "Kinematic " + std::to_string(s.kinematicBodies) + " Max " + std::to_string(m_max.kinematicBodies) + "\n";
    t += "Static " + std::to_string(s.staticBodies) + " Max " + std::to_string(m_max.staticBodies) + "\n";
    t += "Joints " + std::to_string(s.joints) + " Max " + std::to_string(m_max.joints) + " Dead " +
         std::to_string(s.brokenJoints) + "\n";
    t += "Pairs " + std::to_string(s.pairs) + " Max " + std::to_string(m_max.pairs) + " Islands " +
         std::to_string(s.islands) + " Max " + std::to_string(m_max.islands) + "\n";
    t += "Mesh shapes " + std::to_string(s.meshShapes) + " Convex shapes " + std::to_string(s.convexShapes) + "\n";
    t += "Heightfield shapes " + std::to_string(s.heightFieldShapes) + " Primitive shapes " +
         std::to_string(s.primitiveShapes) + "\n";
    t += "Trigger shapes " + std::to_string(s.triggerShapes) + "\n\n";

    // count %parent %total %self hier self, as the profiler page shows them.
    zoneNamesText = "Profiler\n";
    zoneValuesText = "count %parent %total %self hier  self\n";
    // If the step took no time, 1 ms is used as the divisor so the percentages never divide by
    // zero.
    const double total = m_zones[ZoneStep].milliseconds > 0.0 ? m_zones[ZoneStep].milliseconds : 1.0;
    double children = 0.0;
    // Every zone from ZoneFetch on is counted as time spent inside the step.
    for (int i = ZoneFetch; i < ZoneCount; ++i) children += m_zones[i].milliseconds;
    for (int i = 0; i < ZoneCount; ++i) {
        const Zone& z = m_zones[i];
        // For example, a 10 ms step with 7 ms of children has 3 ms of self time, shown as 30; the
        // value is clamped at zero.
        const double self = i == ZoneStep ? std::max(0.0, z.milliseconds - children) : z.milliseconds;
        const double parent = i == ZoneStep ? 100.0 : 100.0 * z.milliseconds / total;
        char line[96];
        // The hier and self columns are microseconds, truncated to int.
        std::snprintf(line, sizeof line, "%4d    %4.0f  %4.0f %4.0f %6d %6d\n", z.count, parent,
                      100.0 * z.milliseconds / total, 100.0 * self / total, static_cast<int>(z.milliseconds * 1000.0),
                      static_cast<int>(self * 1000.0));
        // Names are indented two spaces per depth level so they line up with the value rows.
        zoneNamesText += std::string(static_cast<size_t>(z.depth) * 2, ' ') + z.name + "\n";
        zoneValuesText += line;
    }
    for (Zone& z : m_zones) {
        z.count = 0;
        z.milliseconds = 0.0;
    }
}

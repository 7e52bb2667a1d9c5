#pragma once
#include "physics/PhysicsTypes.h"

#include <string>

// The physics page of the statistics overlay: counts of the world with
// their highest values, and the time the step's parts took. The texts
// are gathered only in frames after the page asked for them.
class PhysicsStats {
public:
    struct Zone {
        const char* name;
        int depth;
        int count = 0;
        double milliseconds = 0.0;
    };

    bool requested = false;
    bool available = false;
    std::string summaryText;
    std::string zoneNamesText;
    std::string zoneValuesText;

    // Writes the texts when requested, then clears the request.
    void update(const PhysicsSceneStats& stats);
    // Profiler zones of the physics step (fetch, create, update, remove, simulate).
    enum ZoneId { ZoneStep, ZoneFetch, ZoneCreate, ZoneUpdate, ZoneRemove, ZoneSimulate, ZoneCount };
    void addZoneTime(ZoneId zone, double milliseconds);

private:
    PhysicsSceneStats m_max;
    Zone m_zones[ZoneCount] = {{"Physics step", 0},  {"Fetch results", 1}, {"Create objects", 1},
                               {"Update objects", 1}, {"Remove objects", 1}, {"Simulate", 1}};
};

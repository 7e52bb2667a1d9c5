#include "app/stats/ProfilerStats.h"

#include "base/util/Profiler.h"

void ProfilerStats::drawOverlay(StatsContext& context) {
    Profiler& profiler = Profiler::instance();
    // The columns are built from the next frame end on.
    profiler.startCollecting();
    drawText(context, 0.01f, 0.96f, 0.02f, "Profiler Stats\n\nLabels\n" + profiler.getNamesText(), false);
    drawText(context, 0.27f, 0.96f, 0.02f, "\n\nCount     Time     Self     %\n" + profiler.getValuesText(), true);
}

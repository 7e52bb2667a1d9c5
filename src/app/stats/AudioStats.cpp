/*
 * Draws the sound device's statistics, or only the heading when the context has no sound device.
 */
#include "app/stats/AudioStats.h"

#include "audio/AudioStatsText.h"
#include "audio/ISoundDevice.h"

void AudioStats::drawOverlay(StatsContext& context) {
    drawText(context, 0.01f, 0.96f, 0.018f, context.sound ? formatAudioStats(*context.sound) : "Audio Stats\n\n",
             false);
}

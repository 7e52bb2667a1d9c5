/*
 * Draws the engine's own texts with the default font. One function clears a frame, draws the
 * start-up banner on it and presents it at once; the other only queues the frame-rate counter into
 * the frame being built.
 */
#include "render/EngineTexts.h"

#include "render/TextureFont.h"
#include "render/device/IRenderDevice.h"

#include <cstdio>

namespace enginetexts {

void drawStartupBanner(IRenderDevice& device, IRenderWindow& window, TextureFont& font, const std::string& text) {
    device.clear(CLEAR_COLOR | CLEAR_DEPTH, nullptr, 1.0f, 0);
    font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    font.setBold(true);
    font.setAlignment(TextureFont::AlignCentre);
    font.renderText(0.5f, 0.01f, 0.024f, text);
    font.setBold(false);
    font.setAlignment(TextureFont::AlignLeft);
    font.flush();
    window.swapBuffers();
}

std::string formatFps(float fps) {
    char text[32];
    // The cast truncates toward zero and %3d pads to three places: 29.9 becomes " 29 FPS", which
    // is still drawn red because 29.9 < 30.
    std::snprintf(text, sizeof(text), "%3d FPS", static_cast<int>(fps));
    return text;
}

void queueFpsText(TextureFont& font, float fps) {
    float previous[4];
    // Saved and restored so that the counter's red or white does not carry over to texts the
    // script queues later.
    font.getColor(previous);
    if (fps < 30.0f)
        font.setColor(1.0f, 0.1f, 0.1f, 1.0f);
    else
        font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    font.renderText(0.9f, 0.95f, 0.025f, formatFps(fps));
    font.setColor(previous[0], previous[1], previous[2], previous[3]);
}

}  // namespace enginetexts

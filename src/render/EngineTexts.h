#pragma once
#include <string>

class IRenderDevice;
class IRenderWindow;
class TextureFont;

// The texts the engine itself draws with the default font.
namespace enginetexts {

constexpr const char* kStartupBanner = "TOLVEX Engine - loading";

// The start-up frame: clears colour and depth, draws one white, bold,
// centred line at (0.5, 0.01) with size 0.024, resets bold and alignment,
// draws the text and presents the frame.
void drawStartupBanner(IRenderDevice& device, IRenderWindow& window, TextureFont& font,
                       const std::string& text = kStartupBanner);

// "%3d FPS" of the truncated rate.
std::string formatFps(float fps);
// Queues the frame-rate text at (0.9, 0.95), size 0.025: red below 30
// frames per second, white otherwise. The script's own text colour is
// restored afterwards.
void queueFpsText(TextureFont& font, float fps);

}  // namespace enginetexts

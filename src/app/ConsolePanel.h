#pragma once
#include <memory>

class Console;
class IRenderDevice;
class IRenderWindow;
class Overlay;
class TextureFont;

// Draws the console over the top of the screen: a translucent panel that
// slides open and shut, and the last lines with the prompt in the default
// font.
class ConsolePanel {
public:
    ConsolePanel();
    ~ConsolePanel();

    void draw(Console& console, IRenderDevice& device, IRenderWindow& window, TextureFont& font, float frameTimeMs);

private:
    std::unique_ptr<Overlay> m_background;
};

#pragma once
#include "render/device/RenderDeviceCounters.h"

#include <string>
#include <vector>

class IRenderDevice;
class ISoundDevice;
class SceneRenderer;
class ShaderBuilder;
class TextureFont;

// What a statistics page reads and draws with; any pointer but the font
// may be null (the subsystem does not exist).
struct StatsContext {
    TextureFont* font = nullptr;
    SceneRenderer* renderer = nullptr;
    IRenderDevice* device = nullptr;
    ShaderBuilder* shaders = nullptr;
    ISoundDevice* sound = nullptr;
    RenderDeviceCounters deviceCounters;  // of the last whole frame
};

// One diagnostic page drawn over the scene (F8 steps through them). Each
// builds its text afresh when drawn.
class StatsOverlay {
public:
    virtual ~StatsOverlay() = default;
    // Draws the page; the texts it drew are kept until the next draw.
    void draw(StatsContext& context);
    const std::vector<std::string>& getDrawnTexts() const { return m_drawn; }

protected:
    virtual void drawOverlay(StatsContext& context) = 0;
    // White, not bold; lines 1.1 x size apart; monospace when asked.
    void drawText(StatsContext& context, float x, float y, float size, const std::string& text, bool monospace);

private:
    std::vector<std::string> m_drawn;
};

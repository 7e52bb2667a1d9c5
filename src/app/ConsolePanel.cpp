/*
 * Draws the console each frame: it advances the console's animation, then lays a grey translucent
 * quad behind the console text. Both the quad and the text are faded by how far the console is
 * open.
 */
#include "app/ConsolePanel.h"

#include "app/Console.h"
#include "render/Overlay.h"
#include "render/Texture.h"
#include "render/TextureFont.h"
#include "render/device/IRenderDevice.h"
#include "render/device/IRenderWindow.h"

namespace {
constexpr float kTextSize = 0.02f;
constexpr float kBackgroundAlpha = 0.4f;
}  // namespace

ConsolePanel::ConsolePanel() = default;
ConsolePanel::~ConsolePanel() = default;

void ConsolePanel::draw(Console& console, IRenderDevice& device, IRenderWindow& window, TextureFont& font,
                        float frameTimeMs) {
    console.advance(frameTimeMs);
    const std::string text = console.composeText();
    // Empty text means there is nothing to show, so neither the panel nor the text is drawn.
    if (text.empty()) return;
    const float open = console.getOpenAmount();

    // The texture is created on first use. If the device cannot create it, the text is drawn
    // without a background and creation is tried again next frame.
    if (!m_background) {
        // A white texel the panel colour modulates.
        static const unsigned char white[4] = {255, 255, 255, 255};
        TextureDesc desc;
        desc.data = white;
        desc.width = desc.height = 1;
        desc.format = PF_BYTE_RGBA32;
        if (ITextureObject* texel = device.createTexture(desc)) {
            auto* texture = new Texture("console background", texel, false);
            texture->addRef();  // the overlay takes this reference over
            m_background.reset(new Overlay("console", texture));
        }
    }
    if (m_background) {
        // The height covers the visible lines plus the prompt line at 1.1 times the text size,
        // plus a margin: (23 + 1) × 0.02 × 1.1 + 0.005 = 0.533, so the panel spans from 0.467 to
        // 1.0.
        const float bottom = 1.0f - ((Console::kVisibleLineCount + 1) * kTextSize * 1.1f + 0.005f);
        m_background->setColor(0.3f, 0.3f, 0.3f, kBackgroundAlpha * open);
        m_background->render(device, 0.0f, bottom, 1.0f, 1.0f - bottom, window.getWidth(), window.getHeight());
    }
    font.setColor(1.0f, 1.0f, 1.0f, open);
    font.renderText(0.005f, 0.98f, kTextSize, text);
    // Restores opaque white so that text drawn later with the shared font is not faded.
    font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

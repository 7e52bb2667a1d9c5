#include "app/stats/StatsOverlay.h"

#include "render/TextureFont.h"

void StatsOverlay::draw(StatsContext& context) {
    // Clearing first means getDrawnTexts holds only this draw's texts.
    m_drawn.clear();
    drawOverlay(context);
}

void StatsOverlay::drawText(StatsContext& context, float x, float y, float size, const std::string& text,
                            bool monospace) {
    // The text is recorded even without a font, so the drawn texts can be read when nothing
    // renders.
    m_drawn.push_back(text);
    TextureFont* font = context.font;
    if (!font) return;
    font->setBold(false);
    font->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    font->setMonospace(monospace);
    font->renderText(x, y, size, text);
    // Monospace is switched back off so the next user of the shared font gets proportional text.
    font->setMonospace(false);
}

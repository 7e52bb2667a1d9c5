#pragma once
// Procedural textures of the demo and of the renderer's image tests:
// deterministic (no randomness beyond a fixed hash), RGB or RGBA bytes.

#include "resource/image/ImageData.h"

#include <string>

namespace demotextures {

// Two-colour checker, `cells` per side.
ImageData checker(int size, int cells, const unsigned char a[3], const unsigned char b[3]);
// Bricks with mortar joints (albedo) and the matching normal map.
ImageData bricks(int size);
ImageData bricksNormalMap(int size);
// A tiled-stone normal map with rounded bumps.
ImageData bumpsNormalMap(int size, int bumps);
// Grass-like noise in greens.
ImageData grass(int size);
// Weathered rock in greys and browns.
ImageData rock(int size);
// A leaf mask: RGBA with alpha 0 outside a leaf shape (for alpha testing).
ImageData leaf(int size);
// A soft round droplet sprite with alpha.
ImageData spark(int size);
// Horizontal colour stripes with alpha falling from 1 to `minAlpha`.
ImageData glass(int size, float minAlpha);

// Writes every demo texture into `folder` (ending in "/"); false on the
// first failure.
bool writeAll(const std::string& folder);

}  // namespace demotextures

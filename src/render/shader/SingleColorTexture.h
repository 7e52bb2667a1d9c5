#pragma once
// 1 x 1 textures of one colour, shared by name: "gen_singleColorTexture"
// followed by the packed colour (bytes r, g, b, a as a little-endian
// signed 32-bit integer).

#include <string>

class IRenderDevice;
class Texture;

namespace singlecolortexture {

std::string name(const float* rgba);
// A new reference to the shared texture of that colour (created on first
// use: RGBA when the alpha is not 1 and `wantAlpha`, else RGB). Null
// without a device.
Texture* acquire(IRenderDevice* device, const float* rgba, bool wantAlpha);

}  // namespace singlecolortexture

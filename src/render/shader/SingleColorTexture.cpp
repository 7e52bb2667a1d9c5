/*
 * Creates and shares 1 x 1 textures of a single colour, keyed by a name built from the colour's
 * bytes. acquire first returns a texture of that name that the ResourceManager already knows, then
 * one made earlier here, and only then creates a device texture. Each of these paths hands the
 * caller a new reference. Textures made here are recorded in a function-local table that listens
 * for their deletion and drops the entry, so a later request for that colour builds a fresh
 * texture.
 */
#include "render/shader/SingleColorTexture.h"

#include "base/util/ActionListener.h"
#include "render/Texture.h"
#include "render/device/IRenderDevice.h"
#include "resource/ResourceManager.h"

#include <cstdint>
#include <map>

namespace {

// Made textures by name; an entry goes when its texture is destroyed.
class Table : public ActionListener {
public:
    std::map<std::string, Texture*> textures;
    // Runs for a texture the table listens to; the entry pointing at it is erased, and the loop
    // returns at once because erase invalidates the iterator.
    void actionPerformed(Entity* source, ActionEvent, int, int) override {
        for (auto it = textures.begin(); it != textures.end(); ++it)
            if (static_cast<Entity*>(it->second) == source) {
                textures.erase(it);
                return;
            }
    }
};

Table& table() {
    static Table t;
    return t;
}

uint8_t toByte(float v) {
    // The negated test also sends NaN to 0; 0.5 gives 127 because the product is truncated.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f);
}

}  // namespace

namespace singlecolortexture {

std::string name(const float* rgba) {
    const uint32_t packed = static_cast<uint32_t>(toByte(rgba[0])) | (static_cast<uint32_t>(toByte(rgba[1])) << 8) |
                            (static_cast<uint32_t>(toByte(rgba[2])) << 16) |
                            (static_cast<uint32_t>(toByte(rgba[3])) << 24);
    // Example: opaque red (1, 0, 0, 1) packs to 0xFF0000FF, which as a signed value prints as
    // -16776961.
    return "gen_singleColorTexture" + std::to_string(static_cast<int32_t>(packed));
}

Texture* acquire(IRenderDevice* device, const float* rgba, bool wantAlpha) {
    const std::string n = name(rgba);
    if (Resource* known = ResourceManager::instance().find(n)) {
        if (Texture* t = dynamic_cast<Texture*>(known)) {
            t->addRef();
            return t;
        }
    }
    auto it = table().textures.find(n);
    if (it != table().textures.end()) {
        it->second->addRef();
        return it->second;
    }
    if (!device) return nullptr;
    // An opaque colour gets the RGB format even when alpha is wanted.
    const bool alpha = wantAlpha && rgba[3] != 1.0f;
    const uint8_t texel[4] = {toByte(rgba[0]), toByte(rgba[1]), toByte(rgba[2]), toByte(rgba[3])};
    TextureDesc desc;
    desc.data = texel;
    desc.width = desc.height = 1;
    desc.format = alpha ? PF_BYTE_RGBA32 : PF_BYTE_RGB24;
    desc.minFilter = desc.magFilter = FILTER_POINT;
    desc.mipFilter = FILTER_NONE;
    desc.maxMipLevels = 0;
    ITextureObject* object = device->createTexture(desc);
    if (!object) return nullptr;
    Texture* texture = new Texture(n, object, false);
    texture->addRef();
    texture->addDeleteListener(&table());
    // The table entry is only made after the device created the texture, so a failed creation
    // leaves nothing behind to find.
    table().textures[n] = texture;
    return texture;
}

}  // namespace singlecolortexture

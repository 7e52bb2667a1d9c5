/*
 * Turns an image file into a device texture and tracks it through the resource stages. `load`
 * reads the pixels into `m_image`, preferring a ".dds" file of the same name when one opens.
 * `realize` calls `upload`, which checks the image against the device, creates the device texture
 * and frees the pixels whether or not that worked. `unrealize` and `unload` undo those two steps
 * separately. File textures hold a pointer to the engine's `TextureSettings`, which the registered
 * `TextureLoader` hands to every texture it creates.
 */
#include "render/Texture.h"

#include "base/3d/PixelFormatUtil.h"
#include "base/3d/TextureUpload.h"
#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "resource/image/ImageIO.h"
#include "render/device/IRenderDevice.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"

#include <memory>

namespace {

// Zero and negative values are refused; `value & (value - 1)` clears the lowest set bit. For
// example, 64 & 63 = 0 is a power of two, while 48 & 47 = 32 is not.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// The ".dds" twin of a name with an extension, or empty.
std::string ddsNameFor(const std::string& name) {
    // A dot that comes before the last slash belongs to a folder name. So "gfx.v2/wall" gives
    // empty, "gfx/wall.png" gives "gfx/wall.dds", and "wall" gives empty.
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return name.substr(0, dot) + ".dds";
}

bool fileOpens(const std::string& name) {
    // The probe file is deleted as soon as the function returns; only whether it opened counts.
    std::unique_ptr<File> file(FileSystem::instance().openFile(name, File::Read));
    return file && file->isOpen();
}

// The device format of an image; logs and returns PF_UNKNOWN when textures
// cannot take it.
PixelFormat textureFormatFor(const ImageData& image, const std::string& name) {
    // The channel count is checked before the format. DXT1 becomes the alpha variant with 4
    // channels and the opaque one with 3, and any other channel count fails.
    if (image.channels == 4) {
        switch (image.imageFormat) {
            case ImageData::FormatRGBA: return PF_BYTE_RGBA32;
            case ImageData::FormatBGRA: return PF_BYTE_BGRA32;
            case ImageData::FormatDXT1: return PF_DXT1_A;
            case ImageData::FormatDXT3: return PF_DXT3;
            case ImageData::FormatDXT5: return PF_DXT5;
            default: logger() << "Error: Texture, invalid 4-channel format (" << name << ")\n"; return PF_UNKNOWN;
        }
    }
    if (image.channels == 3) {
        switch (image.imageFormat) {
            case ImageData::FormatRGB: return PF_BYTE_RGB24;
            case ImageData::FormatBGR: return PF_BYTE_BGR24;
            case ImageData::FormatDXT1: return PF_DXT1;
            default: logger() << "Error: Texture, invalid 3-channel format (" << name << ")\n"; return PF_UNKNOWN;
        }
    }
    logger() << "Error: Texture, invalid number of channels (" << name << ")\n";
    return PF_UNKNOWN;
}

}  // namespace

Texture::Texture(const std::string& name, int resourceType, const TextureSettings& settings)
    : Resource(name, resourceType, true), m_settings(&settings), m_profileTextureFlag(settings.profileTextureFlag) {}

// `m_settings` stays null, so `loadImage` can never read a file for this texture. It counts as
// uploaded only when a device texture was actually given.
Texture::Texture(const std::string& name, ITextureObject* deviceTexture, bool registerEntity)
    : Resource(name, resourcetype::Texture, registerEntity),
      m_deviceTexture(deviceTexture),
      m_uploaded(deviceTexture != nullptr) {
    // Marked loaded and ready even with a null device texture, so the resource stages never try to
    // load or upload it.
    m_loaded = true;
    m_ready = true;
    if (deviceTexture) {
        m_width = deviceTexture->getWidth();
        m_height = deviceTexture->getHeight();
    }
    setReloader(std::make_unique<EmptyResourceReloader>());
}

Texture::~Texture() {
    unloadGpu();
    releaseImage();
}

bool Texture::load() {
    // Once a load succeeds, later calls return true without reading again. `m_loaded` stays true
    // after `upload` frees the pixels.
    if (!m_loaded) m_loaded = loadImage();
    return m_loaded;
}

bool Texture::realize() {
    if (m_ready) return true;
    // Pixels freed by an earlier upload are read again.
    if (!m_imageLoaded && !m_uploaded && !loadImage()) return false;
    // `upload` frees the pixels even on failure. A failed realize therefore leaves no image, and
    // the next realize reads the file again.
    m_ready = upload();
    return m_ready;
}

void Texture::unrealize() {
    unloadGpu();
    m_ready = false;
}

void Texture::unload() {
    // The device texture is left alone; only `unrealize` or the destructor destroys it.
    releaseImage();
    m_loaded = false;
}

bool Texture::loadImage() {
    if (m_imageLoaded) return true;
    if (!m_settings) return false;
    std::string fileName = getName();
    const std::string dds = ddsNameFor(fileName);
    // For example, "gfx/wall.png" is read from "gfx/wall.dds" when that opens. A name already
    // ending in ".dds" skips the probe.
    if (!dds.empty() && dds != fileName && fileOpens(dds)) fileName = dds;
    m_imageLoaded = imageio::loadImage(fileName, true, m_settings->skipMipmaps, m_image);
    // The width and height change only on success, so a failed read keeps the last known size.
    if (m_imageLoaded) {
        m_width = m_image.width;
        m_height = m_image.height;
    }
    return m_imageLoaded;
}

bool Texture::upload() {
    // With no pixels, or with a texture already uploaded, this only reports the current state and
    // frees nothing.
    if (!m_imageLoaded || m_uploaded) return m_uploaded;
    const std::string& name = getName();
    IRenderDevice* device = m_settings ? m_settings->device : nullptr;
    bool ok = false;
    if (!device) {
        logger() << "Error: Texture, no render device (" << name << ")\n";
    } else if ((!isPowerOfTwo(m_image.width) || !isPowerOfTwo(m_image.height)) &&
               !device->hasNonPowerOfTwoTextures()) {
        logger() << "Error: Texture, width or height doesn't equal 2^n\n";
    } else if (m_image.width > device->getMaxTextureSize() || m_image.height > device->getMaxTextureSize()) {
        logger() << "Error: Texture, width or height to big\n";
    } else if (m_image.componentType != ImageData::ComponentByte) {
        logger() << "Error: Texture, invalid component type, only unsigned byte supported (" << name << ")\n";
    } else {
        // `textureFormatFor` logs its own error; `PF_UNKNOWN` then just leaves `ok` false.
        const PixelFormat format = textureFormatFor(m_image, name);
        if (format != PF_UNKNOWN) {
            TextureDesc desc;
            desc.type = m_image.isCubeMap ? TEXTURE_CUBE : TEXTURE_2D;
            desc.width = m_image.width;
            desc.height = m_image.height;
            desc.depth = 1;
            desc.format = format;
            desc.data = m_image.data.data();
            std::vector<uint8_t> levelMajor;
            // With only the top level there is nothing to reorder, because face order and level
            // order coincide.
            if (m_image.isCubeMap && m_image.lastMipLevel > 0) {
                // The file holds each face with all its levels; the device
                // takes each level with its six faces.
                if (TextureUpload::cubeFacesToLevelMajor(m_image.data.data(), m_image.data.size(), m_image.width,
                                                         m_image.height, format, m_image.lastMipLevel, levelMajor))
                    desc.data = levelMajor.data();
                else {
                    logger() << "Error: Texture, corrupt cube map data (" << name << ")\n";
                    // A null data pointer skips `createTexture` below, so the upload fails through
                    // the common path.
                    desc.data = nullptr;
                }
            }
            if (m_image.lastMipLevel > 0) {
                // The file's own chain is used as is, down to `lastMipLevel`.
                desc.maxMipLevels = static_cast<unsigned>(m_image.lastMipLevel);
                desc.dataHasMipmaps = true;
            } else if (PixelFormatUtil::isCompressed(format)) {
                // A compressed image without a chain has only its top level:
                // asking for more would leave the texture incomplete.
                desc.maxMipLevels = 0;
            } else {
                desc.maxMipLevels = 1000;  // the whole chain, generated
            }
            desc.wrapS = desc.wrapT = desc.wrapR = WRAP_REPEAT;
            desc.usage = USAGE_STATIC | USAGE_WRITE_ONLY;
            const TextureSettings& s = *m_settings;
            // A positive anisotropy takes precedence over the trilinear setting and always uses
            // linear filtering between mip levels.
            if (s.anisotropy > 0.0f) {
                desc.minFilter = desc.magFilter = FILTER_ANISOTROPIC;
                desc.maxAnisotropy = s.anisotropy;
                desc.mipFilter = FILTER_LINEAR;
            } else {
                desc.minFilter = desc.magFilter = FILTER_LINEAR;
                desc.mipFilter = s.trilinear ? FILTER_LINEAR : FILTER_POINT;
            }
            if (desc.data) {
                m_deviceTexture.reset(device->createTexture(desc));
                ok = m_deviceTexture != nullptr;
            }
        }
    }
    // Every path, failed or not, ends here, so the pixels never outlive an upload attempt.
    m_uploaded = ok;
    releaseImage();
    return ok;
}

void Texture::unloadGpu() {
    m_deviceTexture.reset();
    m_uploaded = false;
}

void Texture::releaseImage() {
    m_image.clear();
    // `shrink_to_fit` gives back the pixel buffer's capacity, which clearing it may keep.
    m_image.data.shrink_to_fit();
    m_imageLoaded = false;
}

// The size survives freeing the image and destroying the device texture, because it is only
// written on a successful read or on construction.
int Texture::getWidth() const { return m_width; }
int Texture::getHeight() const { return m_height; }

namespace {
class TextureLoader : public ResourceLoader {
public:
    explicit TextureLoader(const TextureSettings& settings)
        : ResourceLoader(resourcetype::Texture), m_settings(settings) {}
    // The second argument is ignored; each texture is created by name with the stored settings.
    Resource* create(const std::string& name, const void*) override {
        return new Texture(name, getResourceType(), m_settings);
    }

private:
    // A reference: the settings passed to `registerTextureResourceLoader` must outlive the loader
    // and every texture it makes.
    const TextureSettings& m_settings;
};
}  // namespace

void registerTextureResourceLoader(const TextureSettings& settings) {
    ResourceManager::instance().registerLoader(resourcetype::Texture, std::make_unique<TextureLoader>(settings));
}

#pragma once
#include "render/device/ITextureObject.h"
#include "resource/image/ImageData.h"
#include "resource/Resource.h"

#include <memory>
#include <string>

class IRenderDevice;
class ITextureObject;

// What every texture created from a file takes from the engine's settings.
// The engine owns one, fills it at start-up (device, filtering keys, GPU
// profile) and hands it to the texture loader; textures read it when they
// load and upload.
struct TextureSettings {
    IRenderDevice* device = nullptr;
    int skipMipmaps = 0;            // top mip levels dropped when a DDS is read
    bool profileTextureFlag = true;  // copied into every texture created afterwards
    bool trilinear = false;         // game.graphic.display.filter.trilinear
    float anisotropy = 0.0f;        // game.graphic.opengl.filter.anisotropy
};

// An image file turned into a device texture. `load` reads the file (a
// ".dds" of the same name is preferred when one exists), `upload` creates
// the device texture and frees the pixels. As a resource, `realize` uploads
// and `unrealize` destroys the device texture.
class Texture : public Resource {
public:
    // A texture read from the file `name` (the resource type is 0) with the
    // engine's settings, which outlive it.
    Texture(const std::string& name, int resourceType, const TextureSettings& settings);
    // Wraps a device texture the engine made itself: owned, loaded and
    // uploaded, with a reloader that leaves it as it is.
    Texture(const std::string& name, ITextureObject* deviceTexture, bool registerEntity);
    ~Texture() override;

    const char* getClassName() const override { return "Texture"; }

    // Resource stages.
    bool load() override;      // reads the image
    bool realize() override;   // uploads it
    void unrealize() override; // destroys the device texture
    void unload() override;    // frees the image

    // The texture operations proper.
    virtual bool loadImage();
    virtual bool upload();
    virtual void unloadGpu();
    virtual void releaseImage();

    const std::string& getFileName() const { return getName(); }
    bool isImageLoaded() const { return m_imageLoaded; }
    bool isUploaded() const { return m_uploaded; }
    // The device texture once uploaded, else null.
    ITextureObject* getTextureObject() const { return m_deviceTexture.get(); }
    // The image between load and upload (empty otherwise).
    const ImageData& getImage() const { return m_image; }
    int getWidth() const;
    int getHeight() const;
    bool getProfileTextureFlag() const { return m_profileTextureFlag; }

private:
    const TextureSettings* m_settings = nullptr;  // null for wrapped device textures
    ImageData m_image;
    std::unique_ptr<ITextureObject> m_deviceTexture;
    bool m_imageLoaded = false;
    bool m_uploaded = false;
    bool m_profileTextureFlag = true;
    int m_width = 0, m_height = 0;
};

// Registers the loader of resource type 0 (textures) with the resource
// manager; its textures use `settings`. Call once at engine initialisation.
void registerTextureResourceLoader(const TextureSettings& settings);

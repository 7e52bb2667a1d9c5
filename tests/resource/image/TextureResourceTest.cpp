// The texture resource: file choice, upload checks, descriptor and the
// resource manager path, on a device that records what it is given.
#include "DdsBuilder.h"
#include "ImageTestSupport.h"
#include "base/3d/PixelFormatUtil.h"
#include "render/Texture.h"
#include "render/device/RecordingRenderDevice.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"

#include <memory>

namespace {

// Keeps the descriptor and the pixel bytes of the last texture created.
class CapturingDevice : public RecordingRenderDevice {
public:
    // Reported to the texture through hasNonPowerOfTwoTextures.
    bool npot = true;
    // Reported as the largest allowed texture size.
    int maxSize = 4096;
    TextureDesc last;
    std::vector<uint8_t> lastData;
    // Count of createTexture calls, reset by tests that need it.
    int created = 0;

    bool hasNonPowerOfTwoTextures() const override { return npot; }
    int getMaxTextureSize() const override { return maxSize; }
    ITextureObject* createTexture(const TextureDesc& desc) override {
        ++created;
        last = desc;
        const int faces = desc.type == TEXTURE_CUBE ? 6 : 1;
        size_t size = 0;
        // maxMipLevels is the last level index, so the level count is one more; data without
        // mipmaps counts as one level.
        const int levels = desc.dataHasMipmaps ? static_cast<int>(desc.maxMipLevels) + 1 : 1;
        for (int level = 0, w = desc.width, h = desc.height; level < levels; ++level) {
            // Size sums each level's bytes times the face count, with the faces of one level kept
            // together. A 16x16 chain steps through 16, 8, 4, 2 and 1.
            size += PixelFormatUtil::getMemorySize(w, h, desc.format, 1) * faces;
            w = std::max(1, w / 2), h = std::max(1, h / 2);
        }
        // The bytes are copied, and the pointer in the kept descriptor is cleared below, so later
        // checks never read the caller's buffer.
        lastData.assign(desc.data, desc.data + size);
        last.data = nullptr;
        return RecordingRenderDevice::createTexture(desc);
    }
};

class TextureResource : public ImageFolderTest {
protected:
    void SetUp() override {
        ImageFolderTest::SetUp();
        // Textures made with these settings upload to the capturing device.
        settings.device = &device;
    }
    // Loads and uploads a texture outside the manager.
    std::unique_ptr<Texture> make(const std::string& name) {
        // Load then realize, without the resource manager; the tests read the result from the
        // returned texture and the device.
        auto texture = std::make_unique<Texture>(name, resourcetype::Texture, settings);
        texture->load();
        texture->realize();
        return texture;
    }

    CapturingDevice device;
    TextureSettings settings;
};

TEST_F(TextureResource, ADdsTwinIsPreferredWhenItExists) {
    convert("-size 4x4 xc:red grass.png");
    // stone.dds is 8 x 8 while stone.png is 4 x 4, so the recorded width shows which file was
    // used.
    convert("-size 8x8 xc:red -define dds:compression=none -define dds:mipmaps=0 stone.dds");
    convert("-size 4x4 xc:red stone.png");
    auto grass = make("grass.png");
    EXPECT_TRUE(grass->isUploaded());
    EXPECT_EQ(device.last.format, PF_BYTE_RGB24);
    EXPECT_EQ(device.last.width, 4);
    auto stone = make("stone.png");
    EXPECT_TRUE(stone->isUploaded());
    // The blue-first format and width 8 show the DDS was read in place of the requested PNG.
    EXPECT_EQ(device.last.format, PF_BYTE_BGR24);
    EXPECT_EQ(device.last.width, 8);
    // The pixels are gone once the device has them.
    EXPECT_FALSE(stone->isImageLoaded());
    EXPECT_TRUE(stone->getImage().data.empty());
    // The size is still known after the pixels are released.
    EXPECT_EQ(stone->getWidth(), 8);
    // A name without an extension is read as named (and no reader takes it).
    convert("-size 4x4 xc:red plain.dds");
    // plain.dds exists, but "plain" is read as named, so no file is found.
    auto plain = make("plain");
    EXPECT_FALSE(plain->isImageLoaded());
    EXPECT_FALSE(plain->isUploaded());
}

TEST_F(TextureResource, UploadRefusesWhatTheDeviceCannotTake) {
    convert("-size 300x300 xc:red npot.png");
    convert("-size 128x128 xc:red big.png");
    convert("-size 4x4 xc:gray -alpha set -define png:color-type=4 greyalpha.png");
    struct Case {
        const char* name;
        bool npot;
        int maxSize;
        std::string message;
    };
    // 300 x 300 is refused only when the device lacks non-power-of-two support; 128 exceeds a
    // limit of 64; the two-channel grey-plus-alpha file is refused for its channel count.
    const Case cases[] = {
        {"npot.png", false, 4096, "Error: Texture, width or height doesn't equal 2^n\n"},
        {"npot.png", true, 4096, ""},
        {"big.png", true, 64, "Error: Texture, width or height to big\n"},
        {"greyalpha.png", true, 4096, "Error: Texture, invalid number of channels (greyalpha.png)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.npot = c.npot;
        device.maxSize = c.maxSize;
        // Each case resets the count and the log, so expectations see only this case.
        device.created = 0;
        log.clear();
        auto texture = make(c.name);
        EXPECT_EQ(texture->isUploaded(), c.message.empty());
        EXPECT_EQ(device.created, c.message.empty() ? 1 : 0);
        EXPECT_EQ(log.text(), c.message);
        // The pixels are released whether or not the upload succeeded.
        EXPECT_TRUE(texture->getImage().data.empty());
    }
}

TEST_F(TextureResource, DescriptorFollowsMipChainAndFilterSettings) {
    // The tool's chain for 16 x 16 is five levels, so the last index is 4.
    convert("-size 16x16 xc:red -alpha set -define dds:compression=dxt5 chain.dds");
    convert("-size 16x16 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0 single.dds");
    convert("-size 16x16 xc:red plain.png");

    make("chain.dds");
    EXPECT_EQ(device.last.format, PF_DXT5);
    EXPECT_TRUE(device.last.dataHasMipmaps);
    EXPECT_EQ(device.last.maxMipLevels, 4u);
    EXPECT_EQ(device.last.mipFilter, FILTER_POINT);
    EXPECT_EQ(device.last.minFilter, FILTER_LINEAR);
    EXPECT_EQ(device.last.wrapS, WRAP_REPEAT);
    EXPECT_EQ(device.last.usage, unsigned(USAGE_STATIC | USAGE_WRITE_ONLY));

    // A compressed image without a chain asks for its one level only.
    make("single.dds");
    EXPECT_EQ(device.last.format, PF_DXT1_A);
    EXPECT_FALSE(device.last.dataHasMipmaps);
    EXPECT_EQ(device.last.maxMipLevels, 0u);

    // Settings carry over to the later make calls, so trilinear stays on in the anisotropy case
    // below.
    settings.trilinear = true;
    make("plain.png");
    EXPECT_FALSE(device.last.dataHasMipmaps);
    // The PNG carries no chain, yet the descriptor must ask for at least the 4 further levels a 16
    // x 16 image has.
    EXPECT_GE(device.last.maxMipLevels, 4u);
    EXPECT_EQ(device.last.mipFilter, FILTER_LINEAR);

    settings.anisotropy = 4.0f;
    make("plain.png");
    EXPECT_EQ(device.last.minFilter, FILTER_ANISOTROPIC);
    EXPECT_EQ(device.last.magFilter, FILTER_ANISOTROPIC);
    EXPECT_EQ(device.last.mipFilter, FILTER_LINEAR);
    EXPECT_FLOAT_EQ(device.last.maxAnisotropy, 4.0f);

    // Dropping the top level leaves 8 x 8 with levels up to index 3.
    settings.skipMipmaps = 1;
    make("chain.dds");
    EXPECT_EQ(device.last.width, 8);
    EXPECT_EQ(device.last.maxMipLevels, 3u);
}

TEST_F(TextureResource, CubeMapChainsReachTheDeviceLevelByLevel) {
    DdsHeader h;
    h.width = h.height = 4;
    // The caps values are taken as given for a cube map file with a mip chain.
    h.caps1 = 0x1000 | 0x8 | 0x400000;
    h.caps2 = 0x200 | 0xfc00;
    h.mipMapCount = 3;
    // Three bytes per pixel: 4x4, 2x2 and 1x1 levels are 48, 12 and 3 bytes, 63 per face.
    const size_t level[3] = {16 * 3, 4 * 3, 1 * 3};
    const size_t face = level[0] + level[1] + level[2];
    std::vector<uint8_t> file = h.build(face * 6);
    // Byte value: face * 10 + level.
    for (int f = 0; f < 6; ++f) {
        // The file stores each face's whole chain in turn, after a 128-byte header.
        size_t at = 128 + f * face;
        for (int l = 0; l < 3; ++l) {
            std::fill_n(file.begin() + at, level[l], static_cast<uint8_t>(f * 10 + l));
            at += level[l];
        }
    }
    writeBytes("sky.dds", file);
    auto sky = make("sky.dds");
    ASSERT_TRUE(sky->isUploaded()) << log.text();
    EXPECT_EQ(device.last.type, TEXTURE_CUBE);
    ASSERT_EQ(device.lastData.size(), face * 6);
    size_t at = 0;
    // The device must receive the data level by level, each level holding all six faces. The first
    // byte of each chunk names its face and level, so level 1 of face 2 reads 21.
    for (int l = 0; l < 3; ++l)
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(device.lastData[at], f * 10 + l) << "level " << l << " face " << f;
            at += level[l];
        }
}

TEST_F(TextureResource, ThroughTheResourceManager) {
    registerTextureResourceLoader(settings);
    convert("-size 4x4 xc:blue sky.png");
    ResourceManager& manager = ResourceManager::instance();
    // The manager loads through the registered texture loader; the last argument is true in every
    // call here.
    auto* texture = dynamic_cast<Texture*>(manager.load("sky.png", resourcetype::Texture, nullptr, true));
    ASSERT_NE(texture, nullptr) << log.text();
    EXPECT_TRUE(texture->isReady());
    EXPECT_NE(texture->getTextureObject(), nullptr);
    // A second load of the same name returns the same object, so two releases balance the two
    // loads.
    EXPECT_EQ(manager.load("sky.png", resourcetype::Texture, nullptr, true), texture);
    manager.release(texture);
    manager.release(texture);

    log.clear();
    EXPECT_EQ(manager.load("missing.png", resourcetype::Texture, nullptr, true), nullptr);
    EXPECT_EQ(log.text(), "Error: Can't load resource: missing.png\n");
    // Shut down so the shared manager holds nothing into the next test.
    manager.shutdown();
}

TEST_F(TextureResource, WrappedDeviceTexturesAreReadyAndOwned) {
    TextureDesc desc;
    desc.width = desc.height = 8;
    // The texture wraps an object already created on the device, with false as the last argument.
    Texture wrapped("generated", device.createTexture(desc), false);
    EXPECT_TRUE(wrapped.isReady());
    EXPECT_TRUE(wrapped.isUploaded());
    EXPECT_EQ(wrapped.getWidth(), 8);
    ASSERT_NE(wrapped.getReloader(), nullptr);
    // The wrapped texture has a reloader, and reloading it must succeed.
    EXPECT_TRUE(wrapped.getReloader()->reload(&wrapped));
}

}  // namespace

// Density map files: TRLE written and read back, the order in which a
// map's files are tried, damaged files (refused with one line, the map
// left unloaded and never overwritten by an empty save), and the rules
// for the saved file's name.

#include "TerrainTestSupport.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "terrain/DensityMap.h"
#include "terrain/HeightField.h"
#include "terrain/TrleFormat.h"

#include <fstream>
#include <sys/stat.h>
#include <iterator>
#include <random>

namespace {

// Builds the 21-byte TRLE header: the four magic characters, one version byte, then width, height,
// value width and payload length, each as four little-endian bytes. This is why the tests below
// take `substr(21)` as the payload.
std::string header(uint32_t width, uint32_t height, uint32_t valueWidth, uint32_t payload, uint8_t version = 1) {
    std::string h = "TRLE";
    h.push_back(static_cast<char>(version));
    for (uint32_t v : {width, height, valueWidth, payload})
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return h;
}

// Reads the whole file into a string. A file that is missing or cannot be opened gives an empty
// string, so the tests use emptiness to show that nothing was written.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the map under the name `resourceName` derives from the file and description, then calls
// `load` directly, without going through the resource manager.
RefPtr<DensityMap> loadMap(const std::string& file, int channels, int typeChannels = 0) {
    DensityMapDesc desc;
    desc.numChannels = channels;
    desc.numTypeIndexChannels = typeChannels;
    RefPtr<DensityMap> map(new DensityMap(DensityMap::resourceName(file, desc), resourcetype::DensityMap, desc));
    map->load();
    return map;
}

// The ten payload bytes must decode to the sixteen listed pixels, and writing them back must give
// the identical file, header included.
TEST(DensityMapFile, TheFormatsExampleIsAFourByFourMap) {
    // 1,1,1,1 0,0,0,0 2,2,2,2 2,2,2,3 as the format's example encodes it.
    const std::string payload = {1, 1, 2, 0, 0, 2, 2, 2, 5, 3};
    const std::string file = header(4, 4, 1, 10) + payload;
    DensityMapDesc desc;
    desc.numChannels = 2;
    int size = 0;
    BitVector bits;
    std::string reason;
    ASSERT_TRUE(trle::read(reinterpret_cast<const uint8_t*>(file.data()), file.size(), desc, size, bits, reason))
        << reason;
    EXPECT_EQ(size, 4);
    const uint32_t expected[16] = {1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 3};
    // Two channels make each pixel two bits wide, so pixel i starts at bit 2 * i.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits.get(static_cast<uint64_t>(i) * 2, 2), expected[i]) << i;
    std::string written;
    ASSERT_TRUE(trle::write(bits, size, desc, written));
    EXPECT_EQ(written, file);
}

// Each case pairs a damaged header or length with the good payload. Every one must be refused with
// a non-empty reason.
TEST(DensityMapFile, DamagedFilesAreRefused) {
    const std::string good = header(4, 4, 1, 10) + std::string{1, 1, 2, 0, 0, 2, 2, 2, 5, 3};
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Only the second magic character is changed, so a check of just the first byte would let this
    // case through.
    std::string magic = good;
    magic[1] = 'X';
    const Case cases[] = {
        {"empty", ""},
        {"20 bytes", good.substr(0, 20)},
        {"magic", magic},
        {"version", header(4, 4, 1, 10, 2) + good.substr(21)},
        {"not square", header(4, 2, 1, 10) + good.substr(21)},
        {"payload beyond the file", header(4, 4, 1, 11) + good.substr(21)},
        {"huge map", header(0x7fffffff, 0x7fffffff, 1, 10) + good.substr(21)},
        {"short payload for the map", header(4096, 4096, 1, 10) + good.substr(21)},
        {"fewer pixels", header(4, 4, 1, 9) + good.substr(21, 9)},
        {"more pixels", header(3, 3, 1, 10) + good.substr(21)},
        {"empty map", header(0, 0, 1, 0)},
        {"width 3", header(4, 4, 3, 10) + good.substr(21)},
    };
    LogCapture log;
    for (const Case& c : cases) {
        DensityMapDesc desc;
        desc.numChannels = 2;
        // `size` starts at 7 so that the check below proves a refused read resets it to 0.
        int size = 7;
        BitVector bits;
        std::string reason;
        EXPECT_FALSE(trle::read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), desc, size, bits,
                                reason))
            << c.what;
        EXPECT_EQ(size, 0) << c.what;
        EXPECT_TRUE(bits.empty()) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
    // Only the "width 3" case has a value width other than 1 or 2, which is what this logged line
    // names.
    EXPECT_TRUE(log.contains("RLEUtil: decoding to BitVector is only supported with input char width 1 or 2"));
}

// The folder name contains a dot, so the extension rule must act on the file part only.
TEST(DensityMapFile, LoadOrderSavingAndTheFileNameRules) {
    TerrainFolder folder;
    LogCapture log;
    mkdir(folder.path("maps.v2").c_str(), 0755);
    // An image: the first byte of each pixel gives channels 0 ... 7.
    folder.save("maps.v2/grass.png", rgbImage(8, 8, [](int x, int z, uint8_t* p) {
        // Pixel (x, z) gets x + 8z in its first byte, 0 to 63. With three channels, for example,
        // pixel (5, 1) holds 13 & 7 = 5.
        p[0] = static_cast<uint8_t>(x + 8 * z);
        p[1] = 0xff;
        p[2] = 0;
    }));
    RefPtr<DensityMap> fromImage = loadMap("maps.v2/grass.png", 3);
    ASSERT_TRUE(fromImage->isMapLoaded()) << log.text();
    EXPECT_EQ(fromImage->getSize(), 8);
    EXPECT_EQ(fromImage->getChannels(5, 1, 0, 3), static_cast<uint32_t>((5 + 8) & 7));
    // Saving replaces the extension of the file name only.
    fromImage->setChannels(2, 2, 0, 3, 6);
    EXPECT_TRUE(fromImage->save("maps.v2/grass.png"));
    EXPECT_FALSE(fileBytes(folder.path("maps.v2/grass.trle")).empty());
    EXPECT_EQ(DensityMap::trleFileName("maps.v2/grass"), "maps.v2/grass.trle");
    // Only the final extension is replaced; the dotted folder and the inner dot stay.
    EXPECT_EQ(DensityMap::trleFileName("a.b/c.d.png"), "a.b/c.d.trle");
    // Now its ".trle" twin is read in place of the image.
    RefPtr<DensityMap> twin = loadMap("maps.v2/grass.png", 3);
    EXPECT_EQ(twin->getChannels(2, 2, 0, 3), 6u);
    RefPtr<DensityMap> direct = loadMap("maps.v2/grass.trle", 3);
    EXPECT_EQ(direct->getChannels(2, 2, 0, 3), 6u);
    // More than 16 channels have no file form.
    RefPtr<DensityMap> wide = loadMap("maps.v2/grass.png", 20);
    ASSERT_TRUE(wide->isMapLoaded());
    log.clear();
    EXPECT_FALSE(wide->save("maps.v2/wide.png"));
    EXPECT_TRUE(log.contains("has 20 channels")) << log.text();
    EXPECT_TRUE(fileBytes(folder.path("maps.v2/wide.trle")).empty());
    EXPECT_TRUE(log.text().find("Error") != std::string::npos);
}

TEST(DensityMapFile, ADamagedFileLeavesTheMapEmptyAndIsNotOverwritten) {
    TerrainFolder folder;
    LogCapture log;
    // The header claims 200 payload bytes, but only five follow.
    const std::string damaged = header(4, 4, 1, 200) + "short";
    folder.write("broken.trle", damaged);
    RefPtr<DensityMap> map = loadMap("broken.trle", 4);
    EXPECT_FALSE(map->isMapLoaded());
    // A single log line, naming the file, is all a refused file produces.
    EXPECT_EQ(log.count("\n"), 1u) << log.text();
    EXPECT_TRUE(log.contains("'broken.trle'")) << log.text();
    // Reads answer 0 through the layers; saving writes nothing.
    EXPECT_FALSE(map->save("broken.trle"));
    EXPECT_EQ(fileBytes(folder.path("broken.trle")), damaged);
    // A missing file: a warning, an empty map.
    log.clear();
    RefPtr<DensityMap> missing = loadMap("nothing.png", 1);
    EXPECT_FALSE(missing->isMapLoaded());
    EXPECT_TRUE(log.contains("Warning: density map 'nothing.png' not found")) << log.text();
    // A folder that does not exist cannot be written: false, logged.
    RefPtr<DensityMap> made(new DensityMap("made", resourcetype::DensityMap, DensityMapDesc()));
    made->create(4);
    log.clear();
    EXPECT_FALSE(made->save("no/such/folder/made.png"));
    // The error names the `.trle` path, showing the extension rule runs before the write is tried.
    EXPECT_TRUE(log.contains("Error: Can't write density map 'no/such/folder/made.trle'")) << log.text();
}

// Maps are shared through the key `resourceName(file, desc)`. The same description returns the
// same object, and a different channel count returns a different one.
TEST(DensityMapFile, TheResourceManagerSharesAMapPerFileAndDescription) {
    TerrainFolder folder;
    registerDensityMapResourceLoader();
    folder.save("d.png", rgbImage(4, 4, [](int, int, uint8_t* p) { p[0] = 1; }));
    DensityMapDesc one, two;
    two.numChannels = 2;
    auto load = [](const DensityMapDesc& d) {
        return static_cast<DensityMap*>(ResourceManager::instance().load(DensityMap::resourceName("d.png", d),
                                                                         resourcetype::DensityMap, &d, true));
    };
    DensityMap* a = load(one);
    DensityMap* b = load(one);
    DensityMap* c = load(two);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->getFileName(), "d.png");
    EXPECT_EQ(c->getNumChannels(), 2);
    // Each of the three loads is released, `a` twice since `b` is the same object, before the
    // manager shuts down.
    for (DensityMap* m : {a, b, c}) ResourceManager::instance().release(m);
    ResourceManager::instance().shutdown();
}

}  // namespace

namespace {

// Truncated and randomly damaged density map and height map files never
// crash the readers nor read outside their data (the sanitizer build
// checks); what is accepted is a whole map.
TEST(DensityMapFile, DamagedTrleAndHeightMapBytesAreReadSafely) {
    // The fixed seed makes every round's damage the same from run to run.
    std::mt19937 random(14);
    DensityMapDesc desc;
    desc.numChannels = 6;
    std::vector<uint8_t> payload;
    BitVector map(32 * 32 * 6);
    // `(i / 7) % 5` gives runs of seven equal pixels, so the written file holds real runs for the
    // damage to land in.
    for (int i = 0; i < 32 * 32; ++i) map.set(static_cast<uint64_t>(i) * 6, 6, (i / 7) % 5);
    std::string file;
    ASSERT_TRUE(trle::write(map, 32, desc, file));
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = file;
        // Every third round first cuts the file to a random length shorter than the whole.
        if (round % 3 == 0) damaged.resize(random() % file.size());
        // One to four random bytes are then overwritten, if any bytes remain.
        for (int k = 0, n = 1 + random() % 4; k < n && !damaged.empty(); ++k)
            damaged[random() % damaged.size()] = static_cast<char>(random());
        int size = 0;
        BitVector bits;
        std::string reason;
        // An accepted file must give exactly size * size * 6 bits. A refused one must give a
        // reason.
        if (trle::read(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), desc, size, bits, reason))
            ASSERT_EQ(bits.size(), static_cast<uint64_t>(size) * size * 6);
        else
            ASSERT_FALSE(reason.empty());
    }

    // A 9 x 9 height image; `x * 3000 + z` makes every sample distinct.
    ImageData height = greyImage(9, 9, true, [](int x, int z) { return x * 3000 + z; });
    std::string png;
    ASSERT_TRUE(imageio::writePng(height, png));
    LogCapture quiet;
    for (int round = 0; round < 120; ++round) {
        std::string damaged = png;
        if (round % 3 == 0) damaged.resize(random() % png.size());
        for (int k = 0, n = 1 + random() % 3; k < n && !damaged.empty(); ++k)
            damaged[random() % damaged.size()] = static_cast<char>(random());
        ImageData image;
        // Damaged images the PNG reader refuses are skipped; only the ones it accepts reach the
        // height field.
        if (!imageio::readPng("damaged.png", reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(),
                              image, true))
            continue;
        HeightField field;
        if (field.load(image, "damaged.png")) {
            // A field that loads must have the padded size for the image width.
            ASSERT_EQ(field.getSize(), HeightField::paddedSize(image.width));
            // Sampling at x equal to the field size reaches its far edge.
            field.getInterpolatedHeight(static_cast<float>(field.getSize()), 0.5f);
        }
    }
}

}  // namespace

#pragma once
#include "base/util/BitVector.h"
#include "base/util/RefPtr.h"
#include "resource/Resource.h"
#include "terrain/DensityMapDesc.h"

#include <cstdint>
#include <string>
#include <vector>

class IDensityMapListener;

// A square grid laid over a terrain in which every pixel holds a few bits
// ("channels"): pixel (x, z) holds bits (z x S + x) x numChannels ... +
// numChannels - 1, bit k being channel k; the first numTypeIndexChannels
// form its type index. A shared resource (type 4) keyed by file and
// description. A map whose file is missing or damaged stays unloaded:
// every read answers 0 and saving writes nothing.
class DensityMap : public Resource {
public:
    DensityMap(const std::string& name, int resourceType, const DensityMapDesc& desc);
    ~DensityMap() override;

    const char* getClassName() const override { return "DensityMap"; }

    // The resource name of a file with a description.
    static std::string resourceName(const std::string& fileName, const DensityMapDesc& desc);
    // `fileName` with its file name's extension (from its last ".")
    // replaced by ".trle", or ".trle" appended when it has none; dots in
    // folder names stay.
    static std::string trleFileName(const std::string& fileName);

    // Reads the file: a name ending in ".trle" as TRLE; else its ".trle"
    // twin when that opens; else the image, whose pixels' first bytes give
    // channels 0 ... 7. Always succeeds as a resource.
    bool load() override;
    bool realize() override;
    void unrealize() override {}
    void unload() override;

    // A map made in memory (tools, tests): all channels clear.
    void create(int size);

    const std::string& getFileName() const { return m_fileName; }
    const DensityMapDesc& getDesc() const { return m_desc; }
    int getNumChannels() const { return m_desc.numChannels; }
    int getNumTypeIndexChannels() const { return m_desc.numTypeIndexChannels; }
    bool isMapLoaded() const { return m_size > 0; }
    // S, the pixels per side (0 when not loaded).
    int getSize() const { return m_size; }

    // The first bit of a pixel.
    uint64_t pixelBit(int x, int z) const {
        return (static_cast<uint64_t>(z) * static_cast<uint64_t>(m_size) + static_cast<uint64_t>(x)) *
               static_cast<uint64_t>(m_desc.numChannels);
    }
    // Channels first ... first + count - 1 of a pixel as one value.
    uint32_t getChannels(int x, int z, int first, int count) const {
        return m_bits.get(pixelBit(x, z) + static_cast<uint64_t>(first), count);
    }
    void setChannels(int x, int z, int first, int count, uint32_t value) {
        m_bits.set(pixelBit(x, z) + static_cast<uint64_t>(first), count, value);
    }
    uint32_t getTypeIndex(int x, int z) const {
        return m_desc.numTypeIndexChannels > 0 ? getChannels(x, z, 0, m_desc.numTypeIndexChannels) : 0;
    }
    BitVector& getBits() { return m_bits; }
    const BitVector& getBits() const { return m_bits; }

    // Writes the map as TRLE to `fileName` with its extension replaced
    // (trleFileName), replacing the file atomically. False, logged, when
    // the map is not loaded, has more than 16 channels or cannot be
    // written.
    bool save(const std::string& fileName) const;

    void addListener(IDensityMapListener* listener);
    void removeListener(IDensityMapListener* listener);
    size_t getNumListeners() const { return m_listeners.size(); }
    // Tells each listener whose channel range overlaps [first, first +
    // count), or every listener when the range starts within the type
    // index, that the pixel rectangle changed.
    void regionChanged(int first, int count, int x, int z, int width, int height);

private:
    bool readTrle(const std::string& path);
    bool readImage(const std::string& path);

    std::string m_fileName;
    DensityMapDesc m_desc;
    int m_size = 0;
    BitVector m_bits;
    std::vector<IDensityMapListener*> m_listeners;
};

// The shared map of a file with a description through the resource
// manager (an unloaded map when the file is missing or damaged); null only
// when the manager has no density map loader.
RefPtr<DensityMap> loadDensityMap(const std::string& fileName, int numChannels, int numTypeIndexChannels);

// Registers the loader of resource type 4 (density maps; the descriptor is
// a DensityMapDesc) with the resource manager.
void registerDensityMapResourceLoader();

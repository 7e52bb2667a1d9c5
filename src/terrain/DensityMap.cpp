/*
 * Loads, builds and saves density maps as shared resources and tells listeners of changed regions.
 * A map's resource name carries its file name and channel counts, and the constructor cuts the
 * file name back out of it. load then reads a TRLE file, a TRLE twin or an image and always
 * reports success, leaving the map unloaded (size 0) when nothing could be read. Pixel bits live
 * in one BitVector of S x S x numChannels bits, and listeners are plain pointers kept once each
 * and called from regionChanged.
 */
#include "terrain/DensityMap.h"

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "resource/image/ImageIO.h"
#include "resource/image/ImageLimits.h"
#include "terrain/IDensityMapListener.h"
#include "terrain/TrleFormat.h"

#include <algorithm>
#include <memory>

namespace {

// Sits between the file name and the description in resource names; its first occurrence marks
// where the file name ends.
const char kNameSeparator[] = "|densityMap|";

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool fileOpens(const std::string& name) {
    std::unique_ptr<File> file(FileSystem::instance().openFile(name, File::Read));
    return file && file->isOpen();
}

}  // namespace

DensityMap::DensityMap(const std::string& name, int resourceType, const DensityMapDesc& desc)
    : Resource(name, resourceType, true), m_desc(desc) {
    // A name without the separator is taken whole as the file name.
    const size_t separator = name.find(kNameSeparator);
    m_fileName = separator == std::string::npos ? name : name.substr(0, separator);
}

DensityMap::~DensityMap() = default;

// For example "maps/grass.png" with 3 channels, 1 of them type index, gives
// "maps/grass.png|densityMap|3|1", so two descriptions of one file make two distinct resources.
std::string DensityMap::resourceName(const std::string& fileName, const DensityMapDesc& desc) {
    return fileName + kNameSeparator + std::to_string(desc.numChannels) + "|" +
           std::to_string(desc.numTypeIndexChannels);
}

std::string DensityMap::trleFileName(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/map" gives "a.b/map.trle", while
    // "maps/g.png" gives "maps/g.trle".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ".trle";
    return fileName.substr(0, dot) + ".trle";
}

bool DensityMap::load() {
    // Cleared first so a refused or failed read leaves the map unloaded rather than holding old
    // data.
    m_size = 0;
    m_bits.clear();
    if (m_desc.numChannels < 1 || m_desc.numChannels > DensityMapDesc::kMaxChannels ||
        m_desc.numTypeIndexChannels < 0 || m_desc.numTypeIndexChannels > m_desc.numChannels) {
        logger() << "Error: density map '" << m_fileName << "' with " << m_desc.numChannels << " channels and "
                 << m_desc.numTypeIndexChannels << " type index channels cannot be read\n";
    } else if (m_fileName.size() >= 5 && endsWith(m_fileName, ".trle")) {
        readTrle(m_fileName);
    } else {
        const std::string twin = trleFileName(m_fileName);
        // The twin wins over the image whenever it opens.
        if (fileOpens(twin)) readTrle(twin);
        else readImage(m_fileName);
    }
    // The resource exists either way: its layers are made and find it empty.
    m_loaded = true;
    return true;
}

bool DensityMap::realize() {
    m_ready = true;
    return true;
}

void DensityMap::unload() {
    m_size = 0;
    m_bits.clear();
    m_loaded = false;
    m_ready = false;
}

void DensityMap::create(int size) {
    // A negative size becomes 0, which leaves the map unloaded; 512 pixels a side with 4 channels
    // take 512 x 512 x 4 = 1,048,576 bits.
    m_size = std::max(size, 0);
    m_bits.resize(static_cast<uint64_t>(m_size) * m_size * static_cast<uint64_t>(m_desc.numChannels));
    m_loaded = m_ready = true;
}

bool DensityMap::readTrle(const std::string& path) {
    std::vector<char> bytes;
    if (!FileSystem::instance().readFile(path, bytes)) {
        logger() << "Warning: density map '" << path << "' not found\n";
        return false;
    }
    std::string reason;
    int size = 0;
    if (!trle::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m_desc, size, m_bits, reason)) {
        logger() << "Error: density map '" << path << "' not loaded: " << reason << "\n";
        return false;
    }
    // The size is set only after a successful read, so a damaged file keeps the map unloaded.
    m_size = size;
    return true;
}

bool DensityMap::readImage(const std::string& path) {
    ImageData image;
    if (!imageio::loadImage(path, false, 0, image)) {
        logger() << "Warning: density map '" << path << "' not found\n";
        return false;
    }
    // Widened to 64 bits so width x height cannot overflow before the checks.
    const uint64_t pixels = static_cast<uint64_t>(image.width) * image.height;
    if (image.width != image.height || image.isCompressed() || image.channels < 1 ||
        image.data.size() < pixels * image.channels) {
        logger() << "Error: density map '" << path << "' not loaded: the image is not square\n";
        return false;
    }
    // Compares the map's bits with the decoder's byte limit expressed in bits.
    if (pixels * static_cast<uint64_t>(m_desc.numChannels) > imagelimits::kMaxDecodedBytes * 8) {
        logger() << "Error: density map '" << path << "' not loaded: too large\n";
        return false;
    }
    create(image.width);
    // Only each pixel's first byte is used, giving at most channels 0 ... 7; with 3 channels the
    // mask is 0b111, so a byte of 0x0D stores 5.
    const int bitsPerPixel = std::min(m_desc.numChannels, 8);
    const uint32_t mask = static_cast<uint32_t>(BitVector::maskOf(bitsPerPixel));
    for (int z = 0; z < m_size; ++z)
        for (int x = 0; x < m_size; ++x) {
            const uint8_t first = image.data[(static_cast<size_t>(z) * m_size + x) * image.channels];
            if (first & mask) setChannels(x, z, 0, bitsPerPixel, first & mask);
        }
    return true;
}

bool DensityMap::save(const std::string& fileName) const {
    const std::string path = trleFileName(fileName);
    if (!isMapLoaded()) {
        logger() << "Error: density map '" << m_fileName << "' is not loaded; '" << path << "' is not written\n";
        return false;
    }
    if (m_desc.numChannels > DensityMapDesc::kMaxFileChannels) {
        logger() << "Error: density map '" << m_fileName << "' has " << m_desc.numChannels
                 << " channels; files hold at most " << DensityMapDesc::kMaxFileChannels << ", '" << path
                 << "' is not written\n";
        return false;
    }
    std::string bytes;
    // A failed encoding and a failed atomic replace log the same message.
    if (!trle::write(m_bits, m_size, m_desc, bytes) || !FileSystem::instance().writeFileAtomically(path, bytes)) {
        logger() << "Error: Can't write density map '" << path << "'\n";
        return false;
    }
    return true;
}

void DensityMap::addListener(IDensityMapListener* listener) {
    // Null and already-registered listeners are ignored.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void DensityMap::removeListener(IDensityMapListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void DensityMap::regionChanged(int first, int count, int x, int z, int width, int height) {
    // Calls go over a copy, so a listener may add or remove listeners from inside its callback
    // without upsetting the loop.
    const std::vector<IDensityMapListener*> listeners(m_listeners);
    for (IDensityMapListener* l : listeners) {
        const int offset = l->getDensityChannelOffset(), channels = l->getDensityChannelCount();
        // Half-open ranges: a listener at offset 2 with 3 channels overlaps a change of channel 4
        // (2 < 5 and 4 < 5) but not one of channel 5 (5 < 5 fails).
        const bool overlaps = offset < first + count && first < offset + channels;
        // A change that starts inside the type index reaches every listener, whatever its
        // channels.
        if (overlaps || first < m_desc.numTypeIndexChannels) l->densityRegionChanged(x, z, width, height);
    }
}

void registerDensityMapResourceLoader() {
    ResourceManager::instance().registerLoader(
        resourcetype::DensityMap, std::make_unique<GenericResourceDescLoader<DensityMap, DensityMapDesc>>(
                                      resourcetype::DensityMap));
}

RefPtr<DensityMap> loadDensityMap(const std::string& fileName, int numChannels, int numTypeIndexChannels) {
    DensityMapDesc desc;
    desc.numChannels = numChannels;
    desc.numTypeIndexChannels = numTypeIndexChannels;
    Resource* resource = ResourceManager::instance().load(DensityMap::resourceName(fileName, desc),
                                                          resourcetype::DensityMap, &desc, true);
    // When the resource is of another type the cast gives null, and the manager's reference is
    // released so it is not leaked.
    RefPtr<DensityMap> map = RefPtr<DensityMap>::adopt(dynamic_cast<DensityMap*>(resource));
    if (!map && resource) ResourceManager::instance().release(resource);
    return map;
}

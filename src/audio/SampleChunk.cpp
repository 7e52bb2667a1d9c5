/*
 * Decodes a whole Ogg Vorbis or WAV file into PCM and uploads it into one device buffer,
 * downmixing to mono first for spatial chunks. A file-local loader is registered for the plain and
 * spatial sample types. It creates the chunk (a SampleChunkSpat for spatial ones) with the path
 * from the load descriptor, falling back to the resource name. Once load has succeeded, later
 * calls return at once; realize marks the chunk ready only when it is loaded, and unload destroys
 * the buffer.
 */
#include "audio/SampleChunk.h"

#include "audio/AudioBufferDesc.h"
#include "audio/IAudioBuffer.h"
#include "audio/IAudioServices.h"
#include "audio/ISoundDevice.h"
#include "audio/PcmData.h"
#include "audio/SampleChunkSpat.h"
#include "audio/VorbisDecoder.h"
#include "audio/WavReader.h"
#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/util/StringUtil.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"

SampleChunk::SampleChunk(const std::string& name, int resourceType, IAudioServices& services)
    : SampleChunk(name, name, resourceType, services, false) {}

SampleChunk::SampleChunk(const std::string& name, const std::string& path, int resourceType,
                         IAudioServices& services, bool spatial)
    : Resource(name, resourceType, true), m_services(services), m_path(path), m_spatial(spatial) {}

std::string SampleChunk::resourceName(const std::string& file, bool spatial) {
    // For example, "boom.wav" used in 3-D becomes "boom.wav (3D)", so its mono chunk never
    // collides with the stereo one.
    return spatial ? file + " (3D)" : file;
}

SampleChunk::~SampleChunk() { m_buffer.reset(); }

bool SampleChunk::load() {
    if (m_loaded) return true;
    ISoundDevice* device = m_services.getSoundDevice();
    if (!device) return false;
    const std::string& path = m_path;
    const std::string lower = stringutil::toLower(path);
    PcmData pcm;
    // The type test is a substring search on the lowercased path, so "Music.OGG" matches, and so
    // does a path with ".ogg" in a folder name.
    if (lower.find(".ogg") != std::string::npos) {
        VorbisDecoder decoder;
        // A missing or undecodable file still makes an (empty) buffer.
        if (decoder.open(path) && !decoder.decodeAll(pcm, kMaxDecodedSampleBytes)) return false;
    } else if (lower.find(".wav") != std::string::npos) {
        std::unique_ptr<File> file(FileSystem::instance().openFile(path, File::Read));
        if (!file || !wavreader::read(*file, pcm)) return false;
    } else {
        return false;
    }
    if (m_spatial) pcm.downmixToMono();
    AudioBufferDesc desc;
    desc.format = pcm.format;
    desc.frequency = pcm.frequency;
    desc.channels = pcm.channels;
    // Empty PCM passes a null pointer with size 0 rather than the data pointer of an empty vector.
    desc.data = pcm.bytes.empty() ? nullptr : pcm.bytes.data();
    desc.size = static_cast<int>(pcm.bytes.size());
    m_buffer = device->createBuffer(desc);
    // Success depends only on the device returning a buffer; an empty buffer still counts as
    // loaded.
    m_loaded = m_buffer != nullptr;
    return m_loaded;
}

bool SampleChunk::realize() {
    m_ready = m_loaded;
    return m_ready;
}

void SampleChunk::unrealize() { m_ready = false; }

void SampleChunk::unload() {
    m_buffer.reset();
    m_loaded = false;
}

namespace {
class SampleChunkLoader : public ResourceLoader {
public:
    SampleChunkLoader(int type, IAudioServices& services) : ResourceLoader(type), m_services(services) {}
    Resource* create(const std::string& name, const void* descriptor) override {
        // The descriptor, when given, must point to a std::string path; without one the resource
        // name is used as the path.
        const std::string& path = descriptor ? *static_cast<const std::string*>(descriptor) : name;
        if (getResourceType() == resourcetype::SpatialSample)
            return new SampleChunkSpat(name, path, getResourceType(), m_services);
        return new SampleChunk(name, path, getResourceType(), m_services, false);
    }

private:
    IAudioServices& m_services;
};
}  // namespace

void registerSampleResourceLoaders(IAudioServices& services) {
    ResourceManager& manager = ResourceManager::instance();
    manager.registerLoader(resourcetype::Sample, std::make_unique<SampleChunkLoader>(resourcetype::Sample, services));
    manager.registerLoader(resourcetype::SpatialSample,
                           std::make_unique<SampleChunkLoader>(resourcetype::SpatialSample, services));
}

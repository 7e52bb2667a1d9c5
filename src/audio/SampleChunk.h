#pragma once
#include "resource/Resource.h"

#include <memory>
#include <string>

class IAudioBuffer;
class IAudioServices;

// Sound data of a file, shared by name (resource type 1): the whole sound
// decoded from an Ogg Vorbis file (".ogg" anywhere in the name, any letter
// case) or a WAV file (".wav"), held in one static device buffer. Each
// sample that uses it plays it through a source of its own.
class SampleChunk : public Resource {
public:
    // The chunk of `path`; the resource name is the path too unless the
    // loader was given another.
    SampleChunk(const std::string& name, int resourceType, IAudioServices& services);
    SampleChunk(const std::string& name, const std::string& path, int resourceType, IAudioServices& services,
                bool spatial);
    ~SampleChunk() override;

    const char* getClassName() const override { return "SampleChunk"; }

    // Decodes the file and makes the buffer. An Ogg file that cannot be
    // opened or decoded gives an empty buffer (the sample is silent); a
    // WAV file that cannot be read, a sound over the size limit or another
    // kind of file gives none, and the load fails.
    bool load() override;
    bool realize() override;
    void unrealize() override;
    // Destroys the buffer.
    void unload() override;

    IAudioBuffer* getBuffer() const { return m_buffer.get(); }
    bool isSpatial() const { return m_spatial; }
    const std::string& getPath() const { return m_path; }

    // The resource name the chunk of `file` has for 2-D or 3-D use. A file
    // used both ways has two chunks (stereo and mono), and two resources
    // may not share a name.
    static std::string resourceName(const std::string& file, bool spatial);

private:
    IAudioServices& m_services;
    std::string m_path;
    std::unique_ptr<IAudioBuffer> m_buffer;
    bool m_spatial;
};

// Registers the loaders of resource types 1 and 2 with the resource
// manager; their chunks make their buffers on the device `services`
// names when they load. The descriptor of a load, when given, is the file
// path (a std::string). Call once at engine initialisation.
void registerSampleResourceLoaders(IAudioServices& services);

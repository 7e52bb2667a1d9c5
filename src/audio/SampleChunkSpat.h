#pragma once
#include "audio/SampleChunk.h"

// The same data down-mixed to mono for 3-D sources (resource type 2).
class SampleChunkSpat : public SampleChunk {
public:
    SampleChunkSpat(const std::string& name, const std::string& path, int resourceType, IAudioServices& services)
        : SampleChunk(name, path, resourceType, services, true) {}

    const char* getClassName() const override { return "SampleChunkSpat"; }
};

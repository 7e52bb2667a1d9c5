#pragma once

// The frame profiler's sections the physics step opens and closes.
class IPhysicsProfiler {
public:
    enum Section {
        Physics = 7,
        DebugRendering = 8,
        CreateNewObjects = 9,
        Update = 10,
        RemoveObjects = 11,
        FetchResults = 15,
    };
    virtual ~IPhysicsProfiler() = default;
    virtual void beginSection(Section section) = 0;
    virtual void endSection(Section section) = 0;

    static const char* nameOf(Section section);
};

#pragma once
#include "base/util/Entity.h"
#include "base/util/RefCounted.h"

#include <memory>
#include <string>

// Shared, named data that is expensive to create (textures, samples,
// scripts, density maps). Brought into use in two stages: `load` reads or
// prepares the data, `realize` makes it usable; `unrealize` and `unload`
// undo them. Obtained and given back through the ResourceManager; the
// manager's load takes the first reference.
class Resource : public Entity, public RefCounted {
public:
    // Replaces the standard reload (unrealize, unload, load, realize).
    class CustomResourceReloader {
    public:
        virtual ~CustomResourceReloader() = default;
        virtual bool reload(Resource* resource) = 0;
    };
    // For resources made in memory: a reload leaves them as they are.
    class EmptyResourceReloader : public CustomResourceReloader {
    public:
        bool reload(Resource*) override { return true; }
    };

    Resource(const std::string& name, int resourceType, bool registerEntity);
    ~Resource() override;

    const char* getClassName() const override { return "Resource"; }

    virtual bool load() = 0;     // sets loaded
    virtual bool realize() = 0;  // sets ready
    virtual void unrealize() = 0;
    virtual void unload() = 0;

    bool isLoaded() const { return m_loaded; }
    bool isReady() const { return m_ready; }
    int getResourceType() const { return m_resourceType; }

    // Takes ownership; null restores the standard reload.
    void setReloader(std::unique_ptr<CustomResourceReloader> reloader) { m_reloader = std::move(reloader); }
    CustomResourceReloader* getReloader() const { return m_reloader.get(); }

protected:
    bool m_loaded = false;
    bool m_ready = false;

private:
    int m_resourceType;
    std::unique_ptr<CustomResourceReloader> m_reloader;
};

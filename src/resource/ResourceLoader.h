#pragma once
#include <string>

class Resource;

// Creates the resources of one type. The manager hands its untyped
// descriptor argument through to `create`.
class ResourceLoader {
public:
    explicit ResourceLoader(int resourceType) : m_resourceType(resourceType) {}
    virtual ~ResourceLoader() = default;

    // A new, not yet loaded resource (reference count 0), or null.
    virtual Resource* create(const std::string& name, const void* descriptor) = 0;
    int getResourceType() const { return m_resourceType; }

private:
    int m_resourceType;
};

// Constructs T(name, type); the descriptor is ignored.
template <typename T>
class GenericResourceLoader : public ResourceLoader {
public:
    using ResourceLoader::ResourceLoader;
    Resource* create(const std::string& name, const void*) override { return new T(name, getResourceType()); }
};

// Constructs T(name, type, descriptor), the descriptor being a Desc (a
// default Desc when none is given).
template <typename T, typename Desc>
class GenericResourceDescLoader : public ResourceLoader {
public:
    using ResourceLoader::ResourceLoader;
    Resource* create(const std::string& name, const void* descriptor) override {
        return descriptor ? new T(name, getResourceType(), *static_cast<const Desc*>(descriptor))
                          : new T(name, getResourceType(), Desc());
    }
};

#pragma once
#include "scenegraph/SceneLoadServices.h"
#include "scenegraph/i3d/I3DElementHandler.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

class TransformGroup;

// Loads "i3d" scene files (versions 1.5 and 1.6) into a new subtree. Each
// element kind is read by the handler installed for it: the scene graph's
// own (files, materials, meshes, curves, nodes, user attributes) come installed;
// subsystems above it install theirs (terrain, physics, sound, ...).
// Kinds without a handler are skipped.
class I3DLoader {
public:
    explicit I3DLoader(const SceneLoadServices& services);

    // Makes a new handler of `factory` for every load and hands it the
    // elements of `kinds` (replacing the handler those kinds had).
    void setHandler(std::initializer_list<i3d::Kind> kinds, I3DElementHandlerFactory factory);
    // Makes a new handler of `factory` for every load that reads further
    // attributes of the nodes of `kinds` (nodeCreated), replacing the one
    // those kinds had. Without one they are noted as skipped.
    void setNodeAttributeHandler(std::initializer_list<i3d::Kind> kinds, I3DElementHandlerFactory factory);

    // The root TransformGroup of the new, unlinked subtree; null when the
    // file cannot be read, is malformed XML or has the wrong version. A
    // failed load destroys what it built. onCreate callbacks run last.
    TransformGroup* load(const std::string& path, bool addPhysics) const;

    const SceneLoadServices& getServices() const { return m_services; }

private:
    SceneLoadServices m_services;
    std::vector<I3DElementHandlerFactory> m_factories;
    std::array<int, i3d::K_COUNT> m_factoryOfKind;  // index into m_factories, -1: none
    std::array<int, i3d::K_COUNT> m_attributeFactoryOfKind;
};

/*
 * Adds debug lines for every registered navigation mesh node and navigation path: paths draw
 * themselves, and a mesh node draws only while it has a parent.
 */
#include "scenegraph/nav/NavigationDebugLines.h"

#include "base/util/EntityRegistry.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"
#include "scenegraph/nav/NavigationPath.h"

#include <vector>

void addNavigationDebugLines(DebugLineList& lines) {
    // Only while the debug view is on, so a registry scan per frame is fine.
    std::vector<Entity*> found;
    EntityRegistry::instance().collectByClassBits(NavigationMeshScenegraphNode::kClassBit | NavigationPath::kClassBit,
                                                  found);
    for (Entity* e : found) {
        // An entity with the path bit is drawn as a path even if it also has the mesh bit.
        if (e->hasClassBits(NavigationPath::kClassBit)) {
            static_cast<NavigationPath*>(e)->addDebugLines(lines);
        } else {
            auto* node = static_cast<NavigationMeshScenegraphNode*>(e);
            if (node->getParent()) node->addDebugLines(lines);
        }
    }
}

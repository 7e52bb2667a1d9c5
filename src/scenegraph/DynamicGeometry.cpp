/*
 * Keeps the list of shapes showing a changing geometry and tells each of them when it changes.
 */
#include "scenegraph/DynamicGeometry.h"

#include "scenegraph/ScenegraphNode.h"

#include <algorithm>

DynamicGeometry::DynamicGeometry(const std::string& name, bool registerEntity, uint32_t kindFlags)
    : Geometry(name, registerEntity, kindFlags | KIND_DYNAMIC) {}

void DynamicGeometry::addUser(ActionListener* shape) {
    // Null and already-listed shapes are ignored, so each user is told only once.
    if (shape && std::find(m_users.begin(), m_users.end(), shape) == m_users.end()) m_users.push_back(shape);
}

void DynamicGeometry::removeUser(ActionListener* shape) {
    auto it = std::find(m_users.begin(), m_users.end(), shape);
    if (it != m_users.end()) m_users.erase(it);
}

void DynamicGeometry::notifyUsers() {
    // Iterates over a copy so that a listener may add or remove users during its callback.
    const std::vector<ActionListener*> users(m_users);
    for (ActionListener* u : users) u->actionPerformed(this, kGeometryChangedEvent, 0, 0);
}

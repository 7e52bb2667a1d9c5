#include "base/util/Entity.h"

#include "base/util/ActionListener.h"
#include "base/util/EntityRegistry.h"

#include <algorithm>

namespace {
int g_nextEntityId = 1;
}

int Entity::peekNextId() { return g_nextEntityId; }

Entity::Entity(const std::string& name, bool registerEntity)
    : m_registered(registerEntity), m_name(name), m_id(g_nextEntityId++) {
    if (m_registered) EntityRegistry::instance().insert(this);
}

Entity::~Entity() {
    // Leave the registry before telling the listeners: by now the derived
    // parts of the object are gone, so a listener that looks the id up (a
    // script deleting or using the entity again) must find nothing.
    if (m_registered) {
        EntityRegistry::instance().remove(m_id);
        m_registered = false;
    }
    // Notify from the last listener added to the first. Work on a copy so a
    // listener that changes the list cannot disturb the walk.
    std::vector<ActionListener*> listeners;
    listeners.swap(m_deleteListeners);
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->actionPerformed(this, ActionEvent::EntityDeleted, 0, 0);
}

void Entity::addDeleteListener(ActionListener* listener) {
    if (listener) m_deleteListeners.push_back(listener);
}

bool Entity::removeDeleteListener(ActionListener* listener) {
    auto it = std::find(m_deleteListeners.begin(), m_deleteListeners.end(), listener);
    if (it == m_deleteListeners.end()) return false;
    m_deleteListeners.erase(it);
    return true;
}

void destroyEntity(Entity* entity) { delete entity; }

/*
 * Keeps a process-wide map from listener id to live listener: the constructor enters each
 * listener, the destructor removes it and hands its table reference back to the script system, so
 * find returns only listeners not yet deleted.
 */
#include "base/util/ScriptingActionListener.h"

#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"

#include <unordered_map>
#include <vector>

namespace {
// Only ever incremented, so an id is not given to a second listener.
int g_nextListenerId = 0;

std::unordered_map<int, ScriptingActionListener*>& listenerMap() {
    static std::unordered_map<int, ScriptingActionListener*> map;
    return map;
}
}  // namespace

ScriptingActionListener::ScriptingActionListener(IScriptCallbacks& scripts, const std::string& functionName,
                                                 int tableRef)
    : m_scripts(scripts), m_functionName(functionName), m_tableRef(tableRef), m_listenerId(g_nextListenerId++) {
    listenerMap()[m_listenerId] = this;
}

ScriptingActionListener::~ScriptingActionListener() {
    if (m_tableRef != kNoReference) m_scripts.releaseReference(m_tableRef);
    listenerMap().erase(m_listenerId);
}

// The event and its arguments are ignored, and so is the script's result.
void ScriptingActionListener::actionPerformed(Entity*, ActionEvent, int, int) { callScript(); }

bool ScriptingActionListener::callScript() {
    return m_scripts.callListenerFunction(m_functionName, m_tableRef);
}

void ScriptingActionListener::destroy(ScriptingActionListener* listener) { delete listener; }

ScriptingActionListener* ScriptingActionListener::find(int listenerId) {
    auto it = listenerMap().find(listenerId);
    return it == listenerMap().end() ? nullptr : it->second;
}


void ScriptingActionListener::destroyAll() {
    std::vector<ScriptingActionListener*> listeners;
    // Copied first because each destruction erases its map entry, which would break a walk over
    // the map itself.
    for (const auto& entry : listenerMap()) listeners.push_back(entry.second);
    std::vector<Entity*> entities;
    EntityRegistry::instance().collectAll(entities);
    for (ScriptingActionListener* listener : listeners) {
        // Every remaining entity is asked to drop the listener from its delete listeners before
        // the listener is deleted.
        for (Entity* entity : entities) entity->removeDeleteListener(listener);
        destroy(listener);
    }
}

#include "base/util/EntityRegistry.h"

#include "base/util/Entity.h"

#include <string>

EntityRegistry& EntityRegistry::instance() {
    static EntityRegistry registry;
    return registry;
}

void EntityRegistry::insert(Entity* entity) {
    if (entity) m_entities[entity->getId()] = entity;
}

void EntityRegistry::remove(int id) { m_entities.erase(id); }

Entity* EntityRegistry::lookup(int id) const {
    auto it = m_entities.find(id);
    return it == m_entities.end() ? nullptr : it->second;
}

void EntityRegistry::collectAll(std::vector<Entity*>& out) const {
    out.reserve(out.size() + m_entities.size());
    for (const auto& entry : m_entities) out.push_back(entry.second);
}

void EntityRegistry::collectByClassBits(uint32_t mask, std::vector<Entity*>& out) const {
    for (const auto& entry : m_entities)
        if (entry.second->hasClassBits(mask)) out.push_back(entry.second);
}

std::string EntityRegistry::describe() const {
    std::string reply = "Registered Entity List\n\n";
    for (const auto& entry : m_entities) {
        reply += entry.second->getName();
        reply += " (class=";
        reply += entry.second->getClassName();
        reply += ")\n";
    }
    return reply;
}

#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Entity;

// Maps entity ids to live, registered entities (not owning).
class EntityRegistry {
public:
    static EntityRegistry& instance();

    void insert(Entity* entity);
    void remove(int id);
    Entity* lookup(int id) const;
    void collectAll(std::vector<Entity*>& out) const;
    void collectByClassBits(uint32_t mask, std::vector<Entity*>& out) const;
    size_t size() const { return m_entities.size(); }

    // The reply of the `listEntities` console command.
    std::string describe() const;

private:
    EntityRegistry() = default;
    std::unordered_map<int, Entity*> m_entities;
};

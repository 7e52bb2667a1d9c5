#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Entity;

// Maps entity ids to live, registered entities (not owning). Ids come from
// one counter and are never reused, so the map is a flat table of pages
// indexed by id: a lookup is two array reads, and a page whose entities
// are all gone is freed, so memory follows the live ids.
class EntityRegistry {
public:
    static EntityRegistry& instance() {
        static EntityRegistry registry;
        return registry;
    }

    void insert(Entity* entity);
    void remove(int id);
    Entity* lookup(int id) const {
        if (id <= 0) return nullptr;
        const size_t page = static_cast<size_t>(id) >> kPageBits;
        if (page >= m_pages.size() || !m_pages[page]) return nullptr;
        return m_pages[page]->slots[static_cast<size_t>(id) & kPageMask];
    }
    // In id order.
    void collectAll(std::vector<Entity*>& out) const;
    void collectByClassBits(uint32_t mask, std::vector<Entity*>& out) const;
    size_t size() const { return m_size; }

    // The reply of the `listEntities` console command.
    std::string describe() const;

private:
    static constexpr size_t kPageBits = 10;
    static constexpr size_t kPageSize = size_t(1) << kPageBits;
    static constexpr size_t kPageMask = kPageSize - 1;
    struct Page {
        Entity* slots[kPageSize] = {};
        size_t used = 0;
    };

    EntityRegistry() = default;
    template <typename F>
    void forEach(F f) const;

    std::vector<std::unique_ptr<Page>> m_pages;
    size_t m_size = 0;
};

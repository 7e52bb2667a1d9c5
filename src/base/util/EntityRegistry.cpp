/*
 * Maintains the registry's paged id table. An id splits into a page index (id >> 10) and a slot
 * (id & 1023). insert creates pages on demand, and remove frees a page once its used count drops
 * to zero. The collectors walk pages and slots in order, so their results come out in id order.
 */
#include "base/util/EntityRegistry.h"

#include "base/util/Entity.h"

#include <string>

void EntityRegistry::insert(Entity* entity) {
    // Ids of zero or below are never stored, matching the checks in remove and lookup.
    if (!entity || entity->getId() <= 0) return;
    const size_t id = static_cast<size_t>(entity->getId());
    const size_t page = id >> kPageBits;
    if (page >= m_pages.size()) m_pages.resize(page + 1);
    if (!m_pages[page]) m_pages[page] = std::make_unique<Page>();
    // Inserting an id whose slot is already taken replaces the entity without changing the counts.
    Entity*& slot = m_pages[page]->slots[id & kPageMask];
    if (!slot) {
        ++m_pages[page]->used;
        ++m_size;
    }
    slot = entity;
}

void EntityRegistry::remove(int id) {
    if (id <= 0) return;
    const size_t page = static_cast<size_t>(id) >> kPageBits;
    if (page >= m_pages.size() || !m_pages[page]) return;
    Entity*& slot = m_pages[page]->slots[static_cast<size_t>(id) & kPageMask];
    if (!slot) return;
    slot = nullptr;
    --m_size;
    // Removing id 1500 (page 1, slot 476) as the last entity of page 1 frees that page; m_pages
    // keeps its length.
    if (--m_pages[page]->used == 0) m_pages[page].reset();
}

template <typename F>
void EntityRegistry::forEach(F f) const {
    for (const std::unique_ptr<Page>& page : m_pages) {
        if (!page) continue;
        for (Entity* entity : page->slots)
            if (entity) f(entity);
    }
}

void EntityRegistry::collectAll(std::vector<Entity*>& out) const {
    out.reserve(out.size() + m_size);
    forEach([&](Entity* e) { out.push_back(e); });
}

void EntityRegistry::collectByClassBits(uint32_t mask, std::vector<Entity*>& out) const {
    forEach([&](Entity* e) {
        if (e->hasClassBits(mask)) out.push_back(e);
    });
}

std::string EntityRegistry::describe() const {
    std::string reply = "Registered Entity List\n\n";
    forEach([&](Entity* e) {
        reply += e->getName();
        reply += " (class=";
        reply += e->getClassName();
        reply += ")\n";
    });
    return reply;
}

#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ActionListener;

// A script-visible object: a name, a process-unique id (never reused), the
// class bits of its class chain and the listeners told when it goes away.
class Entity {
public:
    Entity(const std::string& name, bool registerEntity);
    virtual ~Entity();

    virtual const char* getClassName() const { return "Entity"; }

    int getId() const { return m_id; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    bool isRegistered() const { return m_registered; }
    uint32_t getClassBits() const { return m_classBits; }
    bool hasClassBits(uint32_t bits) const { return (m_classBits & bits) != 0; }

    void addDeleteListener(ActionListener* listener);
    // Returns true when the listener was one of this entity's.
    bool removeDeleteListener(ActionListener* listener);
    const std::vector<ActionListener*>& getDeleteListeners() const { return m_deleteListeners; }

    // The id the next constructed entity will receive.
    static int peekNextId();

    // The script layer's class record for this entity, kept here after the
    // first script call: an entity's class never changes once it is built,
    // so later calls skip the class-name lookup.
    const void* getScriptClassCache() const { return m_scriptClassCache; }
    void setScriptClassCache(const void* scriptClass) const { m_scriptClassCache = scriptClass; }

protected:
    // Each class constructor adds its own bit.
    void addClassBits(uint32_t bits) { m_classBits |= bits; }

private:
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    bool m_registered;
    std::string m_name;
    int m_id;
    uint32_t m_classBits = 0;
    mutable const void* m_scriptClassCache = nullptr;
    std::vector<ActionListener*> m_deleteListeners;
};

// Destroys an entity that no reference count holds: a script's `delete`,
// or the tear-down of what scripts left behind. Null is ignored.
void destroyEntity(Entity* entity);

/*
 * Resolves script methods through a class's parent chain and keeps a process-wide registry of
 * classes by name, with a lookup cache keyed by the address of the class-name text.
 */
#include "script/ScriptClass.h"

const Method* ScriptClass::findMethod(const std::string& name) const {
    // The first class up the chain that has the name wins, so a child's method overrides its
    // ancestors'.
    for (const ScriptClass* c = this; c; c = c->m_parent) {
        auto it = c->m_methods.find(name);
        if (it != c->m_methods.end()) return &it->second;
    }
    return nullptr;
}

ScriptClassRegistry& ScriptClassRegistry::instance() {
    static ScriptClassRegistry registry;
    return registry;
}

ScriptClass* ScriptClassRegistry::define(const std::string& name, const std::string& parentName,
                                         ScriptClass::Constructor constructor) {
    // Redefining a name keeps the first definition; its parent and constructor are not updated.
    if (ScriptClass* existing = find(name)) return existing;
    // Classes live for the whole process: the map never shrinks.
    auto* c = new ScriptClass(name, parentName.empty() ? nullptr : find(parentName), constructor);
    m_classes[name].reset(c);
    // The cache also holds null results, which a newly defined name would make stale.
    m_byAddress.clear();
    return c;
}

ScriptClass* ScriptClassRegistry::find(const std::string& name) const {
    auto it = m_classes.find(name);
    return it == m_classes.end() ? nullptr : it->second.get();
}

ScriptClass* ScriptClassRegistry::findByClassName(const char* className) const {
    auto cached = m_byAddress.find(className);
    if (cached != m_byAddress.end()) return cached->second;
    ScriptClass* c = find(className);
    m_byAddress[className] = c;
    return c;
}

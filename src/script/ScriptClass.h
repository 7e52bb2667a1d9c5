#pragma once
#include "script/Method.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Entity;

// A script class: its methods, its parent and an optional constructor.
class ScriptClass {
public:
    using Constructor = Entity* (*)(ScriptCallFrame& frame);
    // For constructor-object classes: creates and destroys a plain object.
    using ObjectConstructor = void* (*)(ScriptCallFrame& frame);
    using ObjectDestructor = void (*)(void* object);
    using ObjectMethod = void (*)(void* object, ScriptCallFrame& frame);

    ScriptClass(const std::string& name, ScriptClass* parent, Constructor constructor)
        : m_name(name), m_parent(parent), m_constructor(constructor) {}

    const std::string& getName() const { return m_name; }
    ScriptClass* getParent() const { return m_parent; }
    Constructor getConstructor() const { return m_constructor; }

    void addMethod(const Method& method) { m_methods[method.name] = method; }
    // This class's method of that name, else its nearest ancestor's.
    const Method* findMethod(const std::string& name) const;
    template <typename F>
    void forEachMethodName(F f) const {
        for (const auto& entry : m_methods) f(entry.first);
    }

    ObjectConstructor objectConstructor = nullptr;
    ObjectDestructor objectDestructor = nullptr;
    // Handed to the constructors in ScriptCallFrame::context (see
    // Method::context).
    void* context = nullptr;
    // For the script reference: the create function's arguments and what
    // the class is.
    const char* constructorArguments = "";
    const char* description = "";

private:
    std::string m_name;
    ScriptClass* m_parent;
    Constructor m_constructor;
    std::unordered_map<std::string, Method> m_methods;
};

// All script classes by name, filled at engine initialisation and never
// emptied.
class ScriptClassRegistry {
public:
    static ScriptClassRegistry& instance();

    // Creates (or returns the existing) class of that name.
    ScriptClass* define(const std::string& name, const std::string& parentName,
                        ScriptClass::Constructor constructor = nullptr);
    ScriptClass* find(const std::string& name) const;
    // The class an entity's class name text names; cached by the text's
    // address, since class names are literals.
    ScriptClass* findByClassName(const char* className) const;

private:
    ScriptClassRegistry() = default;
    std::unordered_map<std::string, std::unique_ptr<ScriptClass>> m_classes;
    mutable std::unordered_map<const char*, ScriptClass*> m_byAddress;
};

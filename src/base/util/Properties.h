#pragma once
#include "base/util/Entity.h"

#include <string>

// Key/value access to a settings file. Keys use the path syntax
// root.child(index).grandchild#attribute.
class Properties : public Entity {
public:
    using Entity::Entity;
    const char* getClassName() const override { return "Properties"; }

    // Null when the key does not resolve.
    virtual const char* getString(const std::string& key) const = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual bool hasProperty(const std::string& key) const = 0;
    // False when the file could not be written.
    virtual bool save() = 0;

    // Typed access shared by every settings file.
    float getFloat(const std::string& key) const;
    void setFloat(const std::string& key, float value);
    int getInt(const std::string& key) const;
    void setInt(const std::string& key, int value);
    // True only when the text is "true" in any case; missing is false.
    bool getBool(const std::string& key) const;
    void setBool(const std::string& key, bool value);
};

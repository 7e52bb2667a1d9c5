#pragma once
#include "base/util/Properties.h"

#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

// A settings file held as an XML document.
class XMLConfigFile : public Properties {
public:
    // Opens and parses `path` through the file system; stays unloaded (and
    // logs why) when the file is missing or malformed.
    XMLConfigFile(const std::string& path, const std::string& entityName, bool registerEntity);
    // A new document holding only the root element; nothing is written
    // until save().
    XMLConfigFile(const std::string& entityName, const std::string& path, const std::string& rootElementName,
                  bool registerEntity);
    ~XMLConfigFile() override;

    const char* getClassName() const override { return "XMLConfigFile"; }

    const char* getString(const std::string& key) const override;
    void setString(const std::string& key, const std::string& value) override;
    bool hasProperty(const std::string& key) const override;
    bool save() override;

    bool isLoaded() const { return m_loaded; }
    const std::string& getPath() const { return m_path; }

private:
    // The element a key's element part names, or null; creates missing
    // elements when `create` is set.
    TiXmlElement* resolve(const std::string& elementPath, bool create) const;
    void load();

    bool m_loaded = false;
    std::string m_path;
    std::unique_ptr<TiXmlDocument> m_document;
};

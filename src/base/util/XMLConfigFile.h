#pragma once
#include "base/util/Properties.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // A key split into its element names with their indices and the
    // attribute name.
    struct KeyPath {
        std::vector<std::pair<std::string, int>> elements;
        std::string attribute;
        bool hasAttribute = false;
    };
    // False (after logging) for a key that names no element or attribute:
    // an empty or malformed name, an index that is not a whole number in
    // 0..2^31-1.
    static bool parseKey(const std::string& key, KeyPath& path);
    // The element a key's element part names, or null; creates missing
    // elements when `create` is set (refusing, with a log line, to create
    // more than kMaxCreatedSiblings siblings at once).
    TiXmlElement* resolve(const KeyPath& path, bool create, const std::string& key) const;
    static constexpr int kMaxCreatedSiblings = 65536;
    void load();

    bool m_loaded = false;
    std::string m_path;
    std::unique_ptr<TiXmlDocument> m_document;
};

#include "base/util/XMLConfigFile.h"

#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "platform/Platform.h"

#include <tinyxml.h>

namespace {

// Splits "name(3)" into its name and index; a segment without "(...)" at
// its end has index 0.
void parseSegment(const std::string& segment, std::string& name, int& index) {
    index = 0;
    name = segment;
    if (segment.empty() || segment.back() != ')') return;
    size_t open = segment.rfind('(');
    if (open == std::string::npos) return;
    name = segment.substr(0, open);
    index = stringutil::parseInt(segment.substr(open + 1, segment.size() - open - 2));
}

void splitKey(const std::string& key, std::string& elementPath, std::string& attribute, bool& hasAttribute) {
    size_t hash = key.find('#');
    hasAttribute = hash != std::string::npos;
    elementPath = hasAttribute ? key.substr(0, hash) : key;
    attribute = hasAttribute ? key.substr(hash + 1) : std::string();
}

}  // namespace

XMLConfigFile::XMLConfigFile(const std::string& path, const std::string& entityName, bool registerEntity)
    : Properties(entityName, registerEntity), m_path(path) {
    load();
}

XMLConfigFile::XMLConfigFile(const std::string& entityName, const std::string& path,
                             const std::string& rootElementName, bool registerEntity)
    : Properties(entityName, registerEntity), m_loaded(true), m_path(path), m_document(new TiXmlDocument()) {
    m_document->LinkEndChild(new TiXmlElement(rootElementName));
}

XMLConfigFile::~XMLConfigFile() = default;

void XMLConfigFile::load() {
    std::vector<char> contents;
    if (!FileSystem::instance().readFile(m_path, contents)) {
        logger() << "Error: Failed to open xml file " << m_path << "'\n";
        return;
    }
    contents.push_back('\0');
    std::unique_ptr<TiXmlDocument> document(new TiXmlDocument());
    document->Parse(contents.data(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (document->Error() || !document->RootElement()) {
        const char* description = document->Error() ? document->ErrorDesc() : "Document empty.";
        logger() << "Error: " << m_path << "(" << (document->ErrorRow() + 1) << "): " << description << "\n";
        return;
    }
    m_document = std::move(document);
    m_loaded = true;
}

TiXmlElement* XMLConfigFile::resolve(const std::string& elementPath, bool create) const {
    if (!m_loaded || !m_document) return nullptr;
    TiXmlElement* element = m_document->RootElement();
    if (!element) return nullptr;
    const std::vector<std::string> segments = stringutil::split(elementPath, '.');
    if (!stringutil::equalsIgnoreCase(segments[0], element->ValueStr())) return nullptr;

    std::string name;
    int index = 0;
    for (size_t i = 1; i < segments.size(); ++i) {
        parseSegment(segments[i], name, index);
        if (index < 0) return nullptr;
        TiXmlElement* child = element->FirstChildElement(name);
        if (!child && create) child = element->LinkEndChild(new TiXmlElement(name))->ToElement();
        for (int k = 0; child && k < index; ++k) {
            TiXmlElement* next = child->NextSiblingElement(name);
            if (!next && create) next = element->LinkEndChild(new TiXmlElement(name))->ToElement();
            child = next;
        }
        if (!child) return nullptr;
        element = child;
    }
    return element;
}

const char* XMLConfigFile::getString(const std::string& key) const {
    std::string elementPath, attribute;
    bool hasAttribute = false;
    splitKey(key, elementPath, attribute, hasAttribute);
    const TiXmlElement* element = resolve(elementPath, false);
    if (!element) return nullptr;
    if (hasAttribute) return element->Attribute(attribute.c_str());
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->ToText()) return nullptr;
    return first->Value();
}

void XMLConfigFile::setString(const std::string& key, const std::string& value) {
    std::string elementPath, attribute;
    bool hasAttribute = false;
    splitKey(key, elementPath, attribute, hasAttribute);
    TiXmlElement* element = resolve(elementPath, true);
    if (!element) return;
    if (hasAttribute) {
        element->SetAttribute(attribute, value);
        return;
    }
    TiXmlNode* first = element->FirstChild();
    if (!first) {
        element->LinkEndChild(new TiXmlText(value));
    } else if (TiXmlText* text = first->ToText()) {
        text->SetValue(value);
    }
}

bool XMLConfigFile::hasProperty(const std::string& key) const {
    std::string elementPath, attribute;
    bool hasAttribute = false;
    splitKey(key, elementPath, attribute, hasAttribute);
    return resolve(elementPath, false) != nullptr;
}

bool XMLConfigFile::save() {
    if (!m_loaded || !m_document) return false;
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    m_document->Accept(&printer);
    // Written beside the target and renamed over it: a failed save never
    // leaves a truncated settings file behind.
    if (!platform::writeFileAtomically(m_path, printer.Str())) {
        logger() << "Error: Failed to save xml file " << m_path << "\n";
        return false;
    }
    return true;
}

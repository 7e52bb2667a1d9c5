/*
 * Keeps a settings file as a TinyXML document and reads and writes values through dotted keys such
 * as "game.window(1)#width". Each accessor first runs parseKey to split the key, then resolve to
 * walk the element chain from the root, and setString may build missing elements on the way. A
 * value is either the attribute after '#' or the element's leading text node. While m_loaded is
 * false, getters find nothing, setters change nothing and save writes nothing.
 */
#include "base/util/XMLConfigFile.h"

#include "base/io/FileSystem.h"
#include "base/util/Log.h"
#include "base/util/StringUtil.h"
#include "platform/Platform.h"

#include <tinyxml.h>

namespace {

// XML names as written in settings keys: no blanks, markup or quotes
// (anything else would write a file that cannot be read back).
bool isValidName(const std::string& name) {
    // Rejects empty names, every byte up to space, DEL and the characters used by the key syntax
    // or by XML markup; bytes from 0x80 up pass.
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '/' ||
            c == '=' || c == '(' || c == ')' || c == '#')
            return false;
    // A name may not start with '-', '.' or a digit, so "2d" fails while "d2" passes.
    const unsigned char first = static_cast<unsigned char>(name[0]);
    return !(first == '-' || first == '.' || (first >= '0' && first <= '9'));
}

// "name(3)" -> name and index; a segment without "(...)" has index 0.
bool parseSegment(const std::string& segment, std::string& name, int& index) {
    index = 0;
    name = segment;
    // Without a trailing ')' the whole segment is the name, so "window(1" fails only because
    // isValidName rejects '('.
    if (segment.empty() || segment.back() != ')') return isValidName(name);
    const size_t open = segment.rfind('(');
    if (open == std::string::npos) return false;
    name = segment.substr(0, open);
    // For "window(12)", open is 6 and the digits are the 2 characters from position 7, "12";
    // "window()" leaves them empty and fails.
    const std::string digits = segment.substr(open + 1, segment.size() - open - 2);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Ten digits at most cannot overflow stoll, and values above 2147483647 are refused, so the
    // cast to int is exact.
    const long long value = std::stoll(digits);
    if (value > 2147483647LL) return false;
    index = static_cast<int>(value);
    return isValidName(name);
}

}  // namespace

bool XMLConfigFile::parseKey(const std::string& key, KeyPath& path) {
    // The key is split at its first '#': "a.b(2)#id" gives elements (a,0) and (b,2) and the
    // attribute "id".
    const size_t hash = key.find('#');
    path.hasAttribute = hash != std::string::npos;
    path.attribute = path.hasAttribute ? key.substr(hash + 1) : std::string();
    bool ok = !path.hasAttribute || isValidName(path.attribute);
    path.elements.clear();
    for (const std::string& segment : stringutil::split(path.hasAttribute ? key.substr(0, hash) : key, '.')) {
        std::string name;
        int index = 0;
        // After the first bad segment, ok stays false and later segments are pushed unparsed; the
        // whole key is logged once.
        ok = ok && parseSegment(segment, name, index);
        path.elements.emplace_back(name, index);
    }
    if (!ok) logger() << "Error: invalid XML key path '" << key << "'\n";
    return ok;
}

XMLConfigFile::XMLConfigFile(const std::string& path, const std::string& entityName, bool registerEntity)
    : Properties(entityName, registerEntity), m_path(path) {
    load();
}

// Counts as loaded without reading anything, so save() writes this fresh document to path.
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
    // The parser steps over a multi-byte character by its lead byte, up to
    // four bytes at once: a text that ends inside one would be read past
    // its single terminator. Four zero bytes always stop it.
    contents.insert(contents.end(), 4, '\0');
    // Parsing into a local document leaves m_document and m_loaded unchanged when the text is
    // malformed or has no root element.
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

TiXmlElement* XMLConfigFile::resolve(const KeyPath& path, bool create, const std::string& key) const {
    if (!m_loaded || !m_document || path.elements.empty()) return nullptr;
    TiXmlElement* element = m_document->RootElement();
    // The first path element must name the root itself, compared without case; later names go
    // unchanged to FirstChildElement and NextSiblingElement.
    if (!element || !stringutil::equalsIgnoreCase(path.elements[0].first, element->ValueStr())) return nullptr;
    for (size_t i = 1; i < path.elements.size(); ++i) {
        const std::string& name = path.elements[i].first;
        const int index = path.elements[i].second;
        TiXmlElement* child = element->FirstChildElement(name);
        int k = 0;
        // Steps to the index-th sibling of that name, with k ending at the index of the last one
        // reached: with one <item> and index 2, the loop stops at k 0.
        for (; child && k < index; ++k) {
            TiXmlElement* next = child->NextSiblingElement(name);
            if (!next) break;
            child = next;
        }
        if (child && k == index) {
            element = child;
            continue;
        }
        if (!create) return nullptr;
        // Missing siblings up to the index are created, a sane number at once.
        const long long missing = child ? static_cast<long long>(index) - k : static_cast<long long>(index) + 1;
        if (missing > kMaxCreatedSiblings) {
            logger() << "Error: XML key path '" << key << "' would create " << missing << " elements\n";
            return nullptr;
        }
        // New elements are appended as last children, so they follow every existing sibling of
        // that name and the index count holds.
        for (long long n = 0; n < missing; ++n) child = element->LinkEndChild(new TiXmlElement(name))->ToElement();
        element = child;
    }
    return element;
}

const char* XMLConfigFile::getString(const std::string& key) const {
    KeyPath path;
    if (!parseKey(key, path)) return nullptr;
    const TiXmlElement* element = resolve(path, false, key);
    if (!element) return nullptr;
    if (path.hasAttribute) return element->Attribute(path.attribute.c_str());
    const TiXmlNode* first = element->FirstChild();
    // Only a text node as first child counts; an element starting with a child element or a
    // comment has no value here.
    if (!first || !first->ToText()) return nullptr;
    return first->Value();
}

void XMLConfigFile::setString(const std::string& key, const std::string& value) {
    KeyPath path;
    if (!parseKey(key, path)) return;
    TiXmlElement* element = resolve(path, true, key);
    if (!element) return;
    if (path.hasAttribute) {
        element->SetAttribute(path.attribute, value);
        return;
    }
    // An empty element gets a new text node and a leading text node is overwritten; an element
    // starting with anything else keeps its content and the value is not stored.
    TiXmlNode* first = element->FirstChild();
    if (!first) {
        element->LinkEndChild(new TiXmlText(value));
    } else if (TiXmlText* text = first->ToText()) {
        text->SetValue(value);
    }
}

bool XMLConfigFile::hasProperty(const std::string& key) const {
    KeyPath path;
    // Only the element path is checked: a key with '#' counts as present even when the attribute
    // is missing.
    return parseKey(key, path) && resolve(path, false, key) != nullptr;
}

bool XMLConfigFile::save() {
    // An object whose file failed to load returns false here and leaves the file on disk as it is.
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

#include "ScriptReferenceWriter.h"

#include <algorithm>
#include <sstream>

namespace {

const char* typeName(int type) {
    switch (type) {
        case ScriptInteger: return "integer";
        case ScriptBoolean: return "boolean";
        case ScriptFloat: return "number";
        case ScriptString:
        case ScriptOwnedString: return "string";
        case ScriptPointer: return "pointer";
        case ScriptTable: return "table";
        case ScriptArray:
        case ScriptOwnedArray: return "array";
        case ScriptRecord: return "table";
        default: return "any";
    }
}

std::vector<std::string> splitNames(const char* names) {
    std::vector<std::string> out;
    std::istringstream in(names ? names : "");
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

// "name(id, x: number, ...)"
std::string signature(const Method& m, bool isMethod) {
    const std::vector<std::string> names = splitNames(m.argumentNames);
    std::string s = "`" + m.name + "(";
    bool first = true;
    auto add = [&](const std::string& part) {
        if (!first) s += ", ";
        s += part;
        first = false;
    };
    if (isMethod) add("id");
    if (names.size() == 1 && names[0] == "...") {
        add("...");
    } else {
        for (int i = 0; i < m.argumentCount; ++i) {
            const std::string name = i < static_cast<int>(names.size()) ? names[i] : "arg" + std::to_string(i + 1);
            add(name + ": " + typeName(m.argumentTypes[i]));
        }
    }
    return s + ")`";
}

std::string results(const Method& m) {
    if (m.resultCount == 0) return "–";
    std::string s;
    for (int i = 0; i < m.resultCount; ++i) {
        if (i) s += ", ";
        s += typeName(m.resultTypes[i]);
    }
    return s;
}

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

void writeTable(std::ostringstream& out, const std::vector<std::string>& rows) {
    out << "| Function | Results | What it does |\n|---|---|---|\n";
    for (const std::string& row : rows) out << row;
    out << "\n";
}

}  // namespace

ScriptReferenceWriter::Group& ScriptReferenceWriter::current() {
    if (m_groups.empty()) m_groups.push_back(Group{"Other functions", {}, {}});
    return m_groups.back();
}

void ScriptReferenceWriter::beginGroup(const char* title) { m_groups.push_back(Group{title, {}, {}}); }

void ScriptReferenceWriter::registerFunction(const Method& method) { current().functions.push_back({method, false}); }

void ScriptReferenceWriter::registerClass(ScriptClass* scriptClass) {
    if (!scriptClass) return;
    ClassEntry entry;
    entry.name = scriptClass->getName();
    entry.parent = scriptClass->getParent() ? scriptClass->getParent()->getName() : std::string();
    entry.constructorArguments = scriptClass->constructorArguments;
    entry.description = scriptClass->description;
    entry.hasConstructor = scriptClass->getConstructor() != nullptr;
    std::vector<std::string> names;
    scriptClass->forEachMethodName([&](const std::string& name) { names.push_back(name); });
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) entry.methods.push_back({*scriptClass->findMethod(name), true});
    current().classes.push_back(entry);
}

void ScriptReferenceWriter::registerClassTable(const std::string& name, const std::string& parentName,
                                               ScriptClass::ObjectConstructor, ScriptClass::ObjectDestructor,
                                               void*) {
    ClassEntry entry;
    entry.name = name;
    entry.parent = parentName;
    entry.isObjectClass = true;
    if (const ScriptClass* c = ScriptClassRegistry::instance().find(name)) entry.description = c->description;
    current().classes.push_back(entry);
}

void ScriptReferenceWriter::addClassTableFunction(const std::string& name, ScriptClass::ObjectMethod,
                                                  std::initializer_list<ScriptType> arguments,
                                                  std::initializer_list<ScriptType> resultTypes,
                                                  const char* argumentNames, const char* description) {
    for (ClassEntry& c : current().classes)
        if (c.name == m_currentTable)
            c.methods.push_back({Method(name, nullptr, arguments, resultTypes).doc(argumentNames, description), false});
}

std::vector<std::string> ScriptReferenceWriter::undocumented() const {
    std::vector<std::string> names;
    for (const Group& g : m_groups) {
        for (const ClassEntry& c : g.classes)
            for (const Entry& e : c.methods)
                if (!*e.method.description) names.push_back(c.name + "." + e.method.name);
        for (const Entry& e : g.functions)
            if (!*e.method.description) names.push_back(e.method.name);
    }
    return names;
}

std::string ScriptReferenceWriter::write() const {
    std::ostringstream out;
    out << "# Script reference\n\n"
           "Generated by `tolvex-scriptref` from the engine's own registration tables; do not edit by hand "
           "(the build writes it to `build*/docs/script-reference.md`, and a test compares it with this file).\n\n"
           "Conventions: every engine object is named by an integer id; methods take that id first. "
           "Arguments of the wrong type count as absent (and are named in the log); a stale id is reported and "
           "nothing happens. Times are milliseconds, angles of `setRotation` and friends radians (scene files "
           "use degrees), distances metres; the camera looks down its -Z axis; text and overlay coordinates run "
           "0..1 from the bottom left of the screen. The engine calls the script's globals `init()`, "
           "`update(dt)` with dt in milliseconds, `draw()`, `keyEvent(unicode, sym, modifier, isDown)` and "
           "`mouseEvent(x, y, isDown, isUp, button)`.\n\n";
    out << "## Contents\n\n";
    for (const Group& g : m_groups) {
        std::string anchor;
        for (char c : g.title) {
            if (std::isalnum(static_cast<unsigned char>(c))) anchor += static_cast<char>(std::tolower(c));
            else if (c == ' ') anchor += '-';
            else if (c == '-') anchor += '-';
        }
        out << "- [" << g.title << "](#" << anchor << ")\n";
    }
    out << "\n";
    for (const Group& g : m_groups) {
        out << "## " << g.title << "\n\n";
        for (const ClassEntry& c : g.classes) {
            out << "### Class `" << c.name << "`";
            if (!c.parent.empty()) out << " (derives from `" << c.parent << "`)";
            out << "\n\n";
            if (!c.description.empty()) out << c.description << "\n\n";
            if (c.hasConstructor) {
                out << "Create: `create" << c.name << "(";
                const std::vector<std::string> names = splitNames(c.constructorArguments.c_str());
                for (size_t i = 0; i < names.size(); ++i) out << (i ? ", " : "") << names[i];
                out << ")` → id\n\n";
            }
            if (c.isObjectClass) out << "Made with `" << c.name << ":new()`; its functions are called as `object:name(...)`.\n\n";
            if (c.methods.empty()) continue;
            std::vector<std::string> rows;
            for (const Entry& e : c.methods)
                rows.push_back("| " + signature(e.method, e.isMethod) + " | " + results(e.method) + " | " +
                               escape(e.method.description) + " |\n");
            writeTable(out, rows);
        }
        if (!g.functions.empty()) {
            if (!g.classes.empty()) out << "### Functions\n\n";
            std::vector<std::string> rows;
            for (const Entry& e : g.functions)
                rows.push_back("| " + signature(e.method, false) + " | " + results(e.method) + " | " +
                               escape(e.method.description) + " |\n");
            writeTable(out, rows);
        }
    }
    return out.str();
}

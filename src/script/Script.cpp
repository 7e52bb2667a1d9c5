/*
 * Turns script files into resources that run through an IScriptSystem. The registered loader
 * creates one Script per name with its ScriptDesc, or a default one when no descriptor is given.
 * load only marks the resource loaded, and realize reads the chosen file and hands its bytes to
 * loadBuffer under the resource's name.
 */
#include "script/Script.h"

#include "base/io/FileSystem.h"
#include "base/io/File.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "script/IScriptSystem.h"

#include <memory>
#include <vector>

Script::Script(const std::string& name, int resourceType, const ScriptDesc& desc, IScriptSystem& scripts)
    : Resource(name, resourceType, false), m_desc(desc), m_scripts(scripts) {}

bool Script::load() {
    m_loaded = true;
    return true;
}

std::string Script::chooseFile() const {
    const std::string& name = getName();
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // With no extension, or a dot only in a directory part such as "a.b/c", there is no compiled
    // sibling to look for; "dir/x.lua" would try "dir/x" plus the compiled extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    const std::string compiled = name.substr(0, dot) + m_scripts.getCompiledExtension();
    std::unique_ptr<File> file(FileSystem::instance().openFile(compiled, File::Read));
    return file ? compiled : name;
}

bool Script::realize() {
    std::vector<char> contents;
    // A file that cannot be read makes realize fail and leaves the resource not ready.
    if (!FileSystem::instance().readFile(chooseFile(), contents)) return false;
    // Errors inside the script are the script system's to report; the
    // resource itself is fine.
    m_scripts.loadBuffer(contents.data(), contents.size(), getName(),
                       m_desc.environmentName.empty() ? nullptr : m_desc.environmentName.c_str());
    m_ready = true;
    return true;
}

namespace {
class ScriptLoader : public ResourceLoader {
public:
    explicit ScriptLoader(IScriptSystem& scripts) : ResourceLoader(resourcetype::Script), m_scripts(scripts) {}
    Resource* create(const std::string& name, const void* descriptor) override {
        return new Script(name, getResourceType(),
                          descriptor ? *static_cast<const ScriptDesc*>(descriptor) : ScriptDesc(), m_scripts);
    }

private:
    IScriptSystem& m_scripts;
};
}  // namespace

void registerScriptResourceLoader(IScriptSystem& scripts) {
    ResourceManager::instance().registerLoader(resourcetype::Script, std::make_unique<ScriptLoader>(scripts));
}

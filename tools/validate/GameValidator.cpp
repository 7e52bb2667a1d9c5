#include "GameValidator.h"

#include "CustomShaderChecker.h"
#include "ProblemReport.h"
#include "SceneChecker.h"
#include "ScriptChecker.h"

#include "base/io/PathUtil.h"
#include "base/util/StringUtil.h"
#include "platform/Platform.h"

#include <expat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Folder links that loop must not loop the walk.
constexpr int kMaxDepth = 32;

std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : stringutil::toLower(name.substr(dot));
}

// Settings, custom shaders and other XML: well-formed or not.
void checkXml(const std::string& hostPath, const std::string& shownName, ProblemReport& report) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (XML_Parse(parser, data.data(), static_cast<int>(data.size()), 1) == XML_STATUS_ERROR)
        report.add(shownName, static_cast<int>(XML_GetCurrentLineNumber(parser)),
                   std::string("XML error: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
}

CustomShaderChecker& shaderChecker() {
    static CustomShaderChecker checker;
    return checker;
}

}  // namespace

bool GameValidator::validate(const std::string& path) {
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    // Host paths are made absolute: the engine's file system resolves
    // relative ones against the program folder.
    const std::string host = pathutil::isAbsolutePath(clean) ? clean : platform::getCurrentDirectory() + clean;
    switch (platform::getFileType(host)) {
        case 2: validateFolder(host + "/", host + "/", 0); return true;
        case 1: {
            const size_t slash = host.rfind('/');
            validateFile(host.substr(0, slash + 1), host, clean);
            return true;
        }
        default: return false;
    }
}

void GameValidator::validateFolder(const std::string& root, const std::string& folder, int depth) {
    if (depth > kMaxDepth) return;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectory(folder, entries)) {
        m_report.add(folder, 0, "cannot be listed");
        return;
    }
    // Reports in a stable order, whatever the host lists.
    std::sort(entries.begin(), entries.end(),
              [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) { return a.name < b.name; });
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string path = folder + entry.name;
        if (entry.isDirectory) validateFolder(root, path + "/", depth + 1);
        else validateFile(root, path, path.substr(root.size()));
    }
}

void GameValidator::validateFile(const std::string& root, const std::string& hostPath, const std::string& shownName) {
    const std::string extension = extensionOf(hostPath);
    if (extension == ".i3d") {
        CustomShaderChecker& shaders = shaderChecker();
        SceneChecker(root, shaders.isReady() ? &shaders : nullptr, m_report).check(hostPath, shownName);
    } else if (extension == ".lua") {
        checkScript(hostPath, shownName, m_report);
    } else if (extension == ".xml") {
        checkXml(hostPath, shownName, m_report);
    }
}

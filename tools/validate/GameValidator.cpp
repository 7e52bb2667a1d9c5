/*
 * Takes each path given to the validator and sends every file to the checker that matches its
 * extension: scenes to the scene checker, Lua scripts to the script checker and other XML to a
 * well-formedness check. Other extensions are ignored. All checks write to the one shared problem
 * report. A single custom shader checker serves every scene, so its cached results are reused
 * across files.
 */
#include "GameValidator.h"

#include "CustomShaderChecker.h"
#include "GameFiles.h"
#include "ProblemReport.h"
#include "SceneChecker.h"
#include "ScriptChecker.h"

#include "platform/Platform.h"

#include <expat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Settings, custom shaders and other XML: well-formed or not.
void checkXml(const std::string& hostPath, const std::string& shownName, ProblemReport& report) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    // The whole file is parsed in one call with the final flag set, so expat stops at the first
    // error and reports its line; an unreadable file reaches the parser as empty text.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (XML_Parse(parser, data.data(), static_cast<int>(data.size()), 1) == XML_STATUS_ERROR)
        report.add(shownName, static_cast<int>(XML_GetCurrentLineNumber(parser)),
                   std::string("XML error: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
}

CustomShaderChecker& shaderChecker() {
    // Built on first use and kept for the whole run, so its per-path cache spans all scenes.
    static CustomShaderChecker checker;
    return checker;
}

}  // namespace

bool GameValidator::validate(const std::string& path) {
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    const std::string host = gamefiles::absolute(clean);
    switch (platform::getFileType(host)) {
        case 2:
            // The listed entries are relative names; they are shown as they are and checked with
            // the folder as the game root.
            for (const std::string& file : gamefiles::list(host + "/")) validateFile(host + "/", host + "/" + file, file);
            return true;
        case 1: {
            const size_t slash = host.rfind('/');
            // A single file uses its own folder as the game root and is shown by the path as it
            // was typed.
            validateFile(host.substr(0, slash + 1), host, clean);
            return true;
        }
        default: return false;
    }
}

void GameValidator::validateFile(const std::string& root, const std::string& hostPath, const std::string& shownName) {
    const std::string extension = gamefiles::extensionOf(hostPath);
    if (extension == ".i3d") {
        CustomShaderChecker& shaders = shaderChecker();
        SceneChecker(root, shaders.isReady() ? &shaders : nullptr, m_report).check(hostPath, shownName);
    } else if (extension == ".lua") {
        checkScript(hostPath, shownName, m_report);
    } else if (extension == ".xml") {
        checkXml(hostPath, shownName, m_report);
    }
}

#pragma once
#include <string>

class ProblemReport;
class CustomShaderChecker;

// Checks one scene file against the format the loader reads: XML
// well-formedness, elements and attributes known where they stand,
// required attributes, numbers where numbers are read, every referenced
// file present (found regardless of case, as the engine finds it), every
// id and name reference defined, vertex and index counts and ranges, and
// custom shaders that compile.
class SceneChecker {
public:
    // `gameRoot` (ending in "/") resolves `File` paths that are not
    // relative to the scene; `shownName` names the file in the report.
    SceneChecker(const std::string& gameRoot, CustomShaderChecker* shaders, ProblemReport& report)
        : m_gameRoot(gameRoot), m_shaders(shaders), m_report(report) {}

    void check(const std::string& hostPath, const std::string& shownName);

private:
    std::string m_gameRoot;
    CustomShaderChecker* m_shaders;
    ProblemReport& m_report;
};

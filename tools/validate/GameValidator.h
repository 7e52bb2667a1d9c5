#pragma once
#include <string>

class ProblemReport;

// Checks a game folder (every scene, script and XML file below it) or one
// scene or script file.
class GameValidator {
public:
    explicit GameValidator(ProblemReport& report) : m_report(report) {}

    // False when the path is neither a folder nor a file.
    bool validate(const std::string& path);

private:
    void validateFile(const std::string& root, const std::string& hostPath, const std::string& shownName);

    ProblemReport& m_report;
};

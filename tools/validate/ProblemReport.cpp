#include "ProblemReport.h"

void ProblemReport::add(const std::string& file, int line, const std::string& message) {
    // A line of 0 or less leaves out the number, giving "file: message".
    m_lines.push_back(line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message);
}

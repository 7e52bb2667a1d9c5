#pragma once
#include <string>
#include <vector>

// The problems found, one line each as "file:line: message" (line 0: the
// file as a whole, written "file: message").
class ProblemReport {
public:
    void add(const std::string& file, int line, const std::string& message);
    // A line already in that form (compiler messages).
    void addLine(const std::string& line) { m_lines.push_back(line); }
    bool empty() const { return m_lines.empty(); }
    size_t size() const { return m_lines.size(); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

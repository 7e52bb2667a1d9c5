/*
 * ScratchFolder makes a unique folder with mkdtemp and removes it recursively through the shell
 * when destroyed. Its operator/ builds paths inside it. The shell and stream helpers report no
 * errors of their own, so a failed step shows up only in later expectations. LogCapture attaches
 * itself to the process-wide Log for exactly its lifetime.
 */
#pragma once
// Helpers of the file system tests: a scratch folder, files, shell tools
// and a log capture.
#include "base/util/ILogSink.h"
#include "base/util/Log.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace iotest {

class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/tolvex-io-XXXXXX";
        const char* made = mkdtemp(pattern);
        // If mkdtemp fails the path stays empty; the destructor then skips rm -rf, but operator/
        // yields paths starting at the root folder.
        m_path = made ? made : "";
    }
    ~ScratchFolder() {
        if (!m_path.empty()) run("rm -rf '" + m_path + "'");
    }
    const std::string& path() const { return m_path; }
    // Joins with one slash; a relative part ending in "/" keeps it, which is how tests form loader
    // base folders.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Returns std::system's status, which the tests compare with 0 for success.
    static int run(const std::string& command) { return std::system(command.c_str()); }

private:
    std::string m_path;
};

inline void makeFolders(const std::string& path) { ScratchFolder::run("mkdir -p '" + path + "'"); }

inline void writeFile(const std::string& path, const std::string& contents) {
    const size_t slash = path.rfind('/');
    // ofstream does not create folders, so the parent chain is made first; a path without '/'
    // skips this.
    if (slash != std::string::npos) makeFolders(path.substr(0, slash));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

inline std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects everything written to the log while alive.
class LogCapture : public ILogSink {
public:
    LogCapture() { Log::instance().addSink(this); }
    ~LogCapture() override { Log::instance().removeSink(this); }
    void write(const std::string& text) override { m_text += text; }
    const std::string& text() const { return m_text; }
    bool contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
    void clear() { m_text.clear(); }

private:
    std::string m_text;
};

}  // namespace iotest

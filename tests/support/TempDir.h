/*
 * Makes a unique folder with mkdtemp, which rewrites the XXXXXX of the writable pattern in place.
 * If that fails the path falls back to /tmp, and the destructor's prefix check keeps rm -rf away
 * from that fallback. readTextFile returns an empty string for a missing file, which tests use to
 * show that nothing was written.
 */
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder below /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/tolvex-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
    }
    ~TempDir() {
        if (m_path.rfind("/tmp/tolvex-test-", 0) == 0) {
            std::string command = "rm -rf '" + m_path + "'";
            (void)std::system(command.c_str());
        }
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

#pragma once
#include "base/util/ILogSink.h"

#include <cstdio>
#include <string>

// Writes the log into a file. The first write of the sink's life truncates
// the file; every fragment is flushed at once so the file stays complete even
// when the process ends abruptly.
class FileLogSink : public ILogSink {
public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;

    void write(const std::string& text) override;
    const std::string& getPath() const { return m_path; }

private:
    std::string m_path;
    bool m_openedBefore = false;
    FILE* m_file = nullptr;
};

#pragma once
#include "base/util/ILogSink.h"

#include <cstdio>

// Mirrors the log to a standard stream (standard output by default).
class StreamLogSink : public ILogSink {
public:
    explicit StreamLogSink(FILE* stream = stdout) : m_stream(stream) {}
    void write(const std::string& text) override {
        std::fwrite(text.data(), 1, text.size(), m_stream);
        if (!text.empty() && text.back() == '\n') std::fflush(m_stream);
    }

private:
    FILE* m_stream;
};

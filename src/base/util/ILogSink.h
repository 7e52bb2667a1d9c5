#pragma once
#include <string>

// Receives every fragment written to the log, unchanged.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void write(const std::string& text) = 0;
};

/*
 * Collects every logger message into one string from construction to destruction. count finds
 * overlapping matches because each search resumes one character past the last hit: "aa" occurs
 * twice in "aaa".
 */
#pragma once
#include "base/util/ILogSink.h"
#include "base/util/Log.h"

#include <string>

// Captures the log for a test.
class LogCapture : public ILogSink {
public:
    LogCapture() { logger().addSink(this); }
    ~LogCapture() override { logger().removeSink(this); }
    void write(const std::string& text) override { text_ += text; }
    const std::string& text() const { return text_; }
    bool contains(const std::string& part) const { return text_.find(part) != std::string::npos; }
    size_t count(const std::string& part) const {
        size_t n = 0;
        for (size_t at = text_.find(part); at != std::string::npos; at = text_.find(part, at + 1)) ++n;
        return n;
    }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

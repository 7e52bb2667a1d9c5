#pragma once
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"

#include <gtest/gtest.h>

#include <string>

class TextLog : public ILogSink {
public:
    TextLog() { logger().addSink(this); }
    ~TextLog() override { logger().removeSink(this); }
    void write(const std::string& text) override { text_ += text; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// The engine's own data (the default font and its program) served from
// the source tree, plus an optional scratch folder in front of it.
inline void mountEngineData(const std::string& scratch = std::string()) {
    FileSystem::instance().clearFileLoaders();
    FileSystem::instance().addFileLoader(new NativeFileLoader(std::string(TOLVEX_SOURCE_DIR) + "/data/", 10));
    if (!scratch.empty()) FileSystem::instance().addFileLoader(new NativeFileLoader(scratch + "/", 20));
}

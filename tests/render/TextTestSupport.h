#pragma once
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/ILogSink.h"
#include "base/util/Log.h"
#include "render/IRenderServices.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <memory>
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
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(std::string(TOLVEX_SOURCE_DIR) + "/data/", 10));
    if (!scratch.empty()) FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(scratch + "/", 20));
}

// What the text and overlay script functions find as the engine: the
// pointers a test sets.
struct TestRenderServices : IRenderServices {
    IRenderDevice* device = nullptr;
    IRenderWindow* window = nullptr;
    TextureFont* font = nullptr;
    bool stereo = false;
    TextureSettings textures;

    IRenderDevice* getRenderDevice() const override { return device; }
    IRenderWindow* getRenderWindow() const override { return window; }
    bool isStereoWindow() const override { return stereo; }
    TextureFont* getDefaultFont() const override { return font; }
};

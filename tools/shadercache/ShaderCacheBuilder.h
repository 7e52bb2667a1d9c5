#pragma once
#include <memory>
#include <string>
#include <vector>

class IRenderWindow;
class I3DLoader;
class MaterialCache;
class SceneRenderer;
class SdlGLRenderDevice;
class ShaderBuilder;
class TextureFont;
class TransformGroup;

// Finds the shader programs a game's scenes need by drawing them the way
// the engine does, from views around every shape (near and far, with and
// without shadows), and builds each program with every fog mode into a
// cache folder. What the renderer asks for is exactly what a run asks for.
class ShaderCacheBuilder {
public:
    ShaderCacheBuilder();
    ~ShaderCacheBuilder();

    // Opens an offscreen GL window and the engine's render stack writing
    // into `outputFolder`. False (with the reason) when it cannot.
    bool open(const std::string& outputFolder, std::string& error);
    // Loads one scene file (host path) and draws its views. False when the
    // scene does not load.
    bool addScene(const std::string& hostPath);
    // Draws the views of every scene added, all in one world: games put
    // the shapes of one file under the lights of another (a level and
    // the characters in it).
    void drawCombined();

    int getScenes() const { return m_scenes; }
    int getViews() const { return m_views; }
    int getCompiled() const;
    int getFromCaches() const;
    int getFailed() const;

private:
    void drawViews(const std::vector<TransformGroup*>& scenes);

    std::unique_ptr<SdlGLRenderDevice> m_device;
    std::unique_ptr<IRenderWindow> m_window;
    std::unique_ptr<ShaderBuilder> m_builder;
    std::unique_ptr<TextureFont> m_font;
    std::unique_ptr<MaterialCache> m_materials;
    std::unique_ptr<SceneRenderer> m_renderer;
    std::unique_ptr<I3DLoader> m_loader;
    class KeyRecorder;
    std::unique_ptr<KeyRecorder> m_recorder;
    std::vector<std::unique_ptr<TransformGroup>> m_roots;  // the scenes added
    class TerrainServices;
    std::unique_ptr<TerrainServices> m_terrain;
    int m_scenes = 0;
    int m_views = 0;
};

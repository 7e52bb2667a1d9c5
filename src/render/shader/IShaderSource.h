#pragma once
// Where the renderer gets the program pair of a shader key: the shader
// builder in the engine, a stand-in in tests.

class Shader;
struct ShaderKey;

class IShaderSource {
public:
    virtual ~IShaderSource() = default;
    // False when the pair does not exist (the item is then skipped).
    virtual bool findShaders(const ShaderKey& key, Shader*& vertexShader, Shader*& fragmentShader) = 0;
    // Whether the programs handed out from now on read colour shadow maps
    // (depth packed in red and green) or depth textures.
    virtual void setUseColorShadowMaps(bool) {}
};

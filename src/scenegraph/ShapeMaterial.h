#pragma once
#include "base/util/RefCounted.h"

class Material;

// A material as a shape holds it: counted and shared by the shapes that
// show it. The renderer draws with its own material class, which it finds
// through asRenderMaterial without a cast per frame; other kinds (tests,
// tools) answer null and are not drawn.
class ShapeMaterial : public RefCounted {
public:
    ~ShapeMaterial() override = default;
    virtual Material* asRenderMaterial() { return nullptr; }

protected:
    ShapeMaterial() = default;
};

#pragma once
#include "base/3d/Vector3.h"
#include "base/util/Entity.h"
#include "scenegraph/nav/CatmullRomSpline.h"

#include <memory>

class DebugLineList;
class Node;

// A path scripts follow by arc length: a Catmull-Rom curve through the
// start, the midpoints of the crossed edges and the end, none until a
// search succeeds. A failed search keeps the previous curve.
class NavigationPath : public Entity {
public:
    // Not a scene node: the bit lets the debug view find the paths.
    static constexpr uint32_t kClassBit = 0x1000000;

    explicit NavigationPath(const std::string& name) : Entity(name, true) { addClassBits(kClassBit); }

    const char* getClassName() const override { return "NavigationPath"; }

    // True when the node is a navigation mesh node with a path search and
    // the search found a path (the curve is replaced).
    bool build(Node* meshNode, const Vector3& from, const Vector3& to);

    const CatmullRomSpline* getCurve() const { return m_curve.get(); }
    void setCurve(std::unique_ptr<CatmullRomSpline> curve) { m_curve = std::move(curve); }

    // The curve drawn by 8 chords per segment.
    void addDebugLines(DebugLineList& lines) const;

private:
    std::unique_ptr<CatmullRomSpline> m_curve;
};

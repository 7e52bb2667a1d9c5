#pragma once
#include "scenegraph/VertexBufferGeometry.h"
#include "scenegraph/nav/CubicSpline.h"

#include <memory>
#include <vector>

class IRenderDevice;

// Shows a curve for inspection: subset 0 the control points (a closed
// curve repeats the first at the end), subset 1 a line strip of 8 N + 1
// samples. Owns its curve; scripts query it through the shape showing it.
class SplineGeometry : public VertexBufferGeometry {
public:
    static constexpr uint32_t kClassBit = 0x100000;
    static constexpr int kSamplesPerControlPoint = 8;
    // Position (3 floats) + colour (4 floats).
    static constexpr int kFloatsPerVertex = 7;

    // Without a device the subsets have no buffers (they draw nothing).
    SplineGeometry(std::unique_ptr<CubicSpline> spline, const std::string& name, IRenderDevice* device);

    const char* getClassName() const override { return "SplineGeometry"; }
    const CubicSpline& getSpline() const { return *m_spline; }

    // The vertices of both subsets, kFloatsPerVertex floats each.
    static std::vector<float> controlPointVertices(const Spline& spline);
    static std::vector<float> sampleVertices(const Spline& spline);

private:
    void addLineSubset(int primitiveType, const std::vector<float>& vertices, IRenderDevice* device);

    std::unique_ptr<CubicSpline> m_spline;
};

// The curve a node shows, or null when it is not a shape with a curve.
class Node;
const SplineGeometry* splineGeometryOf(Node* node);

/*
 * Builds the drawable form of a spline. controlPointVertices and sampleVertices turn a curve into
 * interleaved position-plus-colour floats. The constructor hands both lists to addLineSubset, as a
 * point subset and a line-strip subset, and then derives a bounding sphere from the same lists.
 * splineGeometryOf recovers the geometry from a scene node by testing the class bit that the
 * constructor sets.
 */
#include "scenegraph/nav/SplineGeometry.h"

#include "render/device/IRenderDevice.h"
#include "scenegraph/Shape.h"

#include <algorithm>
#include <cfloat>

namespace {

// Both colours are RGBA in 0..1. Control points are half-transparent white and the sampled curve
// is mostly opaque blue.
const float kControlPointColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
const float kCurveColor[4] = {0.0f, 0.0f, 1.0f, 0.7f};

// Appends one vertex in the layout kFloatsPerVertex counts: three position floats, then four
// colour floats, so color must point at four floats.
void appendVertex(std::vector<float>& out, const Vector3& p, const float* color) {
    out.insert(out.end(), {p.x, p.y, p.z});
    out.insert(out.end(), color, color + 4);
}

}  // namespace

std::vector<float> SplineGeometry::controlPointVertices(const Spline& spline) {
    std::vector<float> out;
    const int n = spline.getNumControlPoints();
    for (int i = 0; i < n; ++i) appendVertex(out, spline.getControlPoint(i), kControlPointColor);
    // A closed curve repeats control point 0 so that the point list ends where it started. With no
    // control points nothing is added.
    if (spline.isClosed() && n > 0) appendVertex(out, spline.getControlPoint(0), kControlPointColor);
    return out;
}

std::vector<float> SplineGeometry::sampleVertices(const Spline& spline) {
    std::vector<float> out;
    // Gives m + 1 samples at evenly spaced parameters from 0 to 1, so both ends are included. For
    // example, 4 control points give m = 32 and samples at 0, 1/32, ..., 1.
    const int m = kSamplesPerControlPoint * spline.getNumControlPoints();
    for (int i = 0; i <= m; ++i)
        appendVertex(out, spline.evaluate(static_cast<float>(i) / static_cast<float>(m)), kCurveColor);
    return out;
}

SplineGeometry::SplineGeometry(std::unique_ptr<CubicSpline> spline, const std::string& name, IRenderDevice* device)
    : VertexBufferGeometry(name, KIND_SPLINE), m_spline(std::move(spline)) {
    // splineGeometryOf tests this bit before its static_cast, so every instance must carry it.
    addClassBits(kClassBit);
    m_attributeFlags |= ATTRIBUTE_COLORS;
    const std::vector<float> points = controlPointVertices(*m_spline);
    const std::vector<float> samples = sampleVertices(*m_spline);
    // Points are added first, so subset 0 holds the points and subset 1 the strip.
    addLineSubset(PRIM_POINTS, points, device);
    addLineSubset(PRIM_LINE_STRIP, samples, device);

    // The sphere around the box of both subsets' vertices.
    Vector3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const std::vector<float>* list : {&points, &samples}) {
        // Steps one whole vertex at a time and reads only its three position floats, skipping the
        // colour.
        for (size_t v = 0; v + 2 < list->size(); v += kFloatsPerVertex) {
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], (*list)[v + c]);
                high[c] = std::max(high[c], (*list)[v + c]);
            }
        }
    }
    // The centre is the box midpoint and the radius is half the box diagonal. For example, a box
    // from (0,0,0) to (2,2,1) has a diagonal of 3, giving centre (1,1,0.5) and radius 1.5.
    setBoundingSphere(BoundingSphere((low + high) * 0.5f, (high - low).length() * 0.5f));
}

void SplineGeometry::addLineSubset(int primitiveType, const std::vector<float>& vertices, IRenderDevice* device) {
    // Counts whole vertices; for example, 33 samples times 7 floats is 231 floats, giving a count
    // of 33.
    const int count = static_cast<int>(vertices.size() / kFloatsPerVertex);
    std::unique_ptr<IVertexBuffer> buffer;
    std::unique_ptr<IVertexDeclaration> declaration;
    // Without a device, both pointers stay null and the subset is still added with its vertex
    // count.
    if (device) {
        BufferDesc desc;
        desc.data = vertices.data();
        desc.size = static_cast<unsigned>(vertices.size() * sizeof(float));
        buffer.reset(device->createVertexBuffer(desc));
        VertexDeclarationDesc decl;
        decl.position.format = VEF_FLOAT3;
        decl.color.format = VEF_FLOAT4;
        declaration.reset(device->createVertexDeclaration(decl));
    }
    addSubset(primitiveType, count, std::move(buffer), std::move(declaration));
}

const SplineGeometry* splineGeometryOf(Node* node) {
    Shape* shape = asShape(node);
    Geometry* geometry = shape ? shape->getGeometry() : nullptr;
    // Only a geometry carrying kClassBit is cast; a non-shape or any other geometry gives null.
    if (!geometry || !geometry->hasClassBits(SplineGeometry::kClassBit)) return nullptr;
    return static_cast<const SplineGeometry*>(geometry);
}

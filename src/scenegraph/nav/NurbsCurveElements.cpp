// NurbsCurve elements: control points in order become a cubic B-spline
// shown by a prototype shape, registered like a mesh.

#include "scenegraph/nav/NurbsCurveElements.h"

#include "base/util/Log.h"
#include "scenegraph/SceneMaterialDesc.h"
#include "scenegraph/Shape.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/nav/SplineGeometry.h"

#include <string>
#include <vector>

namespace {

using namespace i3d;

// Reads one curve at a time. The curve element makes fresh state, each cv child appends a point,
// and the curve's end builds and registers the shape, then clears the state whatever the outcome.
class NurbsCurveElementHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext&, const I3DAttributes& a) override {
        if (kind == K_NURBSCURVE) {
            m_curve = std::make_unique<CurveState>();
            m_curve->name = a.getString("name", "NurbsCurve");
            m_curve->shapeId = a.getInt("shapeId", 0);
            const char* form = a.get("form");
            // Only form="open" makes an open curve; a missing or any other form makes it closed.
            m_curve->closed = !(form && std::string(form) == "open");
            return;
        }
        // cv elements outside a curve, or after the curve was discarded, are ignored.
        if (kind != K_CURVE_CV || !m_curve || m_curve->discarded) return;
        // One cv without c discards the whole curve: its points are cleared and no shape is made.
        if (!a.has("c")) return discard("Error: control point without position in curve '");
        float c[3] = {0.0f, 0.0f, 0.0f};
        a.getFloats("c", c, 3);
        m_curve->points.emplace_back(c[0], c[1], c[2]);
    }

    void end(Kind kind, I3DLoadContext& context) override {
        if (kind != K_NURBSCURVE || !m_curve) return;
        // The state is moved out first, so m_curve is null after every end, whether or not a shape
        // is made.
        std::unique_ptr<CurveState> curve(std::move(m_curve));
        if (curve->discarded) return;
        if (curve->points.size() < 2) {
            logger() << "Warning: curve '" << curve->name << "' (" << curve->shapeId
                     << ") has fewer than two control points; no shape is made.\n";
            return;
        }
        std::unique_ptr<CubicSpline> spline = CubicSpline::create(std::move(curve->points), curve->closed);
        if (!spline) {
            logger() << "Error: curve '" << curve->name << "' (" << curve->shapeId
                     << ") has a control point out of range; no shape is made.\n";
            return;
        }
        const SceneLoadServices& services = context.getServices();
        auto shape = std::make_unique<Shape>(curve->name, false);
        shape->setGeometry(new SplineGeometry(std::move(spline), curve->name, services.renderDevice));
        // Both subsets draw with the default material.
        if (services.materialFactory) {
            SceneMaterialDesc desc;
            if (RefPtr<ShapeMaterial> material = services.materialFactory->createSceneMaterial(desc)) {
                shape->addMaterial(material.get());
                shape->addMaterial(material.get());
            }
        }
        // Registered under the curve's shapeId, which is 0 when the attribute is absent.
        context.registerPrototype(std::move(shape), curve->shapeId, curve->name);
    }

private:
    // Per-curve state; points gather in file order and are moved into the spline at the end.
    struct CurveState {
        std::string name;
        int shapeId = 0;
        bool closed = true;
        bool discarded = false;
        std::vector<Vector3> points;
    };

    void discard(const char* message) {
        logger() << message << m_curve->name << "' (" << m_curve->shapeId << "); no shape is made.\n";
        m_curve->discarded = true;
        m_curve->points.clear();
    }

    std::unique_ptr<CurveState> m_curve;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeNurbsCurveElementHandler() {
    return std::make_unique<NurbsCurveElementHandler>();
}

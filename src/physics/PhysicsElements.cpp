/*
 * Turns the physics attributes of scene-file nodes into physics objects while a file loads. The
 * loader calls nodeCreated for each element's node. A TransformGroup with joint set gets a
 * PhysicsJointObject. Any other raw transform group whose attributes produce the rigid-body flag
 * gets a PhysicsRBObject, with range-checked settings. The ids of these nodes are kept. finish,
 * called once the file has been read, looks them up again, gives terrain bodies their height
 * fields and, when the load context adds physics, queues each object for creation in the world.
 */
#include "physics/PhysicsElements.h"
#include "physics/PhysicsTypes.h"

#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "physics/PhysicsJointObject.h"
#include "physics/PhysicsRBObject.h"
#include "scenegraph/LODTransformGroup.h"
#include "scenegraph/RawTransformGroup.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace physicsflags;

namespace {

class PhysicsElementHandler : public I3DElementHandler {
public:
    // context may be null. Bodies then keep the built-in skin width, and the objects neither
    // attach to nor queue into any world.
    PhysicsElementHandler(ScenegraphPhysicsContext* context, HeightFieldSource heightFields)
        : m_context(context), m_heightFields(std::move(heightFields)) {}

    void nodeCreated(i3d::Kind kind, I3DLoadContext&, Node& node, const I3DAttributes& a) override {
        RawTransformGroup* group = asRawTransformGroup(&node);
        if (!group) return;
        // A joint node gets no rigid body, even when it also carries body attributes.
        if (kind == i3d::K_TRANSFORMGROUP && a.getBoolFalse("joint", false)) {
            group->setPhysicsObject(new PhysicsJointObject(*group, m_context, readJoint(a)));
            m_created.push_back(group->getId());
            return;
        }
        uint32_t flags = 0;
        // The first of static, dynamic and kinematic that is set picks the kind. For example,
        // static with collision left at its default gives kRigidBody | kStatic | kCollision, which
        // is 0x43.
        if (a.getBoolTrue("static", false)) flags = kRigidBody | kStatic;
        else if (a.getBoolFalse("dynamic", false)) flags = kRigidBody | kDynamic;
        else if (a.getBoolFalse("kinematic", false)) flags = kRigidBody | kKinematic;
        // A level-of-detail group is one body of all its levels.
        if (a.getBoolFalse("compound", false) || dynamic_cast<LODTransformGroup*>(group)) flags |= kCompound;
        else if (a.getBoolTrue("compoundChild", false)) flags |= kRigidBody | kCompoundChild;
        // collision defaults to on, so only an explicit false leaves kCollision out.
        if (a.getBoolFalse("collision", true)) flags |= kCollision;
        if (a.getBoolFalse("trigger", false)) flags |= kTrigger;
        // Nothing is attached unless kRigidBody was set. A compound without a kind, or a node with
        // only collision or trigger, stays a plain node.
        if (!(flags & kRigidBody)) return;
        group->setPhysicsObject(new PhysicsRBObject(*group, m_context, flags, readSettings(node, a)));
        m_created.push_back(group->getId());
    }

    void finish(I3DLoadContext& context) override {
        for (int id : m_created) {
            Entity* e = EntityRegistry::instance().lookup(id);
            // The id is looked up again because the node may have been deleted since nodeCreated.
            // Ids that no longer name a raw transform group are skipped.
            RawTransformGroup* group = e && e->hasClassBits(Node::kClassBit) ? asRawTransformGroup(static_cast<Node*>(e)) : nullptr;
            if (!group) continue;
            // Terrains are built at their element's end: their samples are
            // there now.
            if (m_heightFields)
                if (auto* body = dynamic_cast<PhysicsRBObject*>(group->getPhysicsObject()))
                    if (std::shared_ptr<const HeightFieldDesc> field = m_heightFields(*group)) body->setHeightField(field);
            // addToWorld only queues the object with its context; the simulated body is made
            // later.
            if (context.addsPhysics()) group->getPhysicsObject()->addToWorld();
        }
    }

private:
    PhysicsRBObject::Settings readSettings(const Node& node, const I3DAttributes& a) const {
        PhysicsRBObject::Settings s;
        // The skin width starts from the configured default, so a body without a skinWidth
        // attribute matches the config file.
        if (m_context) s.skinWidth = m_context->getConfig().defaultSkinWidth;
        // The value is cast bit for bit, so -1 sets all 32 mask bits.
        if (a.has("collisionMask")) s.collisionMask = static_cast<uint32_t>(a.getInt("collisionMask", 255));
        s.material.restitution = checked(node, a, "restitution", s.material.restitution, 0.0f, 1.0f);
        s.material.staticFriction = checked(node, a, "staticFriction", s.material.staticFriction, 0.0f, 1e6f);
        s.material.dynamicFriction = checked(node, a, "dynamicFriction", s.material.dynamicFriction, 0.0f, 1e6f);
        if (a.has("skinWidth")) {
            const float skin = a.getFloat("skinWidth", s.skinWidth);
            // Valid widths above 1 are cut to 1, so 2.5 gives 1.0. Zero, negative or non-finite
            // widths keep the current width and log a warning.
            if (skin > 0.0f && std::isfinite(skin)) s.skinWidth = std::min(skin, 1.0f);
            else logger() << "Warning: " << node.getName() << ": skinWidth must be a positive number, " << s.skinWidth << " used\n";
        }
        if (a.has("density")) {
            const float density = a.getFloat("density", 1.0f);
            if (density > 0.0f && std::isfinite(density)) s.density = density;
            else logger() << "Warning: " << node.getName() << ": density must be a positive number, 1.0 used\n";
        }
        // Clamped into 1..255: 0 gives 1 and 300 gives 255.
        if (a.has("solverIterationCount"))
            s.solverIterations = std::max(1, std::min(a.getInt("solverIterationCount", 4), 255));
        return s;
    }

    // A float within [lo, hi]; anything else keeps the default, with a warning.
    static float checked(const Node& node, const I3DAttributes& a, const char* name, float fallback, float lo, float hi) {
        // An absent attribute is not an error and logs nothing.
        if (!a.has(name)) return fallback;
        const float v = a.getFloat(name, fallback);
        // Restitution 1.5 checked against [0, 1] logs a warning and returns the fallback.
        if (std::isfinite(v) && v >= lo && v <= hi) return v;
        logger() << "Warning: " << node.getName() << ": " << name << " out of range, " << fallback << " used\n";
        return fallback;
    }

    static JointSetup readJoint(const I3DAttributes& a) {
        JointSetup setup;
        JointDesc& d = setup.desc;
        static const char* const kRotMin[3] = {"rotMinX", "rotMinY", "rotMinZ"};
        static const char* const kRotMax[3] = {"rotMaxX", "rotMaxY", "rotMaxZ"};
        static const char* const kTransMin[3] = {"transMinX", "transMinY", "transMinZ"};
        static const char* const kTransMax[3] = {"transMaxX", "transMaxY", "transMaxZ"};
        static const char* const kDrive[3] = {"xAxisDrive", "yAxisDrive", "zAxisDrive"};
        // The name tables are indexed by axis, so index 0 reads the X attributes, 1 the Y and 2
        // the Z.
        for (int axis = 0; axis < 3; ++axis) {
            // Either bound limits the axis; rotations are free otherwise,
            // translations locked.
            readAxis(a, kRotMin[axis], kRotMax[axis], d.rotation[axis], JointAxis::Motion::Free);
            readAxis(a, kTransMin[axis], kTransMax[axis], d.translation[axis], JointAxis::Motion::Locked);
            d.drive[axis] = a.getBoolFalse(kDrive[axis], false);
        }
        d.positionDrive = a.getBoolFalse("drivePos", false);
        // The force limit keeps the JointDesc default when absent, while spring and damping
        // default to 0.
        d.driveForceLimit = a.getFloat("driveForceLimit", d.driveForceLimit);
        d.driveSpring = a.getFloat("driveSpring", 0.0f);
        d.driveDamping = a.getFloat("driveDamping", 0.0f);
        setup.projection = a.getBoolFalse("projection", false);
        // Projection distance and angle are read only when projection is enabled.
        if (setup.projection) {
            setup.projectionDistance = a.getFloat("projDistance", 0.0f);
            setup.projectionAngle = a.getFloat("projAngle", 0.0f);
        }
        d.breakable = a.getBoolTrue("breakableJoint", false);
        // Without these attributes both thresholds are the largest finite float.
        d.breakForce = a.getFloat("jointBreakForce", 3.4028235e38f);
        d.breakTorque = a.getFloat("jointBreakTorque", 3.4028235e38f);
        return setup;
    }

    static void readAxis(const I3DAttributes& a, const char* minName, const char* maxName, JointAxis& axis,
                         JointAxis::Motion fallback) {
        const bool hasMin = a.has(minName), hasMax = a.has(maxName);
        if (!hasMin && !hasMax) {
            axis.motion = fallback;
            return;
        }
        // A missing bound reads as 0, so setting only rotMinX to -0.5 limits x to [-0.5, 0]. A
        // non-finite bound also becomes 0.
        const float lo = a.getFloat(minName, 0.0f), hi = a.getFloat(maxName, 0.0f);
        axis.motion = JointAxis::Motion::Limited;
        axis.min = std::isfinite(lo) ? lo : 0.0f;
        axis.max = std::isfinite(hi) ? hi : 0.0f;
    }

    ScenegraphPhysicsContext* m_context;
    HeightFieldSource m_heightFields;
    // The ids of nodes given an object during this load, in creation order, for finish to visit.
    std::vector<int> m_created;
};

}  // namespace

// The height-field source may be empty; finish then gives no body a height field.
std::unique_ptr<I3DElementHandler> makePhysicsElementHandler(ScenegraphPhysicsContext* context,
                                                             HeightFieldSource heightFields) {
    return std::make_unique<PhysicsElementHandler>(context, std::move(heightFields));
}

// The scene file's effects: particle-system prototypes (Dynamics,
// ParticleSystem with its Gravity and Air), their instances (Dynamic
// nodes) and Precipitation under Shapes.

#include "scenegraph/effects/EffectsElements.h"

#include "base/util/Log.h"
#include "base/util/RefPtr.h"
#include "scenegraph/Shape.h"
#include "scenegraph/effects/ParticleSystem.h"
#include "scenegraph/effects/Precipitation.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A count attribute within 0..limit: outside it, a warning naming the
// element and the attribute, and the nearest end.
unsigned readCount(const I3DAttributes& a, const char* element, const std::string& name, const char* attribute,
                   unsigned fallback, unsigned limit) {
    // An absent attribute leaves the caller's default untouched. The text is read as a 64-bit
    // integer, so values far outside unsigned still clamp rather than wrap. Example with a limit
    // of 1000: "-5" gives 0, "2000" gives 1000 and "300" gives 300; the first two also log a
    // warning.
    if (!a.has(attribute)) return fallback;
    const long long value = std::atoll(a.get(attribute));
    if (value < 0) {
        logger() << "Warning: " << element << " '" << name << "': " << attribute << " " << value
                 << " is negative; 0 is used\n";
        return 0;
    }
    if (value > static_cast<long long>(limit)) {
        logger() << "Warning: " << element << " '" << name << "': " << attribute << " " << value << " is above "
                 << limit << "; " << limit << " is used\n";
        return limit;
    }
    return static_cast<unsigned>(value);
}

// A shape, material or other reference: by the id attribute when present,
// else by the name attribute.
template <typename T, typename ById, typename ByName>
T* findReference(const I3DAttributes& a, const char* idAttribute, const char* nameAttribute, ById byId,
                 ByName byName) {
    // The id attribute wins when both are present. With neither, the result is null, so every
    // caller must accept a missing reference.
    if (a.has(idAttribute)) return byId(a.getInt(idAttribute, 0));
    if (const char* name = a.get(nameAttribute)) return byName(name);
    return nullptr;
}

ShapeMaterial* findMaterial(const I3DLoadContext& context, const I3DAttributes& a, const char* idAttribute,
                            const char* nameAttribute) {
    // Material lookups share one path: the ParticleSystem material and Precipitation's drop and
    // splash materials all go through here.
    return findReference<ShapeMaterial>(
        a, idAttribute, nameAttribute, [&](int id) { return context.findMaterialById(id); },
        [&](const std::string& name) { return context.findMaterialByName(name); });
}

// Several Gravity or Air elements add up.
void addVector(const I3DAttributes& a, const char* attribute, Vector3& sum) {
    // Each Gravity or Air element adds its three floats to the running sum. Two Gravity elements
    // with force "0 -9 0" give a gravity of 0 -18 0.
    Vector3 value;
    a.getFloats(attribute, &value.x, 3);
    sum += value;
}

// The handler keeps state across the loader's calls. start and end of a ParticleSystem bracket one
// prototype in m_current, which its Gravity and Air children add to. end files that prototype by
// dynamic id or by name. A later Dynamic element copies a filed prototype into a new Shape showing
// its own system. finish resolves the emitter nodes that a Dynamic named by node id.
class EffectsElementHandler : public I3DElementHandler {
public:
    Node* createNode(i3d::Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        // Only Dynamic elements become scene nodes. Every other kind returns null here and is
        // handled in start.
        return kind == i3d::K_DYNAMIC ? createDynamic(context, a) : nullptr;
    }

    void start(i3d::Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        switch (kind) {
            // Gravity and Air count only between a ParticleSystem's start and end. Outside one,
            // m_current is null and they are ignored.
            case i3d::K_PARTICLESYSTEM: startSystem(context, a); break;
            case i3d::K_GRAVITY:
                if (m_current) addVector(a, "force", m_current->desc.gravity);
                break;
            case i3d::K_AIR:
                if (m_current) addVector(a, "velocity", m_current->desc.air);
                break;
            case i3d::K_PRECIPITATION: readPrecipitation(context, a); break;
            default: break;
        }
    }

    void end(i3d::Kind kind, I3DLoadContext&) override {
        if (kind != i3d::K_PARTICLESYSTEM || !m_current) return;
        // Moving out of m_current leaves it null, so Gravity or Air elements after this end no
        // longer attach to this prototype.
        std::unique_ptr<Prototype> prototype = std::move(m_current);
        prototype->desc.sanitize();
        // The prototype keeps its own copy of the emitter, never drawn.
        if (prototype->desc.emitterShape) {
            // The copy is taken from the referenced mesh prototype and flagged not rendered. Every
            // Dynamic copies this hidden emitter. The desc pointer is cleared afterwards, so the
            // stored prototype keeps no pointer into the context's prototypes.
            prototype->emitter.reset(static_cast<Shape*>(prototype->desc.emitterShape->createCopy()));
            prototype->emitter->setShapeFlags(Shape::NOT_RENDERED);
        }
        prototype->desc.emitterShape = nullptr;
        const int id = m_currentId;
        // The name is copied before the move below empties `prototype`.
        const std::string name = prototype->desc.name;
        // A nonzero dynamicId files the prototype by id, otherwise it is filed by name. On a
        // duplicate key the first prototype stays, and this one is destroyed when `prototype` goes
        // out of scope.
        if (id != 0) {
            if (m_byId.find(id) == m_byId.end()) m_byId.emplace(id, std::move(prototype));
        } else if (m_byName.find(name) == m_byName.end()) {
            m_byName.emplace(name, std::move(prototype));
        }
    }

    void finish(I3DLoadContext& context) override {
        // This runs after the whole file is read. The node named by emitterShapeNodeId may come
        // after the Dynamic that uses it, so it is looked up only now.
        for (PendingEmitter& pending : m_pendingEmitters) {
            // A node that is not a shape is ignored.
            if (Shape* shape = asShape(context.findNodeById(pending.nodeId))) pending.system->setEmitterShape(shape);
        }
        // Cleared so that a later finish does not set these emitters again.
        m_pendingEmitters.clear();
    }

private:
    struct Prototype {
        ParticleSystemDesc desc;  // emitterShape: the referenced mesh prototype while reading
        RefPtr<ShapeMaterial> material;
        std::unique_ptr<Shape> emitter;
    };
    // A system created without an emitter, plus the node id to attach once all nodes exist. The
    // RefPtr keeps the system alive until then.
    struct PendingEmitter {
        RefPtr<ParticleSystem> system;
        int nodeId;
    };

    void startSystem(I3DLoadContext& context, const I3DAttributes& a) {
        // A new ParticleSystem replaces any prototype still open. Each attribute falls back to the
        // value already in the desc.
        m_current = std::make_unique<Prototype>();
        ParticleSystemDesc& d = m_current->desc;
        d.emitterKind = ParticleSystemDesc::kEmitterMesh;
        d.name = a.getString("name", d.name);
        // 0 means no id, and end() then files the prototype by its name.
        m_currentId = a.getInt("dynamicId", 0);
        d.rate = a.getFloat("rate", d.rate);
        d.lifespanInfinite = a.getBoolTrue("lifespanInfinite", d.lifespanInfinite);
        d.speed = a.getFloat("speed", d.speed);
        d.speedRandom = a.getFloat("speedRandom", d.speedRandom);
        d.tangentSpeed = a.getFloat("tangentSpeed", d.tangentSpeed);
        d.normalSpeed = a.getFloat("normalSpeed", d.normalSpeed);
        d.lifespan = a.getFloat("lifespan", d.lifespan);
        // maxCount is clamped because the ParticleSystem constructor sizes its particle pool and
        // vertex memory from it.
        d.maxCount = readCount(a, "ParticleSystem", d.name, "maxCount", d.maxCount, ParticleSystemDesc::kMaxCountLimit);
        d.spriteScaleX = a.getFloat("spriteScaleX", d.spriteScaleX);
        d.spriteScaleY = a.getFloat("spriteScaleY", d.spriteScaleY);
        d.depthSort = a.getBoolTrue("depthSort", d.depthSort);
        d.buildTangents = a.getBoolTrue("buildTangents", d.buildTangents);
        d.blendFactor = a.getFloat("blendFactor", d.blendFactor);
        d.blendInFactor = a.getFloat("blendInFactor", d.blendInFactor);
        d.blendOutFactor = a.getFloat("blendOutFactor", d.blendOutFactor);
        d.spriteScaleXGain = a.getFloat("spriteScaleXGain", d.spriteScaleXGain);
        d.spriteScaleYGain = a.getFloat("spriteScaleYGain", d.spriteScaleYGain);
        d.emitterShapeVelocityScale = a.getFloat("emitterShapeVelocityScale", d.emitterShapeVelocityScale);
        // The emitter is searched among the context's prototypes, not among placed nodes: by
        // emitterShapeId, else by the emitterShape name. It may be null.
        d.emitterShape = findReference<Shape>(
            a, "emitterShapeId", "emitterShape", [&](int id) { return context.findPrototypeById(id); },
            [&](const std::string& name) { return context.findPrototypeByName(name); });
        m_current->material.reset(findMaterial(context, a, "materialId", "material"));
    }

    Node* createDynamic(I3DLoadContext& context, const I3DAttributes& a) {
        // A Dynamic without a name creates nothing and logs nothing.
        const char* nameText = a.get("name");
        if (!nameText) return nullptr;
        const std::string name = nameText;
        const Prototype* prototype = nullptr;
        std::string reference;
        // This mirrors how end() files prototypes: an id looks only in m_byId and a ref looks only
        // in m_byName. `reference` is kept only for the warning text.
        if (a.has("dynamicId")) {
            const int id = a.getInt("dynamicId", 0);
            reference = std::to_string(id);
            auto it = m_byId.find(id);
            if (it != m_byId.end()) prototype = it->second.get();
        } else if (const char* ref = a.get("ref")) {
            reference = ref;
            auto it = m_byName.find(ref);
            if (it != m_byName.end()) prototype = it->second.get();
        }
        if (!prototype) {
            logger() << "Warning: '" << name << "' dynamic with id " << reference << " not found.\n";
            return nullptr;
        }
        // emitterShapeNodeId lets a prototype without an emitter still be used. The emitter is
        // then attached in finish.
        const bool emitterLater = a.has("emitterShapeNodeId");
        if (!prototype->emitter && !emitterLater) {
            logger() << "Warning: Dynamic '" << name << "' has no emitter shape; nothing is created\n";
            return nullptr;
        }

        // The emitter copy becomes a child of the new shape, so it follows the shape's transform.
        auto* shape = new Shape(name);
        // Each Dynamic gets its own desc copy and its own system, so instances do not share
        // particles.
        ParticleSystemDesc desc = prototype->desc;
        Shape* emitter = nullptr;
        if (prototype->emitter) {
            emitter = static_cast<Shape*>(prototype->emitter->createCopy());
            shape->addChild(emitter);
        }
        desc.emitterShape = emitter;
        RefPtr<ParticleSystem> system(new ParticleSystem(desc, context.getServices().renderDevice));
        shape->setGeometry(system.get());

        // The prototype's material wins. The Dynamic's materialIds are read only when the
        // prototype has none.
        if (prototype->material) {
            shape->addMaterial(prototype->material.get());
        } else if (const char* ids = a.get("materialIds")) {
            i3d::addMaterialsById(context, *shape, ids);
        }
        i3d::readShapeFlag(*shape, a, "castsShadows", Shape::CASTS_SHADOWS);
        i3d::readShapeFlag(*shape, a, "receiveShadows", Shape::RECEIVES_SHADOWS);
        // This is reached only when the prototype had no emitter, which the check above allows
        // only when emitterShapeNodeId is present. When the prototype has an emitter,
        // emitterShapeNodeId is ignored.
        if (!emitter) m_pendingEmitters.push_back({system, a.getInt("emitterShapeNodeId", 0)});
        return shape;
    }

    void readPrecipitation(I3DLoadContext& context, const I3DAttributes& a) {
        PrecipitationDesc d;
        d.name = a.getString("name", d.name);
        const int shapeId = a.getInt("shapeId", 0);
        d.maxNumDrops =
            readCount(a, "Precipitation", d.name, "maxNumDrops", d.maxNumDrops, PrecipitationDesc::kMaxDropsLimit);
        d.boundsWidth = a.getFloat("boundsWidth", d.boundsWidth);
        d.boundsHeight = a.getFloat("boundsHeight", d.boundsHeight);
        d.dropWidth = a.getFloat("dropWidth", d.dropWidth);
        d.dropHeight = a.getFloat("dropHeight", d.dropHeight);
        const int atlas = a.getInt("dropAtlasSize", static_cast<int>(d.dropAtlasSize));
        // Non-positive atlas sizes become 0 for drops and 1 for splashes. For example,
        // dropAtlasSize -2 gives 0 and splashAtlasSize 0 gives 1.
        d.dropAtlasSize = atlas > 0 ? static_cast<unsigned>(atlas) : 0;
        d.dropMinVelocity = a.getFloat("dropMinVelocity", d.dropMinVelocity);
        d.dropMaxVelocity = a.getFloat("dropMaxVelocity", d.dropMaxVelocity);
        d.dropMinMass = a.getFloat("dropMinMass", d.dropMinMass);
        d.dropMaxMass = a.getFloat("dropMaxMass", d.dropMaxMass);
        d.generateSplashes = a.getBoolTrue("generateSplashes", d.generateSplashes);
        d.splashWidth = a.getFloat("splashWidth", d.splashWidth);
        d.splashHeight = a.getFloat("splashHeight", d.splashHeight);
        const int splashAtlas = a.getInt("splashAtlasSize", static_cast<int>(d.splashAtlasSize));
        d.splashAtlasSize = splashAtlas > 0 ? static_cast<unsigned>(splashAtlas) : 1;
        a.getFloats("windVelocity", &d.windVelocity.x, 3);
        d.rotateWithCameraVelocity = a.getBoolTrue("rotateWithCameraVelocity", d.rotateWithCameraVelocity);
        d.useVelocityAlignedBillboards =
            a.getBoolTrue("useVelocityAlignedBillboards", d.useVelocityAlignedBillboards);

        // All three checks run before the element is refused, so one pass logs every problem.
        bool refused = false;
        if (d.dropMinVelocity > d.dropMaxVelocity) {
            logger() << "Error: dropMinVelocity is bigger than dropMaxVelocity\n";
            refused = true;
        }
        if (d.dropMinMass > d.dropMaxMass) {
            logger() << "Error: dropMinMass is bigger than dropMaxMass\n";
            refused = true;
        }
        if (const char* attribute = d.invalidAttribute()) {
            logger() << "Error: Precipitation '" << d.name << "': " << attribute
                     << " must be a positive finite number; the element is ignored\n";
            refused = true;
        }
        if (refused) return;

        // The shape becomes a prototype that the context files under shapeId and the name. Shape
        // nodes elsewhere in the file show it.
        auto shape = std::make_unique<Shape>(d.name, false);
        shape->setGeometry(new Precipitation(d, context.getServices().renderDevice));
        // The drops surround the camera wherever it is.
        shape->setCullOverride(true);
        ShapeMaterial* drop = findMaterial(context, a, "dropMaterialId", "dropMaterial");
        ShapeMaterial* splash = findMaterial(context, a, "splashMaterialId", "splashMaterial");
        // Materials are added in the order drop, then splash. A splash material without a drop
        // material is dropped too.
        if (drop) {
            shape->addMaterial(drop);
            if (splash) shape->addMaterial(splash);
        } else {
            logger() << "Warning: Precipitation '" << d.name << "' has no drop material; it is not drawn\n";
        }
        context.registerPrototype(std::move(shape), shapeId, d.name);
    }

    // The ParticleSystem between its start and end; null otherwise.
    std::unique_ptr<Prototype> m_current;
    int m_currentId = 0;
    // Filed prototypes live as long as the handler. createDynamic copies from them, so they must
    // outlast every Dynamic element.
    std::unordered_map<int, std::unique_ptr<Prototype>> m_byId;
    std::unordered_map<std::string, std::unique_ptr<Prototype>> m_byName;
    std::vector<PendingEmitter> m_pendingEmitters;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeEffectsElementHandler() { return std::make_unique<EffectsElementHandler>(); }

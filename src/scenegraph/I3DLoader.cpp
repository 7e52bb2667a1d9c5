/*
 * Maps i3d element kinds to handler factories and runs loads with them. The constructor sets both
 * kind tables to -1 and installs the scene graph's own handlers; later setHandler or
 * setNodeAttributeHandler calls overwrite the entries for their kinds. load creates handlers only
 * for factories that some kind still points to, then hands both tables to an I3DLoadContext that
 * parses the file. Once the context is gone, load runs the collected script callbacks and checks
 * that the root still exists.
 */
#include "scenegraph/I3DLoader.h"

#include "base/io/File.h"
#include "base/io/FileSystem.h"
#include "base/io/PathUtil.h"
#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "platform/Platform.h"
#include "scenegraph/TransformGroup.h"
#include "scenegraph/effects/EffectsElements.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"
#include "scenegraph/nav/NavigationMeshElements.h"
#include "scenegraph/nav/NurbsCurveElements.h"
#include "script/IScriptSystem.h"

using namespace i3d;

void i3d::installStandardElementHandlers(I3DLoader& loader) {
    loader.setHandler({K_I3D, K_SCENE, K_FILE}, makeDocumentHandler);
    loader.setHandler({K_MATERIAL, K_TEXTURE, K_NORMALMAP, K_ENVMAP, K_GLOSSMAP, K_EMISSIVEMAP, K_REFLECTIONMAP,
                       K_REFRACTIONMAP, K_DEPTHBLENDMAP, K_CUSTOMMAP, K_CUSTOMPARAMETER},
                      makeMaterialHandler);
    loader.setHandler({K_ITS, K_ITS_VERTICES, K_ITS_V, K_TRIANGLES, K_T, K_SUBSETS, K_SUBSET}, makeTriangleSetHandler);
    loader.setHandler({K_IFS, K_IFS_V, K_FACES, K_F, K_SKIN_CV}, makeFaceSetHandler);
    loader.setHandler({K_TRANSFORMGROUP, K_SHAPE, K_CAMERA, K_LIGHT}, makeNodeHandler);
    loader.setHandler({K_USERATTRIBUTE, K_ATTRIBUTE}, makeUserAttributeHandler);
    loader.setHandler({K_CHARACTERSET, K_ANIMATIONSET, K_CLIP, K_KEYFRAMES, K_KEYFRAME}, makeAnimationHandler);
    loader.setNodeAttributeHandler({K_TRANSFORMGROUP, K_SHAPE, K_TERRAIN}, makeSkippedPhysicsHandler);
    loader.setHandler({K_NURBSCURVE, K_CURVE_CV}, makeNurbsCurveElementHandler);
    loader.setHandler({K_NAVMESH_DEF, K_NAV_VERTICES, K_NAV_V, K_NAV_NODES, K_NAV_NODE, K_ENCRYPTED_NAVMESH,
                       K_NAVMESH_NODE},
                      makeNavigationMeshElementHandler);
    loader.setHandler({K_PARTICLESYSTEM, K_GRAVITY, K_AIR, K_DYNAMIC, K_PRECIPITATION}, makeEffectsElementHandler);
    loader.setHandler({K_AUDIOSOURCE, K_TERRAIN, K_FOLIAGELAYER, K_FOLIAGEMULTILAYER, K_FOLIAGESUBLAYER},
                      makeSkippedElementHandler);
}

I3DLoader::I3DLoader(const SceneLoadServices& services) : m_services(services) {
    // The -1 entries must be in place before installing, because a kind that no call names keeps
    // -1 and gets no handler.
    m_factoryOfKind.fill(-1);
    m_attributeFactoryOfKind.fill(-1);
    installStandardElementHandlers(*this);
}

void I3DLoader::setHandler(std::initializer_list<Kind> kinds, I3DElementHandlerFactory factory) {
    // Factories are only ever appended. A later call for a kind repoints that kind, and a factory
    // that no kind points to any more is never instantiated by load.
    const int index = static_cast<int>(m_factories.size());
    m_factories.push_back(std::move(factory));
    for (Kind kind : kinds) m_factoryOfKind[kind] = index;
}

void I3DLoader::setNodeAttributeHandler(std::initializer_list<Kind> kinds, I3DElementHandlerFactory factory) {
    const int index = static_cast<int>(m_factories.size());
    m_factories.push_back(std::move(factory));
    // Attribute factories share m_factories with element factories, so the indices in both tables
    // refer to the same vector.
    for (Kind kind : kinds) m_attributeFactoryOfKind[kind] = index;
}

TransformGroup* I3DLoader::load(const std::string& rawPath, bool addPhysics) const {
    const std::string path = pathutil::normalizePath(rawPath);
    const uint64_t startCounter = platform::getPerformanceCounter();
    std::unique_ptr<File> file(FileSystem::instance().openFile(path, File::Read));
    if (!file) {
        logger() << "Error: Can't open scene file " << path << "\n";
        return nullptr;
    }

    // One handler per installed factory that some kind still uses.
    std::vector<std::unique_ptr<I3DElementHandler>> handlers(m_factories.size());
    std::array<I3DElementHandler*, K_COUNT> byKind{}, attributesByKind{};
    // Handlers are created lazily, and kinds that point to the same factory index share one
    // handler instance for the load.
    auto handlerOf = [&](int index) -> I3DElementHandler* {
        if (index < 0) return nullptr;
        if (!handlers[index]) handlers[index] = m_factories[index]();
        return handlers[index].get();
    };
    for (int kind = 0; kind < K_COUNT; ++kind) {
        byKind[kind] = handlerOf(m_factoryOfKind[kind]);
        attributesByKind[kind] = handlerOf(m_attributeFactoryOfKind[kind]);
    }

    std::vector<std::pair<int, std::string>> callbacks;
    TransformGroup* root = nullptr;
    {
        // The context lives in its own scope so that it is destroyed, while the file is still
        // open, before any callback runs.
        I3DLoadContext context(path, addPhysics, m_services, byKind, attributesByKind);
        if (!context.parse(*file)) return nullptr;
        root = context.finish();
        callbacks = context.takeCallbacks();
    }
    file.reset();
    // Counter ticks are divided by ticks per millisecond. With a frequency of 10,000,000 and
    // 2,500,000 elapsed ticks, this logs 250 ms.
    const double milliseconds = static_cast<double>(platform::getPerformanceCounter() - startCounter) /
                                (static_cast<double>(platform::getPerformanceFrequency()) / 1000.0);
    logger() << "Scenefile " << path << " loaded in " << milliseconds << " ms\n";

    // The registry check at the end needs the id, so it is read here while root is still known to
    // be valid.
    const int rootId = root->getId();
    // Without a script system, the collected callbacks are dropped.
    if (IScriptSystem* scripts = m_services.scriptSystem) {
        for (const auto& callback : callbacks) {
            // Each callback pairs an int argument with a function name. Entries without a name are
            // skipped.
            if (callback.second.empty()) continue;
            ScriptCallFrame frame;
            frame.addInt(callback.first);
            scripts->callFunction(callback.second, frame, frame.argumentCount, 0, IScriptSystem::kNoReference);
        }
    }
    // A callback may have deleted the root.
    return EntityRegistry::instance().lookup(rootId) ? root : nullptr;
}

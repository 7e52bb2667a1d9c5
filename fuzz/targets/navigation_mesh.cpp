// Navigation mesh plaintext (what an enciphered scene element deciphers
// to): read, checked, then searched between points the data names.
#include "FuzzSupport.h"
#include "scenegraph/nav/NavMeshPathQuery.h"
#include "scenegraph/nav/NavigationMeshCodec.h"
#include "scenegraph/nav/NavigationMeshScenegraphNode.h"
#include "scenegraph/nav/NavigationPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quiet();
    std::string error;
    RefPtr<NavigationMesh> mesh = navmeshcodec::deserialize("fuzz", data, size, error);
    if (!mesh) return 0;
    if (!mesh->checkIndices(error)) return 0;
    NavigationMeshScenegraphNode node("fuzz", mesh);
    NavigationPath path("fuzz");
    // From each vertex to the next and to the mesh's far side.
    const int vertices = mesh->getNumVertices();
    for (int i = 0; i < vertices && i < 8; ++i) {
        path.build(&node, mesh->getVertex(i), mesh->getVertex((i + 1) % vertices));
        path.build(&node, mesh->getVertex(i) * 0.5f, mesh->getVertex(vertices - 1 - i));
        if (path.getCurve()) path.getCurve()->evaluate(0.5f);
    }
    return 0;
}

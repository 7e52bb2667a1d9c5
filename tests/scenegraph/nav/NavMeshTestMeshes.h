/*
 * Builds a width-by-height grid of unit-square navigation nodes at height y, with one vertex per
 * grid corner. Each node is wired to its four side neighbours, except across the border or where
 * either cell is marked blocked.
 */
#pragma once
// Small navigation meshes for the tests: grids of unit squares on the XZ
// plane, node r * width + c, edges 0 (-Z), 1 (+X), 2 (+Z), 3 (-X).

#include "base/util/RefPtr.h"
#include "scenegraph/nav/NavigationMesh.h"

#include <vector>

namespace navtest {

inline RefPtr<NavigationMesh> gridMesh(int width, int height, const std::vector<bool>& blocked = {},
                                       float y = 0.0f, const char* name = "grid") {
    NavigationMesh::Axes axes;
    axes.cubeSize = 0.5f;
    const int vertices = (width + 1) * (height + 1), nodes = width * height;
    RefPtr<NavigationMesh> mesh(new NavigationMesh(name, axes, vertices, nodes, 4 * nodes));
    for (int r = 0; r <= height; ++r)
        for (int c = 0; c <= width; ++c) mesh->addVertex(static_cast<float>(c), y, static_cast<float>(r));
    // An empty blocked vector blocks nothing. Otherwise it is indexed like the nodes, so it needs
    // width * height entries.
    auto isBlocked = [&](int c, int r) { return !blocked.empty() && blocked[r * width + c]; };
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int v = r * (width + 1) + c;
            // Corners go (c,r), (c+1,r), (c+1,r+1), (c,r+1), so edge j runs from vi[j] to vi[j+1].
            // For width 3, cell (1,0) gives v = 1 and vi = {1, 2, 6, 5}.
            const int32_t vi[4] = {v, v + 1, v + width + 2, v + width + 1};
            const int neighbours[4][2] = {{c, r - 1}, {c + 1, r}, {c, r + 1}, {c - 1, r}};
            int32_t ci[4];
            for (int j = 0; j < 4; ++j) {
                const int nc = neighbours[j][0], nr = neighbours[j][1];
                const bool inside = nc >= 0 && nr >= 0 && nc < width && nr < height;
                // A blocked cell still gets its node, but with every connection -1, and its
                // neighbours get -1 towards it.
                ci[j] = inside && !isBlocked(c, r) && !isBlocked(nc, nr) ? nr * width + nc : -1;
            }
            mesh->addNode(4, vi, ci, y);
        }
    return mesh;
}

}  // namespace navtest

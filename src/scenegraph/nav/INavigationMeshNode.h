#pragma once
#include <cstdint>

// One polygon of a navigation mesh: k vertex indices in polygon order and
// as many connections (connection j names the node across edge j, from
// vertex j to vertex j + 1, the last edge wrapping; negative: a border).
class INavigationMeshNode {
public:
    virtual int getNumIndices() const = 0;
    virtual const int32_t* getVertexIndices() const = 0;
    virtual const int32_t* getConnections() const = 0;
    virtual float getHeight() const = 0;

protected:
    ~INavigationMeshNode() = default;
};

#pragma once
#include "base/3d/Vector3.h"

#include <vector>

// What a path search found: status 0 with the crossings in path order
// (the node left and the index of the edge it is left through), any other
// status when there is no path.
class NavPathResult {
public:
    struct Crossing {
        int node;
        int edge;
    };

    int getStatus() const { return m_status; }
    const Vector3& getStart() const { return m_start; }
    const Vector3& getEnd() const { return m_end; }
    int getNumCrossings() const { return static_cast<int>(m_crossings.size()); }
    int getCrossingNode(int i) const { return m_crossings[i].node; }
    int getCrossingEdge(int i) const { return m_crossings[i].edge; }

    void reset(const Vector3& start, const Vector3& end) {
        m_status = 1;
        m_start = start;
        m_end = end;
        m_crossings.clear();
    }
    void setStatus(int status) { m_status = status; }
    void addCrossing(int node, int edge) { m_crossings.push_back({node, edge}); }
    std::vector<Crossing>& crossings() { return m_crossings; }

private:
    int m_status = 1;
    Vector3 m_start, m_end;
    std::vector<Crossing> m_crossings;
};

// The path search of a navigation mesh node. A result stays valid until it
// is released.
class INavPathQuery {
public:
    virtual ~INavPathQuery() = default;
    virtual const NavPathResult* findPath(const Vector3& from, const Vector3& to) = 0;
    virtual void releaseResult(const NavPathResult* result) = 0;
};

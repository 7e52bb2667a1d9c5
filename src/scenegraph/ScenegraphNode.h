#pragma once
#include "base/3d/BoundingSphere.h"
#include "base/util/ActionListener.h"
#include "scenegraph/Node.h"
#include "scenegraph/UserAttribute.h"

#include <map>
#include <string>
#include <vector>

class ITraversalListener;

// Events scene nodes send to their listeners (argument1 carries the
// marker of the change).
const ActionEvent kTransformChangedEvent = static_cast<ActionEvent>(0x100);
const ActionEvent kWorldTransformChangedEvent = static_cast<ActionEvent>(0x101);
const ActionEvent kGeometryChangedEvent = static_cast<ActionEvent>(0x102);

// The marker physics passes when it writes simulated poses back.
const uint32_t kSimulationMarker = 0xdeadbabe;

// Bound kinds of the per-node spheres.
enum BoundKind { BOUNDS_GEOMETRY = 0, BOUNDS_LIGHT = 1, BOUNDS_AUDIO = 2, BOUND_KIND_COUNT = 3 };

// A node of the rendered scene: state flags, listeners and user attributes.
class ScenegraphNode : public Node {
public:
    static constexpr uint32_t kClassBit = 0x10;

    enum StateFlags : uint32_t {
        VISIBLE = 1u << 0,
        CULL_OVERRIDE = 1u << 1,
        WORLD_MATRIX_STALE = 1u << 2,
        LOCAL_BOUNDS_STALE = 1u << 3,  // + kind
        WORLD_BOUNDS_STALE = 1u << 6,  // + kind
        COMPONENTS_STALE = 1u << 10,
        ALL_LOCAL_BOUNDS_STALE = 7u << 3,
        ALL_WORLD_BOUNDS_STALE = 7u << 6,
    };

    explicit ScenegraphNode(const std::string& name, bool registerEntity = true);

    const char* getClassName() const override { return "ScenegraphNode"; }

    virtual void invalidateWorldTransform(uint32_t marker) = 0;
    virtual const BoundingSphere& getLocalBounds(int kind) = 0;

    uint32_t getStateFlags() const { return m_state; }
    bool isVisible() const { return (m_state & VISIBLE) != 0; }
    void setVisible(bool visible) { setStateBit(VISIBLE, visible); }
    bool getCullOverride() const { return (m_state & CULL_OVERRIDE) != 0; }
    void setCullOverride(bool on) { setStateBit(CULL_OVERRIDE, on); }

    void addTraversalListener(ITraversalListener* l) { m_traversalListeners.push_back(l); }
    void removeTraversalListener(ITraversalListener* l);
    const std::vector<ITraversalListener*>& getTraversalListeners() const { return m_traversalListeners; }
    void addTransformListener(ActionListener* l) { m_transformListeners.push_back(l); }
    void removeTransformListener(ActionListener* l);
    void addWorldTransformListener(ActionListener* l) { m_worldTransformListeners.push_back(l); }
    void removeWorldTransformListener(ActionListener* l);

    // Attribute names are case-sensitive.
    void setUserAttribute(const std::string& name, const UserAttribute& value) { m_userAttributes[name] = value; }
    const UserAttribute* getUserAttribute(const std::string& name) const;
    bool removeUserAttribute(const std::string& name) { return m_userAttributes.erase(name) > 0; }
    const std::map<std::string, UserAttribute>& getUserAttributes() const { return m_userAttributes; }

protected:
    void setStateBit(uint32_t bit, bool on) { m_state = on ? (m_state | bit) : (m_state & ~bit); }
    void notifyTransformListeners(uint32_t marker);
    void notifyWorldTransformListeners(uint32_t marker);

    std::map<std::string, UserAttribute> m_userAttributes;

private:
    std::vector<ActionListener*> m_transformListeners;
    std::vector<ActionListener*> m_worldTransformListeners;

    // Last, next to the transform fields the visibility walks read (see
    // RawTransformGroup): a walk over a large scene is bound by memory
    // traffic, so what it reads per node stays within few cache lines.
    std::vector<ITraversalListener*> m_traversalListeners;

protected:
    uint32_t m_state = VISIBLE;
};

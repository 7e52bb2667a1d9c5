/*
 * Sets up the geometry's kind flags and marks it with the Geometry class bit.
 */
#include "scenegraph/Geometry.h"

Geometry::Geometry(const std::string& name, bool registerEntity, uint32_t kindFlags)
    : Entity(name, registerEntity), m_kindFlags(kindFlags) {
    addClassBits(kClassBit);
}

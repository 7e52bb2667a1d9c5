/*
 * Keeps a light's parameters beside values derived from them (the cone cosines and the light's
 * bounding sphere) and recomputes those whenever the range or the whole record changes.
 * Construction and setParameters both force a nonzero decay rate and the on flag. The sphere feeds
 * only the light kind of bounds.
 */
#include "scenegraph/LightSource.h"

#include <algorithm>
#include <cmath>

LightSource::LightSource(const std::string& name, const LightParameters& parameters, bool registerEntity)
    : TransformGroup(name, registerEntity), m_params(parameters) {
    addClassBits(kClassBit);
    // A decay rate of zero becomes 1, and the on flag is set whatever flags were passed.
    if (m_params.decayRate == 0) m_params.decayRate = 1;
    m_params.flags |= LightParameters::FLAG_ON;
    updateDerived();
}

void LightSource::setParameters(const LightParameters& parameters) {
    m_params = parameters;
    if (m_params.decayRate == 0) m_params.decayRate = 1;
    m_params.flags |= LightParameters::FLAG_ON;
    updateDerived();
}

void LightSource::setRange(float range) {
    m_params.range = range;
    updateDerived();
}

void LightSource::updateDerived() {
    // Example: a 60-degree cone with drop-off 4 gives h = 30 degrees and an inner angle of 30 - 4
    // * 30 / 5 = 6 degrees. Drop-off is clamped to [0, 5], so 5 gives an inner angle of zero.
    const float h = m_params.coneAngle * 0.5f * (3.1415927f / 180.0f);
    m_cosHalfCone = std::cos(h);
    m_params.dropOff = std::max(0.0f, std::min(5.0f, m_params.dropOff));
    m_cosInnerCone = std::cos(h - m_params.dropOff * h / 5.0f);
    const float oldRadius = m_sphere.radius();
    if (m_params.type == LightParameters::SPOT) {
        // Range 10 with a 6-degree inner angle gives r ≈ 5.03, a sphere centred at (0, 0, -5.03)
        // along the spot's -Z axis.
        const float r = m_params.range * 0.5f / m_cosInnerCone;
        m_sphere.set(Vector3(0.0f, 0.0f, -r), r);
    } else {
        m_sphere.set(Vector3(), m_params.range);
    }
    // Bounds are invalidated only when the radius changes.
    if (m_sphere.radius() != oldRadius) invalidateBounds();
}

void LightSource::mergeOwnBounds(int kind, BoundingSphere& sphere) {
    // The sphere is in the light's local frame and is merged through m_local.
    if (kind == BOUNDS_LIGHT) sphere.merge(m_sphere, &m_local);
}

RawTransformGroup* LightSource::createCopy() const {
    auto* copy = new LightSource(getName(), m_params);
    copyComponentsTo(*copy);
    return copy;
}

/*
 * Repairs a ParticleSystemDesc in place. Each suspect field is checked on its own, and a bad field
 * is replaced by a usable value with a logged warning that names the system and the attribute. The
 * anonymous-namespace helpers do the checking, and sanitize applies them to every numeric field it
 * covers.
 */
#include "scenegraph/effects/ParticleSystemDesc.h"

#include "base/util/Log.h"

#include <cmath>

namespace {

bool finite(float v) { return std::isfinite(v); }

// Negative or non-finite values make no sense for these: 0, with a warning.
void clampNonNegative(const std::string& system, const char* attribute, float& value) {
    // A NaN fails isfinite, so it is replaced too and never slips through the comparison.
    if (finite(value) && value >= 0.0f) return;
    logger() << "Warning: ParticleSystem '" << system << "': " << attribute << " " << formatNumber(value)
             << " is not a non-negative number; 0 is used\n";
    value = 0.0f;
}

// Unlike clampNonNegative, negative values stay: only infinities and NaN become 0.
void clampFinite(const std::string& system, const char* attribute, float& value) {
    if (finite(value)) return;
    logger() << "Warning: ParticleSystem '" << system << "': " << attribute << " is not a finite number; 0 is used\n";
    value = 0.0f;
}

void clampFinite(const std::string& system, const char* attribute, Vector3& value) {
    if (finite(value.x) && finite(value.y) && finite(value.z)) return;
    logger() << "Warning: ParticleSystem '" << system << "': " << attribute << " is not a finite vector; 0 0 0 is used\n";
    value = Vector3();
}

}  // namespace

// Out-of-class definitions give the static constants storage when they are odr-used, which is
// needed before C++17.
constexpr int ParticleSystemDesc::kEmitterMesh;
constexpr unsigned ParticleSystemDesc::kMaxCountLimit;

void ParticleSystemDesc::sanitize() {
    const std::string& n = name;
    // A maxCount of 2000000, for example, is logged and becomes 1000000.
    if (maxCount > ParticleSystemDesc::kMaxCountLimit) {
        logger() << "Warning: ParticleSystem '" << n << "': maxCount " << maxCount << " is clamped to "
                 << ParticleSystemDesc::kMaxCountLimit << "\n";
        maxCount = ParticleSystemDesc::kMaxCountLimit;
    }
    clampNonNegative(n, "rate", rate);
    clampNonNegative(n, "lifespan", lifespan);
    clampNonNegative(n, "spriteScaleX", spriteScaleX);
    clampNonNegative(n, "spriteScaleY", spriteScaleY);
    // names and values are parallel arrays: entry i of one labels entry i of the other, so a new
    // field must be added at the same place in both.
    const char* names[] = {"speed", "speedRandom", "blendFactor", "blendInFactor", "blendOutFactor",
                           "spriteScaleXGain", "spriteScaleYGain", "emitterShapeVelocityScale", "normalSpeed",
                           "tangentSpeed"};
    float* values[] = {&speed, &speedRandom, &blendFactor, &blendInFactor, &blendOutFactor,
                       &spriteScaleXGain, &spriteScaleYGain, &emitterShapeVelocityScale, &normalSpeed,
                       &tangentSpeed};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) clampFinite(n, names[i], *values[i]);
    clampFinite(n, "Gravity force", gravity);
    clampFinite(n, "Air velocity", air);
}


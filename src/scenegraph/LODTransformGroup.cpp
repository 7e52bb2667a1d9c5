/*
 * Builds a transform group that shows one child chosen by camera distance, using eight distance
 * thresholds fixed at construction; copies rebuild from the stored array, so they get the same
 * eight values.
 */
#include "scenegraph/LODTransformGroup.h"

#include <algorithm>

LODTransformGroup::LODTransformGroup(const std::string& name, const std::vector<float>& thresholds, bool registerEntity)
    : TransformGroup(name, registerEntity) {
    addClassBits(kClassBit);
    if (thresholds.size() < 2) {
        m_thresholds[0] = 0.0f;
        for (int i = 1; i < kThresholdCount; ++i) m_thresholds[i] = 100.0f;
        return;
    }
    // Three thresholds {0, 10, 30} give taken = 3, and clamping the index to 2 fills the array as
    // {0, 10, 30, 30, 30, 30, 30, 30}.
    const int taken = std::min(static_cast<int>(thresholds.size()), kThresholdCount);
    for (int i = 0; i < kThresholdCount; ++i) m_thresholds[i] = thresholds[std::min(i, taken - 1)];
}

int LODTransformGroup::selectChildIndex(const Vector3& position) {
    const int count = getNumChildren();
    if (count == 0) return 0;
    const float d = (getWorldTransform().getTranslation() - position).length();
    int choice = count - 1;
    // Threshold n is the upper distance for child n - 1. With {0, 10, 30, ...} a distance of 15
    // fails 10 but passes 30 at n = 2, so child 1 is chosen; past every threshold the last child
    // stays chosen.
    for (int n = 1; n < kThresholdCount; ++n) {
        if (d < m_thresholds[n]) {
            choice = n - 1;
            break;
        }
    }
    // The thresholds can name more children than exist: distance 15 with a single child gives 0.
    return std::min(choice, count - 1);
}

RawTransformGroup* LODTransformGroup::createCopy() const {
    auto* copy = new LODTransformGroup(getName(), std::vector<float>(m_thresholds, m_thresholds + kThresholdCount));
    copyComponentsTo(*copy);
    return copy;
}

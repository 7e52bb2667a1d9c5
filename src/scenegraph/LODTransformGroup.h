#pragma once
#include "scenegraph/TransformGroup.h"

#include <vector>

// Shows one of its children, chosen by the camera's distance.
class LODTransformGroup : public TransformGroup {
public:
    static constexpr uint32_t kClassBit = 0x80;
    static constexpr int kThresholdCount = 8;

    // Fewer than two thresholds give (0, 100, 100, ...); otherwise the
    // first eight are taken and the last one repeated.
    LODTransformGroup(const std::string& name, const std::vector<float>& thresholds, bool registerEntity = true);

    // Scripts see it as a plain transform group.
    const char* getClassName() const override { return "TransformGroup"; }

    float getThreshold(int i) const { return m_thresholds[i]; }
    // The index of the child to show for a camera at the position (0 when
    // the group has no children).
    int selectChildIndex(const Vector3& position);
    Node* selectChild(const Vector3& position) { return getChildAt(selectChildIndex(position)); }

    RawTransformGroup* createCopy() const override;

private:
    float m_thresholds[kThresholdCount];
};

inline LODTransformGroup* asLODTransformGroup(Node* node) {
    return node && node->hasClassBits(LODTransformGroup::kClassBit) ? static_cast<LODTransformGroup*>(node) : nullptr;
}

#pragma once
// Vectors passed to and from script functions as three numbers.
#include "base/3d/Vector3.h"
#include "script/ScriptValue.h"

namespace scriptargs {

// Three numbers from argument `first` on; false when one is missing.
inline bool readVector(const ScriptCallFrame& frame, int first, Vector3& out) {
    if (!frame.isNumber(first) || !frame.isNumber(first + 1) || !frame.isNumber(first + 2)) return false;
    out = Vector3(frame.getFloat(first), frame.getFloat(first + 1), frame.getFloat(first + 2));
    return true;
}

// The vector as the first three results.
inline void writeVector(ScriptCallFrame& frame, const Vector3& v) {
    frame.setFloat(0, v.x);
    frame.setFloat(1, v.y);
    frame.setFloat(2, v.z);
}

}  // namespace scriptargs

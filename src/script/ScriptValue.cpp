/*
 * Implements the out-of-line members of ScriptCallFrame: typed argument reads that fall back when
 * an argument is absent or of another type, result setters that ignore indices outside 0 ...
 * kMaxResults - 1, and appenders for calls into scripts. String results live in a per-frame array
 * of kMaxResults strings, made on the first setString, and each string result's pointer aims into
 * that array, so copying a frame must re-aim those pointers.
 */
#include "script/ScriptValue.h"

#include <cmath>
#include <climits>

namespace {
// Round to nearest, ties to even, saturated to the 32-bit range.
int32_t roundToInt(double value) {
    // NaN is the only value unequal to itself, so a NaN argument reads as 0.
    if (!(value == value)) return 0;
    // Out-of-range values saturate before the cast, which would be undefined for them; nearbyint
    // then rounds in the current rounding mode, to nearest with ties to even by default, so 2.5
    // gives 2 and 3.5 gives 4.
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(value));
}
}  // namespace

int ScriptCallFrame::getInt(int i, int fallback) const {
    if (!isNumber(i)) return fallback;
    return values[i].type == ScriptInteger ? values[i].i : roundToInt(values[i].f);
}

float ScriptCallFrame::getFloat(int i, float fallback) const {
    if (!isNumber(i)) return fallback;
    // Integers beyond 2^24 in magnitude may lose precision as floats.
    return values[i].type == ScriptFloat ? values[i].f : static_cast<float>(values[i].i);
}

bool ScriptCallFrame::getBool(int i, bool fallback) const { return isBoolean(i) ? values[i].b : fallback; }

// Returns -1 when the argument is not a table; a second take of the same index also gets -1, since
// the slot is nil afterwards.
int ScriptCallFrame::takeTable(int i) {
    if (!isTable(i)) return -1;
    const int ref = values[i].ref;
    values[i].type = ScriptNil;  // no longer the frame's to release
    values[i].p = nullptr;
    return ref;
}

void ScriptCallFrame::setBool(int r, bool value) {
    if (!isResultIndex(r)) return;
    result(r).type = ScriptBoolean;
    result(r).b = value;
}

// The members start from their defaults, with no owned text, which the allocation check in the
// assignment relies on.
ScriptCallFrame::ScriptCallFrame(const ScriptCallFrame& other) { *this = other; }

ScriptCallFrame& ScriptCallFrame::operator=(const ScriptCallFrame& other) {
    if (this == &other) return *this;
    // Only the given arguments are copied; slots past argumentCount keep whatever this frame held.
    for (int i = 0; i < other.argumentCount; ++i) values[i] = other.values[i];
    for (int i = 0; i < kMaxResults; ++i) result(i) = other.result(i);
    argumentCount = other.argumentCount;
    context = other.context;
    if (other.m_ownedText) {
        if (!m_ownedText) m_ownedText = std::make_unique<std::string[]>(kMaxResults);
        for (int i = 0; i < kMaxResults; ++i) {
            m_ownedText[i] = other.m_ownedText[i];
            // The copied pointer still aims into the other frame's strings; re-aiming it at this
            // frame's copy keeps it from dangling once the other frame goes away.
            if (result(i).type == ScriptOwnedString) result(i).s = m_ownedText[i].c_str();
        }
    }
    return *this;
}

void ScriptCallFrame::setString(int r, const std::string& text) {
    if (!isResultIndex(r)) return;
    if (!m_ownedText) m_ownedText = std::make_unique<std::string[]>(kMaxResults);
    m_ownedText[r] = text;
    result(r).type = ScriptOwnedString;
    result(r).s = m_ownedText[r].c_str();
    // The length is not kept in count; ownedText gives the full text, zero bytes included.
    result(r).count = 0;
}

const std::string& ScriptCallFrame::ownedText(int r) const {
    static const std::string kNone;
    return m_ownedText && result(r).type == ScriptOwnedString ? m_ownedText[r] : kNone;
}

void ScriptCallFrame::setRecord(int r, const ScriptField* fields, int count) {
    if (!isResultIndex(r)) return;
    result(r).type = ScriptRecord;
    result(r).fields = fields;
    // A null field list or a count of zero or less gives an empty record.
    result(r).count = static_cast<int16_t>(fields && count > 0 ? count : 0);
}

void ScriptCallFrame::setPointer(int r, void* pointer) {
    if (!isResultIndex(r)) return;
    result(r).type = ScriptPointer;
    result(r).p = pointer;
}

// Appends past kMaxArguments are dropped without notice.
void ScriptCallFrame::addInt(int value) {
    if (argumentCount >= kMaxArguments) return;
    values[argumentCount].type = ScriptInteger;
    values[argumentCount++].i = value;
}

void ScriptCallFrame::addFloat(float value) {
    if (argumentCount >= kMaxArguments) return;
    values[argumentCount].type = ScriptFloat;
    values[argumentCount++].f = value;
}

void ScriptCallFrame::addBool(bool value) {
    if (argumentCount >= kMaxArguments) return;
    values[argumentCount].type = ScriptBoolean;
    values[argumentCount++].b = value;
}

void ScriptCallFrame::addString(const char* text) {
    if (argumentCount >= kMaxArguments) return;
    values[argumentCount].type = ScriptString;
    values[argumentCount++].s = text;
}

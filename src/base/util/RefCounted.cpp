#include "base/util/RefCounted.h"

// Out of line: inlined into callers that know a derived type, the compiler
// warns about (never taken) paths that delete the base part alone.
bool RefCounted::release() {
    if (--m_refCount == 0) {
        delete this;
        return true;
    }
    return false;
}

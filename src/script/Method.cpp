#include "script/Method.h"

Method::Method(const std::string& methodName, ScriptFunction fn, std::initializer_list<ScriptType> arguments,
               std::initializer_list<ScriptType> results)
    : name(methodName), function(fn) {
    for (ScriptType t : arguments)
        if (argumentCount < ScriptCallFrame::kMaxArguments) argumentTypes[argumentCount++] = t;
    for (ScriptType t : results)
        if (resultCount < ScriptCallFrame::kMaxResults) resultTypes[resultCount++] = t;
}

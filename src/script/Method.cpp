/*
 * Builds a Method from its name, function, context and type lists, keeping at most kMaxArguments
 * argument types and kMaxResults result types and silently dropping any beyond those.
 */
#include "script/Method.h"

Method::Method(const std::string& methodName, ScriptFunction fn, std::initializer_list<ScriptType> arguments,
               std::initializer_list<ScriptType> results, void* methodContext)
    : name(methodName), function(fn), context(methodContext) {
    for (ScriptType t : arguments)
        if (argumentCount < ScriptCallFrame::kMaxArguments) argumentTypes[argumentCount++] = t;
    for (ScriptType t : results)
        if (resultCount < ScriptCallFrame::kMaxResults) resultTypes[resultCount++] = t;
}

/*
 * Defines the global GL call counter and the entry point table, and fills the table from a loader
 * function.
 */
#include "render/device/GLFunctions.h"

#include <string>

namespace gldevice {

uint64_t g_glCallCount = 0;
GLFunctions gl;

namespace {
template <typename Fn>
void loadOne(Fn& fn, const char* name, void* (*getProc)(const char*)) {
    // The core name is tried first, then with an ARB suffix, then with an EXT suffix, for example
    // glGenFramebuffers, then glGenFramebuffersARB, then glGenFramebuffersEXT. If none is found
    // the pointer stays null, which the GLFn bool test reports.
    void* p = getProc(name);
    if (!p) p = getProc((std::string(name) + "ARB").c_str());
    if (!p) p = getProc((std::string(name) + "EXT").c_str());
    fn.ptr = reinterpret_cast<decltype(fn.ptr)>(p);
}
}  // namespace

void GLFunctions::load(void* (*getProc)(const char*)) {
// Each name in the list becomes a loadOne call for the member of that name, with "gl" prepended to
// form the driver symbol.
#define TOLVEX_GL_LOAD(name) loadOne(name, "gl" #name, getProc);
    TOLVEX_GL_FUNCTIONS(TOLVEX_GL_LOAD)
#undef TOLVEX_GL_LOAD
}

}  // namespace gldevice

#pragma once
#include <string>

// Source-level fixes that let the HLSL front end read the Cg dialect of our
// shader library: fixed-point types, the f4tex2D family, projective and
// rectangle lookups, depth-comparing lookups (shadow2D, shadow2Dproj on a
// sampler2DShadow), a correct lit(), row-major matrix registers, `uniform`
// carried into the members of structs that are used as uniform members
// (otherwise they silently become vertex inputs), and initialised globals
// kept as constants (otherwise they read zero). Whatever the prelude
// defines gives way to a definition of the same name (a macro) or the same
// signature (a function) in the source itself.
namespace cgshims {

// The prelude followed by "#line 1" and the rewritten source, so compiler
// messages keep the caller's line numbers.
std::string applyCgShims(const std::string& source);

// The single rewrites (exposed for tests).
std::string propagateUniformIntoStructs(const std::string& source);
std::string makeInitialisedGlobalsStatic(const std::string& source);
// samplerRECT becomes sampler2D, and each declarator gets the semantic
// marker "TVXRECT" (in front of its own semantic: "TVXRECT_TEXUNIT1") by
// which the translator declares it as a rectangle sampler.
std::string markRectangleSamplers(const std::string& source);
// sampler2DShadow likewise, with the marker "TVXSHADOW": the translator
// declares it as a shadow sampler, read with shadow2D / shadow2Dproj only.
std::string markShadowSamplers(const std::string& source);

}  // namespace cgshims

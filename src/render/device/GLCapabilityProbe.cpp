/*
 * Queries the current GL context and fills a GLCapabilities record. The calls must come in order.
 * readDriverStrings caches the version and extension strings. checkRequirements parses the version
 * into the major/minor pair that atLeast compares against, and it fails on the first missing
 * essential feature. probeCapabilities then reads the optional features. Most checks accept either
 * a core version or an extension, and many also need the loaded entry points to be non-null.
 * present logs misses when verbose, while plain isExtensionPresent is used where a miss should
 * stay quiet.
 */
#include "render/device/GLCapabilityProbe.h"

#include "base/util/Log.h"
#include "render/device/GLFunctions.h"
#include "render/device/GLRenderDevice.h"
#include "render/device/IRenderDevice.h"

#include <algorithm>
#include <cstdlib>

using namespace gldevice;

namespace {
// A null driver string becomes empty, so later searches simply find nothing.
std::string glString(GLenum name) {
    const GLubyte* s = gl.GetString(name);
    return std::string(s ? reinterpret_cast<const char*>(s) : "");
}
}  // namespace

bool GLCapabilityProbe::parseVersion(const char* version, int& major, int& minor) {
    // Both outputs are zeroed first, so any failure leaves 0.0 behind.
    major = minor = 0;
    if (!version) return false;
    char* end = nullptr;
    long ma = std::strtol(version, &end, 10);
    // Needs digits followed directly by a dot. "2.1.2 NVIDIA" gives 2 and 1, while "3" or "abc"
    // fail.
    if (end == version || *end != '.') return false;
    const char* minorText = end + 1;
    long mi = std::strtol(minorText, &end, 10);
    if (end == minorText) return false;
    major = static_cast<int>(ma);
    minor = static_cast<int>(mi);
    return true;
}

bool GLCapabilityProbe::extensionListContains(const std::string& list, const std::string& name) {
    // An empty name never matches.
    if (name.empty()) return false;
    size_t pos = 0;
    while ((pos = list.find(name, pos)) != std::string::npos) {
        // A hit counts only when spaces or the list ends bound it. Searching "GL_EXT_texture" in
        // "GL_EXT_texture3D GL_EXT_texture" skips the first hit, whose next character is '3', and
        // resumes after it.
        bool startOk = pos == 0 || list[pos - 1] == ' ';
        size_t end = pos + name.size();
        bool endOk = end == list.size() || list[end] == ' ';
        if (startOk && endOk) return true;
        pos = end;
    }
    return false;
}

bool GLCapabilityProbe::present(const char* name) const {
    const bool p = isExtensionPresent(name);
    if (!p && m_verbose) logger() << "    " << name << " not supported\n";
    return p;
}

bool GLCapabilityProbe::require(bool passed, const char* message) const {
    if (!passed) logger() << message << "\n";
    return passed;
}

int GLCapabilityProbe::getVendor() const {
    // This is a plain substring search on the vendor string, with NVIDIA tested first.
    if (m_vendorString.find("NVIDIA") != std::string::npos) return GPU_VENDOR_NVIDIA;
    if (m_vendorString.find("ATI") != std::string::npos) return GPU_VENDOR_ATI;
    return GPU_VENDOR_UNKNOWN;
}

void GLCapabilityProbe::readDriverStrings() {
    m_vendorString = glString(GL_VENDOR);
    m_rendererString = glString(GL_RENDERER);
    m_versionString = glString(GL_VERSION);
    m_extensions = glString(GL_EXTENSIONS);
    if (m_verbose)
        logger() << "OpenGL Rendersystem\n"
                 << "  Card Vendor: " << m_vendorString << "\n"
                 << "  Renderer: " << m_rendererString << "\n"
                 << "  Version: " << m_versionString << "\n";
}

bool GLCapabilityProbe::checkRequirements(GLCapabilities& caps) {
    // An unreadable version fails as well. "1.2.1" parses to 1.2 and is rejected.
    if (!parseVersion(m_versionString.c_str(), m_major, m_minor) || m_major < 1 || (m_major == 1 && m_minor < 3)) {
        logger() << "Version 1.3.0 or better is required. Your version is " << m_versionString << "\n";
        return false;
    }
    const bool v14 = atLeast(1, 4), v15 = atLeast(1, 5);
    // Limits are read before the feature checks, so caps holds them even when a later check fails.
    readLimits(caps);

    if (!require(v14 || present("GL_SGIS_generate_mipmap"), "GLRenderDevice::initGL: No sgi generate mipmap support!"))
        return false;
    // Reached only when the mipmap check passed, so this flag is always true when initialisation
    // succeeds.
    caps.generateMipmap = true;
    if (!require(v14 || present("GL_EXT_secondary_color"), "GLRenderDevice::initGL: No secondary color support!"))
        return false;
    caps.s3tc = present("GL_EXT_texture_compression_s3tc");
    caps.vtc = present("GL_NV_texture_compression_vtc");
    caps.nonPowerOfTwo = present("GL_ARB_texture_non_power_of_two");
    caps.rectangleTextures = atLeast(3, 1) || present("GL_ARB_texture_rectangle");
    if (!require((v15 || present("GL_ARB_vertex_buffer_object")) && gl.GenBuffers && gl.MapBuffer,
                 "GLRenderDevice::initGL: No vertex buffer object support!"))
        return false;
    // Framebuffer objects come from the version or the extensions; the
    // entry point lookup alone proves nothing on this platform.
    const bool fboExtension = atLeast(3, 0) || isExtensionPresent("GL_ARB_framebuffer_object") ||
                              present("GL_EXT_framebuffer_object");
    const bool fboEntryPoints = gl.GenFramebuffers && gl.BindFramebuffer && gl.FramebufferTexture2D &&
                                gl.CheckFramebufferStatus && gl.GenRenderbuffers && gl.RenderbufferStorage &&
                                gl.GenerateMipmap;
    // Needs both the version or extension and every framebuffer entry point the device calls. The
    // ARB name is checked quietly, so only the EXT name is logged when both are absent.
    caps.framebufferObjects = fboExtension && fboEntryPoints;
    if (!require(caps.framebufferObjects, "GLRenderDevice::initGL: No frame buffer object support!")) return false;
    caps.framebufferBlit = (atLeast(3, 0) || present("GL_EXT_framebuffer_blit")) && static_cast<bool>(gl.BlitFramebuffer);
    if (!require(v15 || present("GL_ARB_occlusion_query"), "GLRenderDevice::initGL: No occlusion query support!"))
        return false;
    // Stencil and shader probing run only after every required feature has passed.
    probeStencil(caps);
    probeShaderVersions(caps);
    // Fragment version 3 comes only from GL_ARB_fragment_program, and a nonzero vertex version
    // only from GL_ARB_vertex_program, so both ARB program extensions are in effect required.
    return require(caps.vertexShaderVersion > 0 && caps.fragmentShaderVersion > 2,
                   "Error: No vertex/fragment shader 2.0 support!");
}

void GLCapabilityProbe::readLimits(GLCapabilities& caps) const {
    GLint value = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &value);
    // Clamped to 1..kMaxTextureUnits, so a report of zero or a huge report still gives a usable
    // count.
    caps.textureUnits = std::min(std::max(value, 1), GLRenderDevice::kMaxTextureUnits);
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    if (isExtensionPresent("GL_EXT_texture_filter_anisotropic"))
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &caps.maxAnisotropy);
    value = 0;
    gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    // The last combined image unit is kept aside for binding resources during edits. A report of
    // 32 units gives unit 31, and a report of 0 gives 0.
    caps.scratchTextureUnit = std::max(value - 1, 0);
}

void GLCapabilityProbe::probeStencil(GLCapabilities& caps) const {
    gl.GetIntegerv(GL_STENCIL_BITS, &caps.stencilBits);
    // Without stencil bits, every stencil flag keeps its default of false.
    if (caps.stencilBits <= 0) return;
    caps.stencil = true;
    // Separate stencil needs 2.0 and all three separate entry points. Two-sided stencil follows
    // from it, or from the EXT extension together with its entry point.
    caps.separateStencil = atLeast(2, 0) && gl.StencilFuncSeparate && gl.StencilOpSeparate && gl.StencilMaskSeparate;
    caps.twoSidedStencil =
        caps.separateStencil || (present("GL_EXT_stencil_two_side") && static_cast<bool>(gl.ActiveStencilFaceEXT));
    caps.stencilWrap = atLeast(1, 4) || present("GL_EXT_stencil_wrap");
}

void GLCapabilityProbe::probeShaderVersions(GLCapabilities& caps) const {
    // The vertex version is set by the last extension found, so NV vertex program 3 gives 3 even
    // without the version 2 option.
    if (present("GL_ARB_vertex_program")) {
        caps.arbVertexProgram = true;
        caps.vertexShaderVersion = 1;
        if (present("GL_NV_vertex_program2_option")) {
            caps.nvVertexProgram2Option = true;
            caps.vertexShaderVersion = 2;
        }
        if (present("GL_NV_vertex_program3")) {
            caps.nvVertexProgram3 = true;
            caps.vertexShaderVersion = 3;
        }
    }
    if (present("GL_NV_register_combiners2") && present("GL_NV_texture_shader")) {
        caps.nvRegisterCombiners = true;
        // Fragment versions only rise: register combiners give 1, ATI fragment shader 2 and ARB
        // fragment program 3, in whatever order they are found.
        caps.fragmentShaderVersion = std::max(caps.fragmentShaderVersion, 1);
    }
    if (present("GL_ATI_fragment_shader")) {
        caps.atiFragmentShader = true;
        caps.fragmentShaderVersion = std::max(caps.fragmentShaderVersion, 2);
        // ATI fragment shader counts as at least 8 local parameters.
        caps.maxFragmentLocalParameters = std::max(caps.maxFragmentLocalParameters, 8);
    }
    if (present("GL_ARB_fragment_program")) {
        caps.arbFragmentProgram = true;
        GLint imageUnits = 0;
        gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &imageUnits);
        // May raise the unit count to the image-unit limit, still capped at kMaxTextureUnits.
        caps.textureUnits = std::min(std::max(caps.textureUnits, static_cast<int>(imageUnits)), GLRenderDevice::kMaxTextureUnits);
        if (m_verbose) logger() << "    max_texture_layers: " << caps.textureUnits << "\n";
        caps.fragmentShaderVersion = std::max(caps.fragmentShaderVersion, 3);
        caps.nvFragmentProgramOption = present("GL_NV_fragment_program_option");
        caps.nvFragmentProgram2 = present("GL_NV_fragment_program2");
    }
    if (caps.arbVertexProgram) {
        GLint n = 0;
        // Queried only for a target whose extension is present.
        gl.GetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &n);
        caps.maxVertexLocalParameters = std::max(caps.maxVertexLocalParameters, static_cast<int>(n));
    }
    if (caps.arbFragmentProgram) {
        GLint n = 0;
        gl.GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &n);
        caps.maxFragmentLocalParameters = std::max(caps.maxFragmentLocalParameters, static_cast<int>(n));
    }
}

void GLCapabilityProbe::probeCapabilities(GLCapabilities& caps) {
    // Needs the version or extension and also the loaded entry point; otherwise maxDrawBuffers
    // keeps its default of 1.
    if ((atLeast(2, 0) || present("GL_ARB_draw_buffers")) && gl.DrawBuffers) {
        GLint n = 1;
        gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &n);
        // A report of 0 is raised to 1.
        caps.maxDrawBuffers = std::max(1, static_cast<int>(n));
    }
    // The ATI name is checked quietly, so only the ARB name is logged when both are missing.
    caps.floatTextures = isExtensionPresent("GL_ATI_texture_float") || present("GL_ARB_texture_float");
    gl.GetIntegerv(GL_MAX_CLIP_PLANES, &caps.maxClipPlanes);

    // Our Cg layer: GLSL 1.30 programs in a separable pipeline.
    caps.glsl = atLeast(3, 0) && (atLeast(4, 1) || isExtensionPresent("GL_ARB_separate_shader_objects")) &&
                gl.CreateShader && gl.GenProgramPipelines && gl.UseProgramStages && gl.ProgramUniform4fv;
    // Requires 3.0, separate shader objects (from 4.1 or the ARB extension), and the four entry
    // points the Cg layer calls.
    if (caps.glsl) {
        GLint n = 0;
        gl.GetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &n);
        // Limits arrive in components, and four make one vector, so 1024 components give 256
        // vectors.
        caps.maxVertexUniformVectors = n / 4;
        gl.GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &n);
        caps.maxFragmentUniformVectors = n / 4;
    } else if (m_verbose) {
        logger() << "    GLSL 1.30 with separate shader objects not supported: Cg source shaders unavailable\n";
    }
}

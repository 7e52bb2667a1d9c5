#pragma once
// Reads what the current GL context offers: its driver strings and version,
// the extensions the engine cannot run without (a missing one is reported
// and stops initialisation), and the optional capabilities and limits.

#include "render/device/GLCapabilities.h"

#include <string>

class GLCapabilityProbe {
public:
    explicit GLCapabilityProbe(bool verbose) : m_verbose(verbose) {}

    // Vendor, renderer, version and extension strings (logged when verbose).
    void readDriverStrings();
    // The version and the required extensions; false (after logging why)
    // when the context cannot run the engine. Fills what the checks find.
    bool checkRequirements(GLCapabilities& caps);
    // The optional capabilities and limits, after checkRequirements.
    void probeCapabilities(GLCapabilities& caps);

    const std::string& getVendorString() const { return m_vendorString; }
    const std::string& getRendererString() const { return m_rendererString; }
    const std::string& getExtensions() const { return m_extensions; }
    int getVendor() const;
    bool isExtensionPresent(const std::string& name) const { return extensionListContains(m_extensions, name); }
    bool atLeast(int major, int minor) const { return m_major > major || (m_major == major && m_minor >= minor); }

    // "a.b[.c] ..." -> major, minor; false when unreadable.
    static bool parseVersion(const char* version, int& major, int& minor);
    static bool extensionListContains(const std::string& list, const std::string& name);

private:
    void readLimits(GLCapabilities& caps) const;
    void probeStencil(GLCapabilities& caps) const;
    void probeShaderVersions(GLCapabilities& caps) const;
    // Present, else reported as missing when verbose.
    bool present(const char* name) const;
    bool require(bool passed, const char* message) const;

    bool m_verbose;
    std::string m_extensions, m_vendorString, m_rendererString, m_versionString;
    int m_major = 0, m_minor = 0;
};

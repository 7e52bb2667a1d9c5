#pragma once
#include <string>
#include <vector>

class XMLConfigFile;

constexpr const char* kDefaultApplicationName = "TOLVEX Engine 4.1.2";

// What the entry point hands to the application.
struct StartupParameters {
    XMLConfigFile* configFile = nullptr;
    std::string applicationName = kDefaultApplicationName;
    std::string binPath = "./";
    std::string profilePath = "./";
    std::string commandLine;
    // The words themselves: a restart passes them on unchanged, blanks
    // inside arguments included.
    std::vector<std::string> arguments;
    bool saveCompiledScripts = false;
    std::string startupScript;
};

// What the application hands to the engine manager's initialisation.
struct EngineInitParameters {
    XMLConfigFile* configFile = nullptr;
    std::string applicationName;
    std::string binPath;
    std::string profilePath;
    std::string commandLine;
    std::vector<std::string> arguments;
    std::string windowCaption;
    bool loadFoundationScripts = true;
    bool autoGpuPerformanceClass = true;
    int gpuPerformanceClass = 1;
    std::string performanceReferenceFile = "shared/scalability/performanceReference.xml";
    std::string defaultFontFile = "shared/font/defaultFont.xml";
    bool saveCompiledScripts = false;
};

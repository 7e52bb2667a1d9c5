/*
 * Starts the engine from a command line and turns every way start-up can fail into an error box
 * and an exit status. engineMain checks the word count, adds a standard-output log sink, fills the
 * start-up parameters and calls runEngine inside handlers that map exceptions to status -1.
 * runEngine finds the profile and program folders, adds the file loaders, makes sure the profile
 * holds a copy of game.xml and loads it. It then requires -script and builds and runs the
 * application. Each start-up failure shows a box and returns 1.
 */
#include "app/EntryPoint.h"

#include "app/CommandLine.h"
#include "app/EngineApplication.h"
#include "app/ProfileSetup.h"
#include "app/StartupParameters.h"
#include "base/io/ArchiveKey.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"
#include "base/util/Log.h"
#include "base/util/StreamLogSink.h"
#include "base/util/XMLConfigFile.h"
#include "platform/Platform.h"

#include <exception>
#include <memory>
#include <new>
#include <typeinfo>

namespace {

// The cursor is shown first so the box can be used; 1 is the start-up failure status.
int failStartup(const std::string& caption, const std::string& text) {
    platform::showCursor();
    platform::showErrorBox(caption, text);
    return 1;
}

int runEngine(const std::vector<std::string>& words, StartupParameters& parameters) {
    // The profile folder and the program folder.
    std::string profileRoot;
    if (!profilesetup::getProfileRoot(profileRoot)) return failStartup(parameters.applicationName, "Can't read profile");
    parameters.profilePath = profileRoot + parameters.applicationName + "/";
    parameters.binPath = profilesetup::getBinPath();

    // File loaders: the relocation folder, then the program folder.
    std::string basePath;
    // The relocation folder from -base is added with 20 and the program folder with 10 as the
    // loader's second argument.
    if (commandline::findOption(words, "-base", basePath))
        FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(basePath + "/", 20));
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(parameters.binPath, 10));

    // The profile copy of game.xml.
    const std::string copyError = profilesetup::establishConfigFile(parameters.binPath, parameters.profilePath);
    // An empty string means the copy exists; any other text is the message shown.
    if (!copyError.empty()) return failStartup(parameters.applicationName, copyError);

    const std::string configPath = parameters.profilePath + "game.xml";
    // The config must outlive the application, since parameters.configFile points at it.
    std::unique_ptr<XMLConfigFile> config(new XMLConfigFile(configPath, "ConfigFile", false));
    if (!config->isLoaded())
        return failStartup(parameters.applicationName, "Can't load xml config file: " + configPath + "\n");
    // The archives' key may be set per game.
    ArchiveKey::configure(config->getString(ArchiveKey::kSettingKey));
    if (!commandline::findOption(words, "-script", parameters.startupScript))
        return failStartup(parameters.applicationName,
                           "Missing mandatory command line option:\n-script startup script\n");
    parameters.configFile = config.get();

    int status = 0;
    {
        std::unique_ptr<EngineApplication> application(new EngineApplication(parameters));
        if (application->hasStartupFailed()) {
            // The status is 1 whether or not the application wants the box shown.
            if (application->showsStartupErrorBox())
                failStartup(parameters.applicationName, application->getStartupError());
            status = 1;
        } else {
            application->run();
        }
    }
    // The configuration goes last and is not saved: every setter saved.
    config.reset();
    return status;
}

}  // namespace

int engineMain(const std::vector<std::string>& words) {
    // With fewer than three words only the usage text is shown, and the exit status is 0, not a
    // failure.
    if (words.size() < 3) {
        platform::showErrorBox(kDefaultApplicationName, commandline::kUsageText);
        return 0;
    }

    // The log also goes to standard output, as on any Linux program.
    static StreamLogSink stdoutSink(stdout);
    logger().addSink(&stdoutSink);

    StartupParameters parameters;
    // Without -name, applicationName keeps the value StartupParameters starts with.
    commandline::findOption(words, "-name", parameters.applicationName);
    parameters.commandLine = commandline::join(words);
    parameters.arguments = words;
    parameters.saveCompiledScripts = commandline::hasFlag(words, "-saveCompiledScripts");

    // A stop request during start-up ends the run before its first frame.
    platform::setInterruptHandler(&Application::requestInterrupt);
    int status = 0;
    try {
        status = runEngine(words, parameters);
    } catch (const std::bad_alloc& e) {
        platform::showErrorBox("std bad alloc exception", e.what());
        status = -1;
    } catch (const std::bad_cast& e) {
        platform::showErrorBox("std bad cast exception", e.what());
        status = -1;
    } catch (const std::bad_exception& e) {
        platform::showErrorBox("std bad exception", e.what());
        status = -1;
    } catch (const std::bad_typeid& e) {
        platform::showErrorBox("std bad typeid exception", e.what());
        status = -1;
    } catch (const std::exception& e) {
        platform::showErrorBox("std exception", e.what());
        status = -1;
    } catch (...) {
        platform::showErrorBox("platform exception", "unexpected system exception occured");
        status = -1;
    }
    // The handler is cleared before returning, so a later stop request no longer reaches the
    // application.
    platform::setInterruptHandler(nullptr);
    logger().removeSink(&stdoutSink);
    return status;
}

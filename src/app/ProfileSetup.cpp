/*
 * Finds the profile and program folders and brings game.xml into the profile. establishConfigFile
 * first clears leftover temporary saves, then copies the bin folder's game.xml when the profile
 * has none. Last, it offers to replace the profile copy when the bin copy is newer. The root path
 * always ends in "/".
 */
#include "app/ProfileSetup.h"

#include "base/io/PathUtil.h"
#include "platform/Platform.h"

namespace profilesetup {

bool getProfileRoot(std::string& root) {
    std::string documents;
    if (!platform::getDocumentsFolder(documents)) return false;
    root = pathutil::normalizePath(documents) + "/" + "My Games" + "/";
    // An existing folder (or any failure other than a missing parent) is fine.
    return platform::makeDirectory(root) != platform::MakeDirectoryResult::PathNotFound;
}

std::string getBinPath() {
    std::string path = pathutil::normalizePath(platform::getExecutablePath());
    std::string directory = pathutil::getDirectory(path);
    // An empty folder falls back to "./", so paths like binPath + "game.xml" stay relative to the
    // working folder.
    return directory.empty() ? "./" : directory;
}

std::string establishConfigFile(const std::string& binPath, const std::string& profilePath) {
    const std::string binConfig = binPath + "game.xml";
    const std::string profileConfig = profilePath + "game.xml";
    // Saves a killed process left half-written (they never replaced the
    // real files): gone before anything reads the profile.
    platform::removeLeftoverTemporaryFiles(profilePath);
    platform::removeLeftoverTemporaryFiles(profilePath + "shader_cache/");

    // When the profile's game.xml does not report file type 1, the profile folder is made (an
    // existing one is accepted) and the bin copy is copied in. A failure of either step returns
    // the message.
    if (platform::getFileType(profileConfig) != 1) {
        const platform::MakeDirectoryResult made = platform::makeDirectory(profilePath);
        const bool folderOk = made == platform::MakeDirectoryResult::Created ||
                              made == platform::MakeDirectoryResult::AlreadyExists;
        if (!folderOk || !platform::copyFile(binConfig, profileConfig))
            return "Can't copy xml config file: " + binConfig + " to " + profileConfig;
    }

    if (platform::getModificationTime(binConfig) > platform::getModificationTime(profileConfig)) {
        // The cursor is shown so the dialog can be answered with the mouse.
        platform::showCursor();
        const bool replace = platform::askYesNo(
            "Replace profile game.xml",
            "The game.xml in the bin path is newer than the game.xml in the profile path.\n\n"
            "Do you want to replace the profile game.xml with the game.xml in the bin directory?");
        // The result of this copy is not checked, so the function still returns "" if it fails.
        if (replace) platform::copyFile(binConfig, profileConfig);
    }
    return "";
}

}  // namespace profilesetup

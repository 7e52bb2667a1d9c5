// demoassets <folder>: writes the demo game's textures into <folder>/textures/,
// its sounds into <folder>/sounds/, its terrain maps into <folder>/terrain/,
// its shaders into <folder>/shaders/, its scene file as <folder>/scene.i3d and
// its creatures as <folder>/creature.i3d.

#include "DemoCreature.h"
#include "DemoScene.h"
#include "DemoTerrain.h"
#include "DemoSounds.h"
#include "DemoTextures.h"
#include "base/io/FileSystem.h"
#include "base/io/NativeFileLoader.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demoassets <output folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    // Image files are written by absolute path.
    if (folder.empty() || folder[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) folder = std::string(cwd) + "/" + folder;
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    mkdir((folder + "textures").c_str(), 0755);
    mkdir((folder + "sounds").c_str(), 0755);
    mkdir((folder + "terrain").c_str(), 0755);
    mkdir((folder + "shaders").c_str(), 0755);
    // Images are written through the file system.
    FileSystem::instance().addFileLoader(std::make_unique<NativeFileLoader>(folder, 0));
    std::ofstream scene(folder + "scene.i3d", std::ios::binary);
    scene << demoscene::sceneText();
    if (!scene.good()) {
        std::fprintf(stderr, "demoassets: could not write %sscene.i3d\n", folder.c_str());
        return 1;
    }
    std::ofstream creature(folder + "creature.i3d", std::ios::binary);
    creature << democreature::sceneText();
    if (!creature.good()) {
        std::fprintf(stderr, "demoassets: could not write %screature.i3d\n", folder.c_str());
        return 1;
    }
    if (!demosounds::writeAll(folder + "sounds/")) {
        std::fprintf(stderr, "demoassets: could not write the sounds into %ssounds/\n", folder.c_str());
        return 1;
    }
    if (!demoterrain::writeAll(folder)) {
        std::fprintf(stderr, "demoassets: could not write the terrain into %s\n", folder.c_str());
        return 1;
    }
    if (!demotextures::writeAll(folder + "textures/")) {
        std::fprintf(stderr, "demoassets: could not write the textures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}

// tolvex-scenedoc OUTPUT.md MINIMAL_SCENE: writes the scene format
// reference from the loader's tables.
#include "SceneFormatWriter.h"

#include "platform/Platform.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tolvex-scenedoc OUTPUT.md MINIMAL_SCENE.i3d\n");
        return 2;
    }
    // Opened in binary and copied whole through rdbuf, so the example scene is embedded byte for
    // byte.
    std::ifstream scene(argv[2], std::ios::binary);
    if (!scene) {
        std::fprintf(stderr, "tolvex-scenedoc: cannot read %s\n", argv[2]);
        return 1;
    }
    std::ostringstream text;
    text << scene.rdbuf();
    // The reference is written atomically; usage errors exit with 2, file errors with 1.
    if (!platform::writeFileAtomically(argv[1], writeSceneFormatReference(text.str()))) {
        std::fprintf(stderr, "tolvex-scenedoc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// The document element (version check, scene name), the Scene element
// (the root node; skins bind at its end) and the file table.

#include "base/util/Log.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"
#include "scenegraph/i3d/I3DStandardElements.h"

#include <cstring>

namespace i3d {
namespace {

class DocumentHandler : public I3DElementHandler {
public:
    void start(Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        switch (kind) {
            case K_I3D: {
                const char* version = a.get("version");
                // Exact string match: "1.5" and "1.6" pass, while "1.60" or a missing version
                // aborts the load before the scene name is stored.
                if (!version || (std::strcmp(version, "1.5") != 0 && std::strcmp(version, "1.6") != 0)) {
                    logger() << "Incorrect i3d version. Version 1.5 or 1.6 required.\n";
                    context.abort();
                    return;
                }
                context.setSceneName(a.getString("name", ""));
                break;
            }
            // Gets the root node, creating it if the load has none yet.
            case K_SCENE: context.getOrCreateRoot(); break;
            case K_FILE: startFile(context, a); break;
            default: break;
        }
    }

    void end(Kind kind, I3DLoadContext& context) override {
        // Runs at Scene's closing tag, after every element nested in it has been read.
        if (kind == K_SCENE) context.bindPendingSkins();
    }

private:
    static void startFile(I3DLoadContext& context, const I3DAttributes& a) {
        const char* filename = a.get("filename");
        if (!filename) return;
        std::string resolved = filename;
        // Absent, or any value other than "false", counts as relative to the scene directory.
        if (a.getBoolFalse("relativePath", true)) {
            // Leading "../" groups climb from the scene directory.
            int up = 0;
            while (resolved.compare(0, 3, "../") == 0) {
                resolved.erase(0, 3);
                ++up;
            }
            std::string directory = context.getSceneDirectory();
            // Each climb drops the trailing '/' and then the last directory. Directory
            // "data/maps/" with "../../tex/a.png" goes to "data/", then "", giving "tex/a.png".
            // Climbs past an empty directory are ignored.
            for (int i = 0; i < up && !directory.empty(); ++i) {
                directory.pop_back();  // the trailing "/"
                const size_t slash = directory.rfind('/');
                directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
            }
            resolved = directory + resolved;
        }
        // fileId takes precedence over name; with neither, the file is not registered.
        if (a.has("fileId")) context.addFile(a.getInt("fileId", 0), resolved);
        else if (const char* name = a.get("name")) context.addFile(std::string(name), resolved);
    }
};

}  // namespace

// Each call returns a fresh handler, one per load.
std::unique_ptr<I3DElementHandler> makeDocumentHandler() { return std::make_unique<DocumentHandler>(); }

}  // namespace i3d

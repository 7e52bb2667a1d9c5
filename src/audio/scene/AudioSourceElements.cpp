/*
 * Builds AudioSource nodes from scene-file elements. The handler answers only for the AudioSource
 * kind, reads the attributes with their defaults and hands them to setUp. It returns nullptr, and
 * so makes no node, for any other kind, a missing name or a file that cannot be resolved.
 */
#include "audio/scene/AudioSourceElements.h"

#include "audio/scene/AudioSource.h"
#include "base/util/Log.h"
#include "scenegraph/i3d/I3DAttributes.h"
#include "scenegraph/i3d/I3DLoadContext.h"

namespace {

class AudioSourceElementHandler : public I3DElementHandler {
public:
    explicit AudioSourceElementHandler(IAudioServices& services) : m_services(services) {}

    Node* createNode(i3d::Kind kind, I3DLoadContext& context, const I3DAttributes& a) override {
        if (kind != i3d::K_AUDIOSOURCE) return nullptr;
        const char* name = a.get("name");
        if (!name) return nullptr;
        const std::string file = context.resolveFile(a, "fileId", "file");
        if (file.empty()) {
            logger() << "Warning: AudioSource " << name << " file not found.\n";
            return nullptr;
        }
        const float range = a.getFloat("range", AudioSource::kDefaultRange);
        // The default inner range follows the range actually read: range 30 gives 30 × 0.33 = 9.9.
        const float innerRange = a.getFloat("innerRange", range * AudioSource::kDefaultInnerRangeFactor);
        auto* node = new AudioSource(name, m_services);
        // setUp leaves the sample stopped; the audio pass starts it once the camera is inside the
        // range.
        node->setUp(file, range, innerRange, a.getFloat("volume", 1.0f), a.getInt("loops", 0));
        return node;
    }

private:
    IAudioServices& m_services;
};

}  // namespace

std::unique_ptr<I3DElementHandler> makeAudioSourceElementHandler(IAudioServices& services) {
    return std::make_unique<AudioSourceElementHandler>(services);
}

#include "audio/SoundDeviceHolder.h"

#include "audio/NullAudioDevice.h"
#include "audio/OpenALSoundDevice.h"
#include "audio/SoundDeviceKind.h"
#include "base/util/Log.h"

ISoundDevice* SoundDeviceHolder::select(int kind) {
    m_device.reset();
    m_kind = kind;
    if (kind != sounddevicekind::Silent) {
        m_device = OpenALSoundDevice::create(kind);
        if (m_device) return m_device.get();
        // A device whose every call fails would flood the log: the game
        // runs on without sound.
        logger() << "Warning: No sound output could be opened (OpenAL), the game runs without sound\n";
        m_kind = sounddevicekind::Silent;
    }
    m_device = std::make_unique<NullAudioDevice>();
    return m_device.get();
}

/*
 * Wraps OpenAL's error queries. failed reads and clears the pending AL error and logs it with the
 * caller's message. clear discards the error, take and report split reading from logging, and
 * alcFailed checks the device of the current context.
 */
#include "audio/OpenALErrors.h"

#include "base/util/Log.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace alerrors {

int take() { return alGetError(); }

void report(int error, const std::string& message) {
    const char* text = alGetString(static_cast<ALenum>(error));
    logger() << "AL: error ... " << (text ? text : "") << "\n" << message;
}

bool failed(const char* message) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return false;
    report(error, message);
    return true;
}

bool failed(const std::string& message) { return failed(message.c_str()); }

void clear() { (void)alGetError(); }

bool alcFailed() {
    ALCcontext* context = alcGetCurrentContext();
    // With no current context, the ALC error is queried with a null device.
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    const ALCenum error = alcGetError(device);
    if (error == ALC_NO_ERROR) return false;
    const ALCchar* text = alcGetString(device, error);
    logger() << "ALC: error.... " << (text ? text : "") << "\n";
    return true;
}

}  // namespace alerrors

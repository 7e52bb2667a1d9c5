/*
 * Fills an EfxFunctions table by asking OpenAL for each EFX entry point by name, once the device
 * has been checked for the ALC_EXT_EFX extension. The pointers it stores are what the rest of the
 * audio code calls for effects, filters and auxiliary effect slots.
 */
#include "audio/EfxFunctions.h"

namespace {
// Looks up one entry point by name and casts it to the member's pointer type F. The result is
// nullptr when AL does not know the name, so the return value reports whether that single lookup
// worked.
template <typename F>
bool resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(alGetProcAddress(name));
    return function != nullptr;
}
}  // namespace

// Uses &= rather than && so every lookup runs even after one fails: each name that resolves is
// stored, the others stay null, and the result is false. A null device, or one without the
// extension, returns false before any lookup and leaves every member as it was.
bool EfxFunctions::load(ALCdevice* device) {
    if (!device || !alcIsExtensionPresent(device, "ALC_EXT_EFX")) return false;
    bool ok = true;
    ok &= resolve(genEffects, "alGenEffects");
    ok &= resolve(deleteEffects, "alDeleteEffects");
    ok &= resolve(isEffect, "alIsEffect");
    ok &= resolve(effecti, "alEffecti");
    ok &= resolve(effectiv, "alEffectiv");
    ok &= resolve(effectf, "alEffectf");
    ok &= resolve(effectfv, "alEffectfv");
    ok &= resolve(getEffecti, "alGetEffecti");
    ok &= resolve(getEffectiv, "alGetEffectiv");
    ok &= resolve(getEffectf, "alGetEffectf");
    ok &= resolve(getEffectfv, "alGetEffectfv");
    ok &= resolve(genFilters, "alGenFilters");
    ok &= resolve(deleteFilters, "alDeleteFilters");
    ok &= resolve(isFilter, "alIsFilter");
    ok &= resolve(filteri, "alFilteri");
    ok &= resolve(filteriv, "alFilteriv");
    ok &= resolve(filterf, "alFilterf");
    ok &= resolve(filterfv, "alFilterfv");
    ok &= resolve(getFilteri, "alGetFilteri");
    ok &= resolve(getFilteriv, "alGetFilteriv");
    ok &= resolve(getFilterf, "alGetFilterf");
    ok &= resolve(getFilterfv, "alGetFilterfv");
    ok &= resolve(genAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
    ok &= resolve(deleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
    ok &= resolve(isAuxiliaryEffectSlot, "alIsAuxiliaryEffectSlot");
    ok &= resolve(auxiliaryEffectSloti, "alAuxiliaryEffectSloti");
    ok &= resolve(auxiliaryEffectSlotiv, "alAuxiliaryEffectSlotiv");
    ok &= resolve(auxiliaryEffectSlotf, "alAuxiliaryEffectSlotf");
    ok &= resolve(auxiliaryEffectSlotfv, "alAuxiliaryEffectSlotfv");
    ok &= resolve(getAuxiliaryEffectSloti, "alGetAuxiliaryEffectSloti");
    ok &= resolve(getAuxiliaryEffectSlotiv, "alGetAuxiliaryEffectSlotiv");
    ok &= resolve(getAuxiliaryEffectSlotf, "alGetAuxiliaryEffectSlotf");
    ok &= resolve(getAuxiliaryEffectSlotfv, "alGetAuxiliaryEffectSlotfv");
    return ok;
}

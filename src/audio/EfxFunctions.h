#pragma once
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

// The 33 EFX entry points (effects, filters and auxiliary effect slots:
// generate, delete, is, set and get in the integer, integer-vector, float
// and float-vector forms), resolved once per device.
struct EfxFunctions {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALISEFFECT isEffect = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTIV effectiv = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGETEFFECTI getEffecti = nullptr;
    LPALGETEFFECTIV getEffectiv = nullptr;
    LPALGETEFFECTF getEffectf = nullptr;
    LPALGETEFFECTFV getEffectfv = nullptr;

    LPALGENFILTERS genFilters = nullptr;
    LPALDELETEFILTERS deleteFilters = nullptr;
    LPALISFILTER isFilter = nullptr;
    LPALFILTERI filteri = nullptr;
    LPALFILTERIV filteriv = nullptr;
    LPALFILTERF filterf = nullptr;
    LPALFILTERFV filterfv = nullptr;
    LPALGETFILTERI getFilteri = nullptr;
    LPALGETFILTERIV getFilteriv = nullptr;
    LPALGETFILTERF getFilterf = nullptr;
    LPALGETFILTERFV getFilterfv = nullptr;

    LPALGENAUXILIARYEFFECTSLOTS genAuxiliaryEffectSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteAuxiliaryEffectSlots = nullptr;
    LPALISAUXILIARYEFFECTSLOT isAuxiliaryEffectSlot = nullptr;
    LPALAUXILIARYEFFECTSLOTI auxiliaryEffectSloti = nullptr;
    LPALAUXILIARYEFFECTSLOTIV auxiliaryEffectSlotiv = nullptr;
    LPALAUXILIARYEFFECTSLOTF auxiliaryEffectSlotf = nullptr;
    LPALAUXILIARYEFFECTSLOTFV auxiliaryEffectSlotfv = nullptr;
    LPALGETAUXILIARYEFFECTSLOTI getAuxiliaryEffectSloti = nullptr;
    LPALGETAUXILIARYEFFECTSLOTIV getAuxiliaryEffectSlotiv = nullptr;
    LPALGETAUXILIARYEFFECTSLOTF getAuxiliaryEffectSlotf = nullptr;
    LPALGETAUXILIARYEFFECTSLOTFV getAuxiliaryEffectSlotfv = nullptr;

    // True when the device reports "ALC_EXT_EFX" and every entry point
    // resolves (the context must be current).
    bool load(ALCdevice* device);
};

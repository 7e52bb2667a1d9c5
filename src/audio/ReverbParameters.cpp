/*
 * Maps preset numbers to reverb parameter sets and compares sets field by field. preset copies one
 * row of OpenAL Soft's EFX preset table into a ReverbParameters, except the air absorption, which
 * comes from a file-wide constant. A number out of range gives the struct's default values.
 * ReverbSlot::attach uses the equality operator to tell whether a requested set differs from the
 * one already loaded, so an unchanged set is not pushed to the device again.
 */
#include "audio/ReverbParameters.h"

#include <AL/efx-presets.h>

#include <cstring>

namespace {

// Reverb presets by number: 1 … 26 the classic environments, 27 … 35 the
// castle rooms, 36 … 68 the factory, ice palace, space station and wooden
// rooms of OpenAL Soft's preset collection.
const EFXEAXREVERBPROPERTIES kPresets[ReverbParameters::kPresetCount] = {
    EFX_REVERB_PRESET_GENERIC,                    // 1
    EFX_REVERB_PRESET_PADDEDCELL,                 // 2
    EFX_REVERB_PRESET_ROOM,                       // 3
    EFX_REVERB_PRESET_BATHROOM,                   // 4
    EFX_REVERB_PRESET_LIVINGROOM,                 // 5
    EFX_REVERB_PRESET_STONEROOM,                  // 6
    EFX_REVERB_PRESET_AUDITORIUM,                 // 7
    EFX_REVERB_PRESET_CONCERTHALL,                // 8
    EFX_REVERB_PRESET_CAVE,                       // 9
    EFX_REVERB_PRESET_ARENA,                      // 10
    EFX_REVERB_PRESET_HANGAR,                     // 11
    EFX_REVERB_PRESET_CARPETEDHALLWAY,            // 12
    EFX_REVERB_PRESET_HALLWAY,                    // 13
    EFX_REVERB_PRESET_STONECORRIDOR,              // 14
    EFX_REVERB_PRESET_ALLEY,                      // 15
    EFX_REVERB_PRESET_FOREST,                     // 16
    EFX_REVERB_PRESET_CITY,                       // 17
    EFX_REVERB_PRESET_MOUNTAINS,                  // 18
    EFX_REVERB_PRESET_QUARRY,                     // 19
    EFX_REVERB_PRESET_PLAIN,                      // 20
    EFX_REVERB_PRESET_PARKINGLOT,                 // 21
    EFX_REVERB_PRESET_SEWERPIPE,                  // 22
    EFX_REVERB_PRESET_UNDERWATER,                 // 23
    EFX_REVERB_PRESET_DRUGGED,                    // 24
    EFX_REVERB_PRESET_DIZZY,                      // 25
    EFX_REVERB_PRESET_PSYCHOTIC,                  // 26
    EFX_REVERB_PRESET_CASTLE_SMALLROOM,           // 27
    EFX_REVERB_PRESET_CASTLE_SHORTPASSAGE,        // 28
    EFX_REVERB_PRESET_CASTLE_MEDIUMROOM,          // 29
    EFX_REVERB_PRESET_CASTLE_LONGPASSAGE,         // 30
    EFX_REVERB_PRESET_CASTLE_LARGEROOM,           // 31
    EFX_REVERB_PRESET_CASTLE_HALL,                // 32
    EFX_REVERB_PRESET_CASTLE_CUPBOARD,            // 33
    EFX_REVERB_PRESET_CASTLE_COURTYARD,           // 34
    EFX_REVERB_PRESET_CASTLE_ALCOVE,              // 35
    EFX_REVERB_PRESET_FACTORY_SMALLROOM,          // 36
    EFX_REVERB_PRESET_FACTORY_SHORTPASSAGE,       // 37
    EFX_REVERB_PRESET_FACTORY_MEDIUMROOM,         // 38
    EFX_REVERB_PRESET_FACTORY_LARGEROOM,          // 39
    EFX_REVERB_PRESET_FACTORY_LONGPASSAGE,        // 40
    EFX_REVERB_PRESET_FACTORY_HALL,               // 41
    EFX_REVERB_PRESET_FACTORY_CUPBOARD,           // 42
    EFX_REVERB_PRESET_FACTORY_COURTYARD,          // 43
    EFX_REVERB_PRESET_FACTORY_ALCOVE,             // 44
    EFX_REVERB_PRESET_ICEPALACE_SMALLROOM,        // 45
    EFX_REVERB_PRESET_ICEPALACE_SHORTPASSAGE,     // 46
    EFX_REVERB_PRESET_ICEPALACE_MEDIUMROOM,       // 47
    EFX_REVERB_PRESET_ICEPALACE_LARGEROOM,        // 48
    EFX_REVERB_PRESET_ICEPALACE_LONGPASSAGE,      // 49
    EFX_REVERB_PRESET_ICEPALACE_HALL,             // 50
    EFX_REVERB_PRESET_ICEPALACE_CUPBOARD,         // 51
    EFX_REVERB_PRESET_ICEPALACE_COURTYARD,        // 52
    EFX_REVERB_PRESET_ICEPALACE_ALCOVE,           // 53
    EFX_REVERB_PRESET_SPACESTATION_SMALLROOM,     // 54
    EFX_REVERB_PRESET_SPACESTATION_SHORTPASSAGE,  // 55
    EFX_REVERB_PRESET_SPACESTATION_MEDIUMROOM,    // 56
    EFX_REVERB_PRESET_SPACESTATION_LARGEROOM,     // 57
    EFX_REVERB_PRESET_SPACESTATION_LONGPASSAGE,   // 58
    EFX_REVERB_PRESET_SPACESTATION_HALL,          // 59
    EFX_REVERB_PRESET_SPACESTATION_CUPBOARD,      // 60
    EFX_REVERB_PRESET_SPACESTATION_ALCOVE,        // 61
    EFX_REVERB_PRESET_WOODEN_SMALLROOM,           // 62
    EFX_REVERB_PRESET_WOODEN_SHORTPASSAGE,        // 63
    EFX_REVERB_PRESET_WOODEN_MEDIUMROOM,          // 64
    EFX_REVERB_PRESET_WOODEN_LARGEROOM,           // 65
    EFX_REVERB_PRESET_WOODEN_LONGPASSAGE,         // 66
    EFX_REVERB_PRESET_WOODEN_HALL,                // 67
    EFX_REVERB_PRESET_WOODEN_CUPBOARD,            // 68
};

// Every preset uses the same air absorption.
constexpr float kPresetAirAbsorptionGainHF = 0.99426f;

}  // namespace

// Compares every scalar member by exact float equality and the two three-element pan arrays by
// their bytes, so two pans count as equal only when all twelve bytes match.
bool ReverbParameters::operator==(const ReverbParameters& o) const {
    return density == o.density && diffusion == o.diffusion && gain == o.gain && gainHF == o.gainHF &&
           gainLF == o.gainLF && decayTime == o.decayTime && decayHFRatio == o.decayHFRatio &&
           decayLFRatio == o.decayLFRatio && reflectionsGain == o.reflectionsGain &&
           reflectionsDelay == o.reflectionsDelay &&
           std::memcmp(reflectionsPan, o.reflectionsPan, sizeof(reflectionsPan)) == 0 &&
           lateReverbGain == o.lateReverbGain && lateReverbDelay == o.lateReverbDelay &&
           std::memcmp(lateReverbPan, o.lateReverbPan, sizeof(lateReverbPan)) == 0 && echoTime == o.echoTime &&
           echoDepth == o.echoDepth && modulationTime == o.modulationTime && modulationDepth == o.modulationDepth &&
           airAbsorptionGainHF == o.airAbsorptionGainHF && hfReference == o.hfReference &&
           lfReference == o.lfReference && roomRolloffFactor == o.roomRolloffFactor &&
           decayHFLimit == o.decayHFLimit;
}

// Reads row number - 1 of the table, so preset 1 reads row 0 and preset 68 reads row 67.
ReverbParameters ReverbParameters::preset(int number) {
    ReverbParameters r;
    // Numbers outside 1 … kPresetCount, such as 0, -3 or 69, return the default-constructed set
    // with no error.
    if (number < 1 || number > kPresetCount) return r;
    // Binds a reference into the static table; nothing is copied until the field assignments
    // below.
    const EFXEAXREVERBPROPERTIES& p = kPresets[number - 1];
    // Fields are copied one at a time by name because the EFX struct and this struct are different
    // types with different member names.
    r.density = p.flDensity;
    r.diffusion = p.flDiffusion;
    r.gain = p.flGain;
    r.gainHF = p.flGainHF;
    r.gainLF = p.flGainLF;
    r.decayTime = p.flDecayTime;
    r.decayHFRatio = p.flDecayHFRatio;
    r.decayLFRatio = p.flDecayLFRatio;
    r.reflectionsGain = p.flReflectionsGain;
    r.reflectionsDelay = p.flReflectionsDelay;
    // Each pan is three floats on both sides, so copying the member's byte count takes exactly the
    // preset's vector.
    std::memcpy(r.reflectionsPan, p.flReflectionsPan, sizeof(r.reflectionsPan));
    r.lateReverbGain = p.flLateReverbGain;
    r.lateReverbDelay = p.flLateReverbDelay;
    std::memcpy(r.lateReverbPan, p.flLateReverbPan, sizeof(r.lateReverbPan));
    r.echoTime = p.flEchoTime;
    r.echoDepth = p.flEchoDepth;
    r.modulationTime = p.flModulationTime;
    r.modulationDepth = p.flModulationDepth;
    // Air absorption is not read from the row: every preset gets kPresetAirAbsorptionGainHF, which
    // differs from the default 0.993f, so a valid preset never equals the default set on this
    // field.
    r.airAbsorptionGainHF = kPresetAirAbsorptionGainHF;
    r.hfReference = p.flHFReference;
    r.lfReference = p.flLFReference;
    r.roomRolloffFactor = p.flRoomRolloffFactor;
    // The table stores the HF limit as an integer flag, kept as int so loadEffect can pass it to
    // an integer effect call.
    r.decayHFLimit = p.iDecayHFLimit;
    return r;
}

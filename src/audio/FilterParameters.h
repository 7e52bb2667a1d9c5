#pragma once
#include <tuple>

// A direct filter of a source; the type is the EFX filter type.
struct FilterParameters {
    enum Type { LowPass = 1, HighPass = 2, BandPass = 3 };

    float gain = 1.0f;
    float gainLF = 1.0f;
    float gainHF = 1.0f;
    int type = LowPass;

    bool operator==(const FilterParameters& o) const {
        return gain == o.gain && gainLF == o.gainLF && gainHF == o.gainHF && type == o.type;
    }
    // Orders the filter cache.
    bool operator<(const FilterParameters& o) const {
        return std::tie(type, gain, gainLF, gainHF) < std::tie(o.type, o.gain, o.gainLF, o.gainHF);
    }
};

#pragma once
#include "audio/EfxFunctions.h"
#include "audio/FilterParameters.h"
#include "audio/ReverbParameters.h"

#include <cstddef>
#include <map>
#include <vector>

// One auxiliary effect slot holding an EAX reverb, with the device's shared
// direct filters: sources with equal filter parameters use one AL filter,
// kept until the device goes. Knows which voices feed it and which carry
// one of its filters, so both can be undone at tear-down.
class ReverbSlot {
public:
    ReverbSlot(const EfxFunctions& efx, ALuint slot) : m_efx(efx), m_slot(slot) {}
    // Detaches every voice, deletes the effect, the filters and the slot.
    ~ReverbSlot();

    ALuint getName() const { return m_slot; }

    // Feeds `voice` into the slot with `parameters`; a different set loads
    // the effect anew (every voice on the slot hears the change). False
    // (logged) when the effect cannot be made.
    bool attach(ALuint voice, const ReverbParameters& parameters);
    void detach(ALuint voice);
    // Gives `voice` the shared filter of these parameters. False (logged)
    // when the filter cannot be made or attached.
    bool setFilter(ALuint voice, const FilterParameters& filter);
    void clearFilter(ALuint voice);
    // The voice is going away: drop it from both lists without AL calls.
    void forgetVoice(ALuint voice);

    bool isLoaded() const { return m_loaded; }
    const ReverbParameters& getParameters() const { return m_parameters; }
    size_t getFilterCount() const { return m_filters.size(); }
    // Whether `voice` feeds the slot / carries one of its filters.
    bool hasSend(ALuint voice) const;
    bool hasDirectFilter(ALuint voice) const;
    // The AL filter shared by sources with these parameters (0: none yet).
    ALuint findFilter(const FilterParameters& filter) const;

private:
    bool loadEffect(const ReverbParameters& parameters);
    ALuint makeFilter(const FilterParameters& filter);

    const EfxFunctions& m_efx;
    ALuint m_slot;
    ALuint m_effect = 0;
    bool m_loaded = false;
    ReverbParameters m_parameters;
    std::map<FilterParameters, ALuint> m_filters;
    std::vector<ALuint> m_sends;
    std::vector<ALuint> m_directFilters;
};

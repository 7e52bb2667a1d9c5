/*
 * Manages one auxiliary effect slot holding a single EAX reverb effect. The effect is created
 * lazily and reloaded only when the requested parameters differ from the last set loaded. Voices
 * reach the slot through their auxiliary send, and direct filters are cached by their parameters
 * so that equal filters share one AL object. Two vectors record which voices carry a send or a
 * filter, so the destructor can unhook them before deleting the effect, the slot and the filters.
 */
#include "audio/ReverbSlot.h"

#include "audio/OpenALErrors.h"

#include <algorithm>

namespace {
// Erase-remove drops every copy of the voice; a voice not in the list leaves it unchanged.
void removeVoice(std::vector<ALuint>& list, ALuint voice) {
    list.erase(std::remove(list.begin(), list.end(), voice), list.end());
}
// Adds a voice only if it is absent, so repeated attach or setFilter calls never list a voice
// twice.
void addVoice(std::vector<ALuint>& list, ALuint voice) {
    if (std::find(list.begin(), list.end(), voice) == list.end()) list.push_back(voice);
}
}  // namespace

ReverbSlot::~ReverbSlot() {
    // Voices are unhooked before the slot is deleted, so none keeps pointing at a deleted slot.
    for (ALuint voice : m_sends) alSource3i(voice, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    m_efx.auxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    if (m_effect) m_efx.deleteEffects(1, &m_effect);
    m_efx.deleteAuxiliaryEffectSlots(1, &m_slot);
    for (ALuint voice : m_directFilters) alSourcei(voice, AL_DIRECT_FILTER, AL_FILTER_NULL);
    for (const auto& entry : m_filters) m_efx.deleteFilters(1, &entry.second);
    alerrors::clear();
}

bool ReverbSlot::loadEffect(const ReverbParameters& p) {
    static const char* const kMessage = "Error: Creating aux reverb effects...(OpenAL)\n";
    alerrors::clear();
    // One effect per slot, set anew for each parameter set: a fresh effect
    // per change would leak the previous one.
    if (!m_effect) {
        m_efx.genEffects(1, &m_effect);
        if (alerrors::failed(kMessage)) {
            // Resets to 0 so the next call tries to create the effect again.
            m_effect = 0;
            return false;
        }
    }
    m_efx.effecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    m_efx.effectf(m_effect, AL_EAXREVERB_DENSITY, p.density);
    m_efx.effectf(m_effect, AL_EAXREVERB_DIFFUSION, p.diffusion);
    m_efx.effectf(m_effect, AL_EAXREVERB_GAIN, p.gain);
    m_efx.effectf(m_effect, AL_EAXREVERB_GAINHF, p.gainHF);
    m_efx.effectf(m_effect, AL_EAXREVERB_GAINLF, p.gainLF);
    m_efx.effectf(m_effect, AL_EAXREVERB_DECAY_TIME, p.decayTime);
    m_efx.effectf(m_effect, AL_EAXREVERB_DECAY_HFRATIO, p.decayHFRatio);
    m_efx.effectf(m_effect, AL_EAXREVERB_DECAY_LFRATIO, p.decayLFRatio);
    m_efx.effectf(m_effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.reflectionsGain);
    m_efx.effectf(m_effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
    m_efx.effectfv(m_effect, AL_EAXREVERB_REFLECTIONS_PAN, p.reflectionsPan);
    m_efx.effectf(m_effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.lateReverbGain);
    m_efx.effectf(m_effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
    m_efx.effectfv(m_effect, AL_EAXREVERB_LATE_REVERB_PAN, p.lateReverbPan);
    m_efx.effectf(m_effect, AL_EAXREVERB_ECHO_TIME, p.echoTime);
    m_efx.effectf(m_effect, AL_EAXREVERB_ECHO_DEPTH, p.echoDepth);
    m_efx.effectf(m_effect, AL_EAXREVERB_MODULATION_TIME, p.modulationTime);
    m_efx.effectf(m_effect, AL_EAXREVERB_MODULATION_DEPTH, p.modulationDepth);
    m_efx.effectf(m_effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
    m_efx.effectf(m_effect, AL_EAXREVERB_HFREFERENCE, p.hfReference);
    m_efx.effectf(m_effect, AL_EAXREVERB_LFREFERENCE, p.lfReference);
    m_efx.effectf(m_effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
    m_efx.effecti(m_effect, AL_EAXREVERB_DECAY_HFLIMIT, p.decayHFLimit);
    // A single check after all the parameter calls: any failure aborts before the slot is touched,
    // leaving m_loaded and m_parameters as they were.
    if (alerrors::failed(kMessage)) return false;
    // Loading copies the effect's values into the slot.
    m_efx.auxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effect));
    if (alerrors::failed(kMessage)) return false;
    // Recorded only after the slot accepted the effect, so attach compares against what the slot
    // really holds.
    m_parameters = p;
    m_loaded = true;
    return true;
}

bool ReverbSlot::attach(ALuint voice, const ReverbParameters& parameters) {
    // Reloads when nothing is loaded yet or the set differs. For example, two voices with the same
    // preset load once, and a third voice with another preset reloads the slot for all three.
    if (!(m_loaded && m_parameters == parameters) && !loadEffect(parameters)) return false;
    alSource3i(voice, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_slot), 0, AL_FILTER_NULL);
    if (alerrors::failed("Error: Creating aux reverb effects...(OpenAL)\n")) return false;
    addVoice(m_sends, voice);
    return true;
}

void ReverbSlot::detach(ALuint voice) {
    // Errors are cleared rather than checked, so detaching a voice that was never attached stays
    // silent; the voice is removed from the list either way.
    alSource3i(voice, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    alerrors::clear();
    removeVoice(m_sends, voice);
}

ALuint ReverbSlot::findFilter(const FilterParameters& filter) const {
    auto it = m_filters.find(filter);
    return it == m_filters.end() ? 0 : it->second;
}

ALuint ReverbSlot::makeFilter(const FilterParameters& f) {
    static const char* const kMessage = "Error: Creating Filters...(OpenAL)\n";
    // Only the three filter kinds handled below are accepted; any other type returns 0 without
    // creating anything.
    if (f.type != FilterParameters::LowPass && f.type != FilterParameters::HighPass &&
        f.type != FilterParameters::BandPass)
        return 0;
    alerrors::clear();
    ALuint filter = 0;
    m_efx.genFilters(1, &filter);
    if (alerrors::failed(kMessage)) return 0;
    m_efx.filteri(filter, AL_FILTER_TYPE, f.type);
    switch (f.type) {
        case FilterParameters::LowPass:
            m_efx.filterf(filter, AL_LOWPASS_GAIN, f.gain);
            m_efx.filterf(filter, AL_LOWPASS_GAINHF, f.gainHF);
            break;
        case FilterParameters::HighPass:
            m_efx.filterf(filter, AL_HIGHPASS_GAIN, f.gain);
            m_efx.filterf(filter, AL_HIGHPASS_GAINLF, f.gainLF);
            break;
        default:
            m_efx.filterf(filter, AL_BANDPASS_GAIN, f.gain);
            m_efx.filterf(filter, AL_BANDPASS_GAINLF, f.gainLF);
            m_efx.filterf(filter, AL_BANDPASS_GAINHF, f.gainHF);
            break;
    }
    if (alerrors::failed(kMessage)) {
        // A filter that fails configuration is deleted and not cached, so the next setFilter with
        // the same parameters tries again.
        m_efx.deleteFilters(1, &filter);
        alerrors::clear();
        return 0;
    }
    // Keyed by value, so later requests with equal parameters reuse this filter; entries stay
    // until the slot is destroyed.
    m_filters.emplace(f, filter);
    return filter;
}

bool ReverbSlot::setFilter(ALuint voice, const FilterParameters& f) {
    ALuint filter = findFilter(f);
    if (!filter) filter = makeFilter(f);
    if (!filter) return false;
    alSourcei(voice, AL_DIRECT_FILTER, static_cast<ALint>(filter));
    if (alerrors::failed("Error: cant attach Filters...(OpenAL)\n")) return false;
    addVoice(m_directFilters, voice);
    return true;
}

void ReverbSlot::clearFilter(ALuint voice) {
    // Clears errors after the AL call, so removing a filter from a voice that had none is not
    // reported.
    removeVoice(m_directFilters, voice);
    alSourcei(voice, AL_DIRECT_FILTER, AL_FILTER_NULL);
    alerrors::clear();
}

void ReverbSlot::forgetVoice(ALuint voice) {
    removeVoice(m_sends, voice);
    removeVoice(m_directFilters, voice);
}

bool ReverbSlot::hasSend(ALuint voice) const {
    return std::find(m_sends.begin(), m_sends.end(), voice) != m_sends.end();
}

bool ReverbSlot::hasDirectFilter(ALuint voice) const {
    return std::find(m_directFilters.begin(), m_directFilters.end(), voice) != m_directFilters.end();
}

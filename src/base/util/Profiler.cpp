/*
 * Times nested sections of each frame. Callers bracket work with openTimed and closeTimed between
 * beginFrame and endFrame. A stack of open section ids, whose bottom entry never pops, records the
 * nesting. Each close can then add its elapsed ticks both to the section and to the enclosing
 * section's child time. endFrame copies counts and times for getLastFrame and, when collecting,
 * formats a text page in opening order. The clock is the cycle counter unless setClock supplies
 * another.
 */
#include "base/util/Profiler.h"

#include "platform/Platform.h"

#include <cstdio>

namespace {

// Sections are timed with the cycle counter: two reads per section, and on
// virtual machines the performance counter costs several times as much.
double platformTicksPerMs() {
    const uint64_t frequency = platform::getCycleCounterFrequency();
    // A zero frequency falls back to 1 tick per millisecond, so later divisions never divide by
    // zero.
    return frequency > 0 ? static_cast<double>(frequency) / 1000.0 : 1.0;
}

}  // namespace

Profiler& Profiler::instance() {
    static Profiler profiler;
    return profiler;
}

Profiler::Profiler() {
    // A section whose label is null keeps a null name, and openTimed and closeTimed ignore it.
    for (int id = 0; id < kSections; ++id) m_sections[id].name = profilersection::label(id);
    m_stack.reserve(kMaxDepth + 1);
    // kBottom lies under every real section, so after a pop closeTimed can always charge child
    // time to m_stack.back().
    m_stack.push_back(kBottom);
    m_ticksPerMs = platformTicksPerMs();
    m_namesText.reserve(2048);
    m_valuesText.reserve(2048);
}

void Profiler::setClock(Clock clock, double ticksPerMillisecond) {
    m_clock = clock;
    // A null clock switches back to the cycle counter and its measured rate; a rate that is not
    // positive is taken as 1.
    if (!clock) m_ticksPerMs = platformTicksPerMs();
    else m_ticksPerMs = ticksPerMillisecond > 0.0 ? ticksPerMillisecond : 1.0;
}

uint64_t Profiler::now() const { return m_clock ? m_clock() : platform::getCycleCounter(); }

void Profiler::beginFrame() {
    // A frame that left sections open: start again from the bottom.
    if (m_depth != 0 || m_stack.size() != 1 || m_ignoredOpenings != 0) {
        m_stack.resize(1);
        m_depth = 0;
        m_ignoredOpenings = 0;
    }
    // The loop includes index kSections, one past the named sections, so that entry is cleared as
    // well.
    for (int id = 0; id <= kSections; ++id) {
        Section& s = m_sections[id];
        s.parent = 0;
        s.count = 0;
        s.time = s.childTime = 0;
        s.depth = 0;
        s.start = 0;
        s.order = 0;
        s.open = 0;
    }
    m_openingCounter = 0;
}

void Profiler::openTimed(int id) {
    if (id < 0 || id >= kSections || !m_sections[id].name) return;
    // Past kMaxDepth an opening is only counted, so its matching close is absorbed by
    // m_ignoredOpenings instead of popping a real section.
    if (m_depth >= kMaxDepth) {
        ++m_ignoredOpenings;
        return;
    }
    Section& s = m_sections[id];
    const int top = m_stack.back();
    // The first opening in a frame fixes order, depth and parent. A later opening under a
    // different parent sets the parent to -1, which gives the section no share in buildPage.
    if (s.count == 0 && s.open == 0) {
        s.order = m_openingCounter++;
        s.depth = m_depth;
        s.parent = top;
    } else if (top != s.parent) {
        s.parent = -1;
    }
    ++m_depth;
    m_stack.push_back(id);
    // Opened again inside itself: the outermost opening keeps the time.
    if (s.open++ == 0) s.start = now();
}

void Profiler::closeTimed(int id) {
    if (id < 0 || id >= kSections || !m_sections[id].name) return;
    if (m_ignoredOpenings > 0) {
        --m_ignoredOpenings;
        return;
    }
    // A close that does not match the open section is a caller's slip:
    // ignoring it keeps the stack (and its bottom) intact.
    if (m_stack.size() < 2 || m_stack.back() != id) return;
    Section& s = m_sections[id];
    m_stack.pop_back();
    --m_depth;
    ++s.count;
    if (--s.open > 0) return;
    const uint64_t end = now();
    // A clock that went backwards adds zero instead of a huge unsigned difference.
    const uint64_t elapsed = end > s.start ? end - s.start : 0;
    s.time += elapsed;
    // Suppose A opens, B opens inside it and closes after 300 ticks, and A closes after 1000
    // ticks. A.time is then 1000 and A.childTime 300, so A's self time is 700.
    m_sections[m_stack.back()].childTime += elapsed;
}

void Profiler::endFrame() {
    for (int id = 0; id < kSections; ++id) {
        m_lastFrame[id].count = m_sections[id].count;
        m_lastFrame[id].time = m_sections[id].time;
        m_lastFrame[id].childTime = m_sections[id].childTime;
    }
    if (m_collecting) buildPage();
}

const Profiler::Section* Profiler::getSection(int id) const {
    return id >= 0 && id < kSections ? &m_sections[id] : nullptr;
}

bool Profiler::getLastFrame(int id, int& count, double& timeMs, double& selfMs) const {
    if (id < 0 || id >= kSections) return false;
    const Figures& f = m_lastFrame[id];
    count = f.count;
    timeMs = ticksToMilliseconds(f.time);
    selfMs = f.childTime >= f.time ? 0.0 : ticksToMilliseconds(f.time - f.childTime);
    return true;
}

void Profiler::buildPage() {
    uint64_t total = 0;
    int ids[kSections];
    int n = 0;
    for (int id = 0; id < kSections; ++id) {
        const Section& s = m_sections[id];
        // Only top-level sections add to total, which is the base of their percentage share.
        if (s.depth == 0) total += s.time;
        if (s.count == 0) continue;
        // In opening order (a short insertion sort: no allocation).
        int k = n++;
        for (; k > 0 && m_sections[ids[k - 1]].order > s.order; --k) ids[k] = ids[k - 1];
        ids[k] = id;
    }
    m_namesText.clear();
    m_valuesText.clear();
    char line[96];
    for (int i = 0; i < n; ++i) {
        const Section& s = m_sections[ids[i]];
        m_namesText.append(static_cast<size_t>(2 * s.depth), ' ');
        m_namesText += s.name;
        m_namesText += '\n';
        // Page times are shown in microseconds: milliseconds times 1000.
        const double time = ticksToMilliseconds(s.time) * 1000.0;
        const double self = s.childTime >= s.time ? 0.0 : ticksToMilliseconds(s.time - s.childTime) * 1000.0;
        double share = 0.0;
        if (s.depth == 0) {
            if (total > 0) share = static_cast<double>(s.time) * 100.0 / static_cast<double>(total);
        } else if (s.parent >= 0 && m_sections[s.parent].time > 0) {
            share = static_cast<double>(s.time) * 100.0 / static_cast<double>(m_sections[s.parent].time);
        }
        // Each row holds the count, total and self microseconds, and the share in percent of the
        // parent's time (or of all top-level time).
        std::snprintf(line, sizeof(line), "%5d %8.0f %8.0f   %3.0f\n", s.count, time, self, share);
        m_valuesText += line;
    }
}

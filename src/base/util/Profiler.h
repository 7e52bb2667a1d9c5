#pragma once

#ifndef TOLVEX_PROFILING
#define TOLVEX_PROFILING 1
#endif
#include "base/util/ProfilerSection.h"

#include <cstdint>
#include <string>
#include <vector>

// Measures the frame in fixed, nested sections (one process-wide
// instance). Opening and closing read the performance counter and never
// allocate; the page text of the last frame is built at the frame's end
// once the profiler page has been shown.
class Profiler {
public:
    static constexpr int kSections = profilersection::Count;
    static constexpr int kBottom = kSections;  // the stack's bottom record
    static constexpr int kMaxDepth = 128;

    struct Section {
        const char* name = nullptr;
        int parent = 0;  // -1: opened under different parents this frame
        int count = 0;
        uint64_t time = 0;
        uint64_t childTime = 0;
        int depth = 0;
        uint64_t start = 0;
        int order = 0;
        int open = 0;  // openings not closed yet (a re-opened section is timed once)
    };

    static Profiler& instance();

    // A clock of the tests' own (null: the platform's performance counter).
    using Clock = uint64_t (*)();
    void setClock(Clock clock, double ticksPerMillisecond);

    void beginFrame();
    // With TOLVEX_PROFILING=0 (CMake option TOLVEX_PROFILING=OFF) sections
    // cost nothing: the calls compile to nothing and the pages stay empty.
    void openSection(int id) {
#if TOLVEX_PROFILING
        openTimed(id);
#else
        (void)id;
#endif
    }
    void closeSection(int id) {
#if TOLVEX_PROFILING
        closeTimed(id);
#else
        (void)id;
#endif
    }
    void endFrame();

    // Set when the profiler page draws for the first time; never cleared.
    void startCollecting() { m_collecting = true; }
    bool isCollecting() const { return m_collecting; }
    const std::string& getNamesText() const { return m_namesText; }
    const std::string& getValuesText() const { return m_valuesText; }

    // Null outside 0..47. Valid until the next beginFrame.
    const Section* getSection(int id) const;
    // The last completed frame's figures of a section, in milliseconds;
    // false outside 0..47.
    bool getLastFrame(int id, int& count, double& timeMs, double& selfMs) const;
    double ticksToMilliseconds(uint64_t ticks) const { return static_cast<double>(ticks) / m_ticksPerMs; }

private:
    void openTimed(int id);
    void closeTimed(int id);

    Profiler();
    uint64_t now() const;
    void buildPage();

    Section m_sections[kSections + 1];
    struct Figures {
        int count = 0;
        uint64_t time = 0, childTime = 0;
    };
    Figures m_lastFrame[kSections];
    std::vector<int> m_stack;  // holds kBottom at [0]
    int m_depth = 0;
    int m_ignoredOpenings = 0;  // openings past kMaxDepth, their closes ignored too
    int m_openingCounter = 0;
    bool m_collecting = false;
    std::string m_namesText, m_valuesText;
    Clock m_clock = nullptr;
    double m_ticksPerMs = 1.0;
};

// Opens a section for its scope: an early return cannot leave it open.
class ProfileScope {
public:
    explicit ProfileScope(int id) : m_id(id) { Profiler::instance().openSection(id); }
    ~ProfileScope() { Profiler::instance().closeSection(m_id); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    int m_id;
};

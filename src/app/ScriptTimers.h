#pragma once
#include "app/TimerQueue.h"
#include "base/util/ScriptingActionListener.h"

class ScriptTimers;

// A script timer: calls its function when due and runs again while the
// function returns true.
class ScriptingTimerActionListener : public ScriptingActionListener {
public:
    ScriptingTimerActionListener(ScriptTimers& owner, IScriptCallbacks& scripts, const std::string& functionName,
                                 int tableRef, float interval);

    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    float getInterval() const { return m_interval; }
    void setInterval(float interval) { m_interval = interval; }

private:
    friend class ScriptTimers;
    ScriptTimers& m_owner;
    float m_interval;
    bool m_firing = false;
    bool m_removed = false;
};

// The engine-wide timer queue with the script functions addTimer,
// removeTimer and setTimerTime.
class ScriptTimers {
public:
    ~ScriptTimers();

    // `scripts` runs the function (the engine's script system).
    int addTimer(IScriptCallbacks& scripts, float interval, const std::string& functionName, int tableRef);
    // Both act only on ids of live timers; other ids are ignored.
    void removeTimer(int id);
    void setTimerTime(int id, float interval);

    void advance(double dt) { m_queue.advance(dt); }
    // Destroys every pending timer (before the script system goes away).
    void clear();

    TimerQueue& getQueue() { return m_queue; }

private:
    friend class ScriptingTimerActionListener;
    static ScriptingTimerActionListener* findTimer(int id);

    TimerQueue m_queue;
};

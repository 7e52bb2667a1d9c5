/*
 * Script timers are listeners in a TimerQueue. Each calls its script function when due and
 * reschedules itself while the function returns true. m_firing and m_removed let a function remove
 * its own timer: removal during the call only marks it, and the timer is destroyed once the call
 * returns.
 */
#include "app/ScriptTimers.h"

#include <vector>

ScriptingTimerActionListener::ScriptingTimerActionListener(ScriptTimers& owner, IScriptCallbacks& scripts,
                                                           const std::string& functionName, int tableRef,
                                                           float interval)
    : ScriptingActionListener(scripts, functionName, tableRef), m_owner(owner), m_interval(interval) {}

void ScriptingTimerActionListener::actionPerformed(Entity*, ActionEvent, int, int) {
    m_firing = true;
    // While m_firing is set, removeTimer only marks the timer, so this object survives its own
    // script call.
    const bool again = callScript();
    m_firing = false;
    // The function may have removed its own timer; it is destroyed only now
    // that nothing of it is in use any more.
    if (again && !m_removed) {
        m_owner.m_queue.schedule(this, m_interval);
        return;
    }
    // Reached when the function returned false or the timer was removed during the call.
    destroy(this);
}

ScriptTimers::~ScriptTimers() { clear(); }

ScriptingTimerActionListener* ScriptTimers::findTimer(int id) {
    return dynamic_cast<ScriptingTimerActionListener*>(ScriptingActionListener::find(id));
}

int ScriptTimers::addTimer(IScriptCallbacks& scripts, float interval, const std::string& functionName,
                           int tableRef) {
    auto* timer = new ScriptingTimerActionListener(*this, scripts, functionName, tableRef, interval);
    m_queue.schedule(timer, interval);
    return timer->getListenerId();
}

void ScriptTimers::removeTimer(int id) {
    ScriptingTimerActionListener* timer = findTimer(id);
    // Unknown ids, timers of another ScriptTimers and timers already marked removed are ignored.
    if (!timer || &timer->m_owner != this || timer->m_removed) return;
    m_queue.remove(timer);
    if (timer->m_firing) timer->m_removed = true;
    else ScriptingActionListener::destroy(timer);
}

void ScriptTimers::setTimerTime(int id, float interval) {
    ScriptingTimerActionListener* timer = findTimer(id);
    // Only the next reschedule uses the new interval; an already queued fire time is unchanged.
    if (timer && &timer->m_owner == this) timer->setInterval(interval);
}

void ScriptTimers::clear() {
    // takeAll empties the queue first, so nothing destroyed here can still fire.
    for (ActionListener* listener : m_queue.takeAll())
        ScriptingActionListener::destroy(static_cast<ScriptingTimerActionListener*>(listener));
}

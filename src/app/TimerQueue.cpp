/*
 * Keeps timers in a vector sorted by fire time, measured on a running clock that advance() moves
 * forward. advance() moves due listeners into m_due before firing them. A listener can therefore
 * schedule new timers, and remove() nulls any due entry not yet fired.
 */
#include "app/TimerQueue.h"

#include "base/util/ActionListener.h"

#include <algorithm>

void TimerQueue::schedule(ActionListener* listener, double interval) {
    const double fireTime = m_time + interval;
    // upper_bound puts a new entry after others with an equal fire time, so timers due together
    // fire in the order they were scheduled.
    auto position = std::upper_bound(m_entries.begin(), m_entries.end(), fireTime,
                                     [](double t, const Entry& e) { return t < e.fireTime; });
    m_entries.insert(position, Entry{fireTime, listener});
}

void TimerQueue::advance(double dt) {
    m_time += dt;
    size_t count = 0;
    while (count < m_entries.size() && m_entries[count].fireTime <= m_time) ++count;
    if (count == 0) return;
    // A listener may schedule or remove timers while it runs: take the due
    // ones out first, and let remove() blank any still waiting to fire.
    m_due.clear();
    for (size_t i = 0; i < count; ++i) m_due.push_back(m_entries[i].listener);
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<long>(count));
    for (size_t i = 0; i < m_due.size(); ++i) {
        if (ActionListener* listener = m_due[i]) {
            // Each slot is nulled before its call. A timer scheduled during this loop goes into
            // m_entries and fires on a later advance, even with interval 0.
            m_due[i] = nullptr;
            listener->actionPerformed(nullptr, ActionEvent::TimerFired, 0, 0);
        }
    }
    m_due.clear();
}

void TimerQueue::remove(ActionListener* listener) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [listener](const Entry& e) { return e.listener == listener; });
    if (it != m_entries.end()) m_entries.erase(it);
    for (ActionListener*& due : m_due)
        if (due == listener) due = nullptr;
}

void TimerQueue::clear() {
    m_entries.clear();
    for (ActionListener*& due : m_due) due = nullptr;
}

bool TimerQueue::contains(const ActionListener* listener) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [listener](const Entry& e) { return e.listener == listener; });
}

std::vector<ActionListener*> TimerQueue::takeAll() {
    std::vector<ActionListener*> listeners;
    listeners.reserve(m_entries.size());
    for (const Entry& e : m_entries) listeners.push_back(e.listener);
    // clear() also nulls m_due, so calling takeAll from a firing listener skips the due listeners
    // not yet run.
    clear();
    return listeners;
}

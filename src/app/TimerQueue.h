#pragma once
#include <cstddef>
#include <vector>

class ActionListener;

// Listeners due at a time, kept sorted by fire time; equal times keep the
// order of scheduling. A listener fires at most once per advance.
class TimerQueue {
public:
    void schedule(ActionListener* listener, double interval);
    void advance(double dt);
    // Removes the listener's first entry, and keeps it from firing if it is
    // due in the advance under way.
    void remove(ActionListener* listener);
    void clear();
    // Empties the queue and hands back every listener it held.
    std::vector<ActionListener*> takeAll();

    double getTime() const { return m_time; }
    size_t size() const { return m_entries.size(); }
    bool contains(const ActionListener* listener) const;

private:
    struct Entry {
        double fireTime;
        ActionListener* listener;
    };
    double m_time = 0.0;
    std::vector<Entry> m_entries;
    std::vector<ActionListener*> m_due;
};

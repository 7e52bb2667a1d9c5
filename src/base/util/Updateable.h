#pragma once
#include <cstddef>

// Something the frame loop advances every frame (character sets, particle
// systems), before the script's update. Objects register themselves when
// constructed and leave when destroyed; main thread only.
class Updateable {
public:
    Updateable();
    virtual ~Updateable();

    virtual void update(float dtMs) = 0;

    // Calls every registered object in registration order. Objects destroyed
    // during the walk are skipped; objects created during it wait for the
    // next frame.
    static void updateAll(float dtMs);
    static size_t count();

private:
    Updateable(const Updateable&) = delete;
    Updateable& operator=(const Updateable&) = delete;
};

#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

class IPhysicsScene;

// Runs the scene's steps on a worker thread: start() hands it the time to
// simulate and returns at once, wait() returns when the step is done.
// Between the two nothing else may touch the scene.
class PhysicsStepThread {
public:
    explicit PhysicsStepThread(IPhysicsScene& scene);
    ~PhysicsStepThread();

    void start(float seconds);
    // False when the step failed (its results are not to be used).
    bool wait();
    bool isBusy() const { return m_busy; }
    // One step on the calling thread; false when it failed.
    static bool stepSafely(IPhysicsScene& scene, float seconds);

private:
    void run();

    IPhysicsScene& m_scene;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    float m_seconds = 0.0f;
    bool m_pending = false;  // a step was handed over and has not finished
    bool m_quit = false;
    bool m_failed = false;
    bool m_busy = false;     // engine thread's view: started and not yet waited for
    std::thread m_thread;
};

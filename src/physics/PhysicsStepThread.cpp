/*
 * Runs physics steps on a single worker thread. The worker sleeps on m_wake until start() hands it
 * a time under the mutex, or until the destructor sets m_quit. After each step it stores whether
 * the step failed, clears m_pending and signals m_done, and wait() blocks on that signal. m_busy
 * is read and written only by the calling thread, so wait() returns true at once when no step was
 * started since the last wait.
 */
#include "physics/PhysicsStepThread.h"

#include "physics/IPhysicsScene.h"


PhysicsStepThread::PhysicsStepThread(IPhysicsScene& scene) : m_scene(scene) {
    m_thread = std::thread([this] { run(); });
}

PhysicsStepThread::~PhysicsStepThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PhysicsStepThread::start(float seconds) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seconds = seconds;
        m_pending = true;
        m_failed = false;
    }
    m_busy = true;
    m_wake.notify_one();
}

bool PhysicsStepThread::wait() {
    if (!m_busy) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return !m_pending; });
    m_busy = false;
    return !m_failed;
}

bool PhysicsStepThread::stepSafely(IPhysicsScene& scene, float seconds) {
    // A failing step (out of memory) is reported at the fetch, never
    // allowed to end the process.
    try {
        scene.step(seconds);
        return true;
    } catch (...) {
        return false;
    }
}

void PhysicsStepThread::run() {
    for (;;) {
        float seconds = 0.0f;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pending || m_quit; });
            // A step handed over before quit was set is still run; the loop ends only when quit is
            // set and nothing is pending, so the destructor's join never drops a started step.
            if (m_quit && !m_pending) return;
            seconds = m_seconds;
        }
        const bool failed = !stepSafely(m_scene, seconds);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failed = failed;
            m_pending = false;
        }
        m_done.notify_one();
    }
}

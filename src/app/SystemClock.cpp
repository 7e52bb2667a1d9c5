/*
 * Forwards IClock's counter, frequency and sleep to the platform layer. instance() returns one
 * function-local static clock shared by all callers.
 */
#include "app/IClock.h"

#include "platform/Platform.h"

uint64_t SystemClock::getCounter() const { return platform::getPerformanceCounter(); }
uint64_t SystemClock::getFrequency() const { return platform::getPerformanceFrequency(); }
void SystemClock::sleep(unsigned milliseconds) { platform::sleepMilliseconds(milliseconds); }

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

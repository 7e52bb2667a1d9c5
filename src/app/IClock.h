#pragma once
#include <cstdint>

// The high-resolution counter and sleep the frame loop measures with;
// tests inject their own.
class IClock {
public:
    virtual ~IClock() = default;
    virtual uint64_t getCounter() const = 0;
    virtual uint64_t getFrequency() const = 0;
    virtual void sleep(unsigned milliseconds) = 0;
};

class SystemClock : public IClock {
public:
    uint64_t getCounter() const override;
    uint64_t getFrequency() const override;
    void sleep(unsigned milliseconds) override;
    static SystemClock& instance();
};

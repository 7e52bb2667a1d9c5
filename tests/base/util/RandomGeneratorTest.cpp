// The shared generator must give the classic sequence (placement of plants
// and particles depends on it), keep its state per thread and let a caller
// restore the continuation after a repeatable re-seed.

#include "base/util/RandomGenerator.h"

#include <gtest/gtest.h>

#include <thread>

TEST(RandomGenerator, SeededWithOneGivesTheClassicSequenceAndRestoresItsContinuation) {
    RandomGenerator::seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected) EXPECT_EQ(RandomGenerator::next(), value);

    const uint32_t saved = RandomGenerator::state();
    const int following = RandomGenerator::next();
    RandomGenerator::seed(12345);
    RandomGenerator::next();
    RandomGenerator::setState(saved);
    EXPECT_EQ(RandomGenerator::next(), following);

    RandomGenerator::seed(1);
    EXPECT_FLOAT_EQ(RandomGenerator::nextUnit(), static_cast<float>(41 / 32767.0));
}

TEST(RandomGenerator, EachThreadHasItsOwnState) {
    RandomGenerator::seed(1);
    int other = -1;
    std::thread worker([&] {
        RandomGenerator::seed(7);
        other = RandomGenerator::next();
    });
    worker.join();
    EXPECT_EQ(RandomGenerator::next(), 41);
    RandomGenerator::seed(7);
    EXPECT_EQ(RandomGenerator::next(), other);
}

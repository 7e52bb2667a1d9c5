/*
 * Checks the stringutil decimal and integer readers against fixed texts: signs, spaces and tabs,
 * exponents, trailing letters, empty and null input, and values too large for the result type.
 */
#include "base/util/StringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

// Only a lowercase e starts an exponent, a leading plus or tab makes the text read as 0, and
// reading stops at the first unusable character, so 12abc gives 12 and 1.5E2 gives 1.5.
TEST(StringUtil, DecimalReader) {
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"1.5e2", 150.0f}, {"1.5E2", 1.5f},   {"+3", 0.0f},     {"  -2.25", -2.25f}, {"\t1", 0.0f},
        {"abc", 0.0f},     {"3.", 3.0f},      {".5", 0.5f},     {"2e-2", 0.02f},     {"7e+1", 70.0f},
        {"-0", 0.0f},      {"12abc", 12.0f},  {"", 0.0f},       {"1e999999", INFINITY},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(stringutil::parseDecimal(c.text), c.expected) << c.text;
    EXPECT_FLOAT_EQ(stringutil::parseDecimal(static_cast<const char*>(nullptr)), 0.0f);
}

TEST(StringUtil, IntegerReaderSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(stringutil::parseInt(" 42x"), 42);
    EXPECT_EQ(stringutil::parseInt("-17"), -17);
    EXPECT_EQ(stringutil::parseInt("x1"), 0);
    // Twenty digits exceed int, and the result clamps to INT_MAX or INT_MIN rather than wrapping.
    EXPECT_EQ(stringutil::parseInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(stringutil::parseInt("-99999999999999999999"), INT_MIN);
}

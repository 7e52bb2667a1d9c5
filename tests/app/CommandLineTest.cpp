/*
 * Checks the commandline lookups on a word list: an option's value is the next word even when it
 * contains a space, names match case-sensitively, join separates the words with single spaces, and
 * an option in last place with no word after it counts as absent.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, OptionsTakeTheNextWord) {
    const std::vector<std::string> words = {"tolvex", "-name", "My Game", "-script", "a.lua", "-saveCompiledScripts"};
    std::string value;
    EXPECT_TRUE(commandline::findOption(words, "-name", value));
    EXPECT_EQ(value, "My Game");
    EXPECT_TRUE(commandline::hasFlag(words, "-saveCompiledScripts"));
    EXPECT_FALSE(commandline::findOption(words, "-Script", value));  // case matters
    EXPECT_EQ(commandline::join(words), "tolvex -name My Game -script a.lua -saveCompiledScripts");

    const std::vector<std::string> trailing = {"tolvex", "-name", "X", "-script"};
    EXPECT_FALSE(commandline::findOption(trailing, "-script", value));  // no value: absent
}

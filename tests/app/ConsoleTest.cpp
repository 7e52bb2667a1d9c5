/*
 * Drives Console through its public entry points: typed keys, executeLine, executeScriptLine and
 * write. The fixture gives each test a fresh temporary directory for the history file and
 * registers five commands bound to its own fields, so a test can check both the console output and
 * the variables a command changed. The tests pin the reply formats, the order of help, tab
 * completion cycling, history reloaded by a new Console on the same directory, and the limits on
 * input length, output lines and history entries.
 */
#include "app/Console.h"
#include "app/ConsoleCommand.h"
#include "app/SdlKeys.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // dir is declared before console, so it is constructed first and its path exists when the
    // console is built.
    ConsoleTest() : console(new Console(dir.path() + "/")) { addCommands(*console); }

    void addCommands(Console& c) {
        c.addCommand(ConsoleCommand::boolean("exit", "Quits application", &exitRequested, true));
        c.addCommand(ConsoleCommand::boolean("showFps", "Show frames per second", &showFps, false));
        // The accepted range prints as ]1,1000[, and both 0 and nan are rejected in the cases
        // below.
        c.addCommand(ConsoleCommand::real("framerateLimitFPS", "Frames per second limit attribute", &fps, 1.0f,
                                          1000.0f));
        c.addCommand(ConsoleCommand::function("reload", "Reloads resource with given name",
                                              [](const std::vector<std::string>&) { return std::string("r"); }));
        c.addCommand(ConsoleCommand::function("reloadAll", "Reload all resources with given type",
                                              [](const std::vector<std::string>&) { return std::string("ra"); }));
    }

    std::string lastLines(size_t n) const {
        const auto& lines = console->getOutputLines();
        std::string text;
        // The start index is clamped at 0, so asking for 5 lines when only 3 exist returns all 3.
        for (size_t i = lines.size() >= n ? lines.size() - n : 0; i < lines.size(); ++i) text += lines[i] + "\n";
        return text;
    }
    void type(Console& c, const std::string& text) {
        // Each character is passed as both the key code and the character value.
        for (char ch : text) c.keyPress(ch, ch);
    }

    TempDir dir;
    bool exitRequested = false;
    bool showFps = false;
    float fps = 60.0f;
    std::unique_ptr<Console> console;
};

TEST_F(ConsoleTest, VariableCommands) {
    // "showFps yes" leaves the value false, while "TRUE" and "1" set it true.
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"exit", "exit = true\n"},
        {"showFps", "showFps = false\n"},
        {"showFps TRUE", "showFps = true\n"},
        {"showFps yes", "showFps = false\n"},
        {"showFps 1", "showFps = true\n"},
        {"framerateLimitFPS 0", "Out of range. ]1,1000[\nframerateLimitFPS = 60\n"},
        {"framerateLimitFPS nan", "Out of range. ]1,1000[\nframerateLimitFPS = 60\n"},
        {"  framerateLimitFPS   30  ", "framerateLimitFPS = 30\n"},
        {"bogus a b", "bogus a b: command not found\n"},
        {"help nothing", "Command nothing not found.\n"},
    };
    for (const Case& c : cases) {
        console->executeLine(c.line);
        // The reply's newline count gives its number of output lines; for example, the
        // out-of-range reply has 2, so the echoed "# line" must sit 3 lines from the end.
        const size_t lines = std::count(c.reply, c.reply + std::strlen(c.reply), '\n');
        EXPECT_EQ(lastLines(lines), c.reply) << c.line;
        EXPECT_EQ(console->getOutputLines()[console->getOutputLines().size() - lines - 1], std::string("# ") + c.line);
    }
    EXPECT_TRUE(exitRequested);
    EXPECT_FLOAT_EQ(fps, 30.0f);
}

TEST_F(ConsoleTest, HelpListsEveryCommandInNameOrder) {
    console->executeLine("help");
    // 16 lines: 5 commands of name, description and blank line each make 15, plus one more blank
    // line; the names are in sorted order.
    EXPECT_EQ(lastLines(16),
              "exit\nQuits application\n\n"
              "framerateLimitFPS\nFrames per second limit attribute\n\n"
              "reload\nReloads resource with given name\n\n"
              "reloadAll\nReload all resources with given type\n\n"
              "showFps\nShow frames per second\n\n\n");
}

TEST_F(ConsoleTest, TabCyclesThroughCompletions) {
    console->toggle();
    type(*console, "re");
    // "re" matches reload and reloadAll; each Tab moves to the next match, and the third press
    // yields "reload" without the trailing space.
    console->keyPress(sdlkeys::Tab, 0);
    EXPECT_EQ(console->getInputLine(), "reload ");
    console->keyPress(sdlkeys::Tab, 0);
    EXPECT_EQ(console->getInputLine(), "reloadAll ");
    console->keyPress(sdlkeys::Tab, 0);
    EXPECT_EQ(console->getInputLine(), "reload");
}

TEST_F(ConsoleTest, HistorySurvivesARestart) {
    console->toggle();
    type(*console, "showFps");
    console->keyPress(sdlkeys::Return, 0);
    type(*console, "exit");
    console->keyPress(sdlkeys::Return, 0);
    EXPECT_TRUE(exitRequested);

    // A second Console on the same directory reads the history that the first one saved.
    Console restarted(dir.path() + "/");
    addCommands(restarted);
    restarted.toggle();
    // Up replaces the unsent draft with history entries, and two Downs from the oldest entry bring
    // the draft back.
    type(restarted, "draft");
    restarted.keyPress(sdlkeys::Up, 0);
    EXPECT_EQ(restarted.getInputLine(), "exit");
    restarted.keyPress(sdlkeys::Up, 0);
    EXPECT_EQ(restarted.getInputLine(), "showFps");
    restarted.keyPress(sdlkeys::Up, 0);  // no older entry
    EXPECT_EQ(restarted.getInputLine(), "showFps");
    restarted.keyPress(sdlkeys::Down, 0);
    restarted.keyPress(sdlkeys::Down, 0);
    EXPECT_EQ(restarted.getInputLine(), "draft");
}

TEST_F(ConsoleTest, LogTextBecomesOutputLines) {
    // Text without a newline stays in the current output line until a newline completes it.
    console->write("partial ");
    console->write("line\nnext");
    EXPECT_EQ(console->getOutputLines().back(), "partial line");
    EXPECT_EQ(console->getCurrentOutputLine(), "next");
}

TEST_F(ConsoleTest, ScriptLinesReturnTheirOutputAndStayOutOfTheHistory) {
    // A script line's reply is both returned and written to the output, but nothing is added to
    // the history.
    EXPECT_EQ(console->executeScriptLine("showFps 1"), "showFps = true\n");
    EXPECT_TRUE(showFps);
    EXPECT_EQ(lastLines(2), "# showFps 1\nshowFps = true\n");
    EXPECT_EQ(console->executeScriptLine("nothing here"), "nothing here: command not found\n");
    EXPECT_EQ(console->executeScriptLine("help reload"), "Reloads resource with given name\n");
    EXPECT_EQ(console->executeScriptLine("cls"), "");
    EXPECT_TRUE(console->getHistory().empty());
    // Out of range, NaN included, leaves the value alone.
    for (const char* line : {"framerateLimitFPS nan", "framerateLimitFPS inf", "framerateLimitFPS 0"})
        EXPECT_EQ(console->executeScriptLine(line).rfind("Out of range.", 0), 0u) << line;
    EXPECT_EQ(fps, 60.0f);
}

TEST_F(ConsoleTest, TypedTextIsUtf8AndEverythingIsBounded) {
    console->toggle();
    // The second argument is a code point: é is encoded as two UTF-8 bytes and € as three, and one
    // Backspace removes all three bytes of €.
    console->keyPress(0, 0xE9);    // é
    console->keyPress(0, 0x20AC);  // €
    EXPECT_EQ(console->getInputLine(), "\xC3\xA9\xE2\x82\xAC");
    console->keyPress(sdlkeys::Backspace, 0);
    EXPECT_EQ(console->getInputLine(), "\xC3\xA9");
    console->keyPress(sdlkeys::Backspace, 0);
    for (int i = 0; i < 600; ++i) console->keyPress('x', 'x');
    EXPECT_LE(console->getInputLine().size(), Console::kMaxInputLength);
    console->keyPress(sdlkeys::Backspace, 0);

    // Output keeps the newest lines, the history the newest entries; the
    // history file is written anew past its limit and reloads whole.
    for (int i = 0; i < 1100; ++i) {
        type(*console, "showFps " + std::to_string(i % 2));
        console->keyPress(sdlkeys::Return, 0);
    }
    EXPECT_EQ(console->getOutputLines().size(), Console::kMaxOutputLines);
    EXPECT_EQ(console->getHistory().size(), Console::kMaxHistory);
    EXPECT_EQ(console->getHistory().back(), "showFps 1");
    Console restarted(dir.path() + "/");
    EXPECT_EQ(restarted.getHistory().size(), Console::kMaxHistory);
    EXPECT_EQ(restarted.getHistory().back(), "showFps 1");

    // A line too long to be typed is skipped, not the end of the history.
    {
        // Rewrites the history file directly, with a 2000-character line between two short ones.
        FILE* file = std::fopen(console->getHistoryFilePath().c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "first\n%s\nlast\n", std::string(2000, 'y').c_str());
        std::fclose(file);
    }
    Console again(dir.path() + "/");
    EXPECT_EQ(again.getHistory(), (std::vector<std::string>{"first", "last"}));
}

}  // namespace

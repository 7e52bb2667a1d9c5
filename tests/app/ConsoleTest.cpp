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
    ConsoleTest() : console(new Console(dir.path() + "/")) { addCommands(*console); }

    void addCommands(Console& c) {
        c.addCommand(ConsoleCommand::boolean("exit", "Quits application", &exitRequested, true));
        c.addCommand(ConsoleCommand::boolean("showFps", "Show frames per second", &showFps, false));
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
        for (size_t i = lines.size() >= n ? lines.size() - n : 0; i < lines.size(); ++i) text += lines[i] + "\n";
        return text;
    }
    void type(Console& c, const std::string& text) {
        for (char ch : text) c.keyPress(ch, ch);
    }

    TempDir dir;
    bool exitRequested = false;
    bool showFps = false;
    float fps = 60.0f;
    std::unique_ptr<Console> console;
};

TEST_F(ConsoleTest, VariableCommands) {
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
        const size_t lines = std::count(c.reply, c.reply + std::strlen(c.reply), '\n');
        EXPECT_EQ(lastLines(lines), c.reply) << c.line;
        EXPECT_EQ(console->getOutputLines()[console->getOutputLines().size() - lines - 1], std::string("# ") + c.line);
    }
    EXPECT_TRUE(exitRequested);
    EXPECT_FLOAT_EQ(fps, 30.0f);
}

TEST_F(ConsoleTest, HelpListsEveryCommandInNameOrder) {
    console->executeLine("help");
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

    Console restarted(dir.path() + "/");
    addCommands(restarted);
    restarted.toggle();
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
    console->write("partial ");
    console->write("line\nnext");
    EXPECT_EQ(console->getOutputLines().back(), "partial line");
    EXPECT_EQ(console->getCurrentOutputLine(), "next");
}

}  // namespace

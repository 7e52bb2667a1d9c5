// Start-up as a user meets it: the command line, the profile folder and its
// game.xml, the log.
#include "e2e/EngineRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Profile subfolder under the temporary home; -name replaces its last part, as CommandLineErrors
// shows with "My Games/X".
const std::string kProfile = "/Documents/My Games/TOLVEX Engine 4.1.2/";

// Each test gets a fresh temporary home, so every profile starts empty. The helpers find profile
// files in it and start the engine until its log reports the GPU profile.
class StartupTest : public ::testing::Test {
protected:
    // For example, "log.txt" gives <home>/Documents/My Games/<program folder>/log.txt.
    std::string profileFile(const std::string& name) const { return home.path() + kProfile + name; }
    // Runs until the log file shows the GPU profile, then stops the engine.
    EngineResult runUntilStarted(EngineRun& engine) {
        // The old log goes first so the stop condition cannot be met by text from an earlier run;
        // the return value is ignored because there may be no log yet.
        std::remove(profileFile("log.txt").c_str());
        return engine.run({"-script", "demo/main.lua"}, 20000, [&] { return logContains("GPU profile: "); });
    }
    bool logContains(const std::string& text) const {
        // The file is read afresh on each poll. A missing file reads as an empty string (the
        // leftover-file test relies on this), so this is false until the engine writes the line.
        return readTextFile(profileFile("log.txt")).find(text) != std::string::npos;
    }
    TempDir home;
};

TEST_F(StartupTest, CommandLineErrors) {
    EngineRun engine(home.path());
    // "-script" without its value prints the usage text to standard error and still exits with 0.
    EngineResult usage = engine.run({"-script"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.err.find("TOLVEX Engine 4.1.2: Usage:\n-script startup script (mandatory)\n-name application "
                             "name\n-base base file relocation path\n"),
              std::string::npos)
        << usage.err;

    // With -name X the message is prefixed with X instead of the default name, and the status is
    // 1.
    EngineResult missing = engine.run({"-name", "X", "-script"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("X: Missing mandatory command line option:\n-script startup script\n"),
              std::string::npos)
        << missing.err;
    // -name picks the profile folder, even for a start that fails later.
    struct stat st;
    // stat returns 0 only if the file exists, so game.xml was already copied into X's profile
    // before the start failed.
    EXPECT_EQ(stat((home.path() + "/Documents/My Games/X/game.xml").c_str(), &st), 0);
}

TEST_F(StartupTest, FreshProfileGetsACopyWithoutAQuestionAndLogs) {
    EngineRun engine(home.path());
    // A fresh home has no profile copy, so game.xml is copied without the replacement prompt; the
    // stderr check confirms the prompt never appeared.
    EngineResult first = runUntilStarted(engine);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("Replace profile game.xml"), std::string::npos) << first.err;
    EXPECT_EQ(readTextFile(profileFile("game.xml")), readTextFile(std::string(TOLVEX_DIST_DIR) + "/game.xml"));

    // The file starts after engine initialisation began: no build banner,
    // and it is truncated at every start.
    const std::string log = readTextFile(profileFile("log.txt"));
    EXPECT_EQ(log.find("(build from: "), std::string::npos) << log;
    EXPECT_NE(log.find("GPU profile: "), std::string::npos) << log;
    EXPECT_NE(first.out.find("(build from: "), std::string::npos);  // standard output has everything

    // engine.run is called directly, not runUntilStarted, because that helper deletes the log
    // first and would hide whether the engine truncates it.
    writeTextFile(profileFile("log.txt"), "previous run\n");
    engine.run({"-script", "demo/main.lua"}, 20000, [&] { return logContains("GPU profile: "); });
    EXPECT_EQ(readTextFile(profileFile("log.txt")).find("previous run"), std::string::npos);
}

// A settings save killed half-way leaves its temporary file; the next start
// removes those of processes that no longer run, and nothing else.
TEST_F(StartupTest, LeftoverTemporaryFilesOfKilledSavesGo) {
    EngineRun engine(home.path());
    runUntilStarted(engine);
    // The child exits at once. After waitpid reaps it, its pid belongs to no running process, not
    // even a zombie that could still count as alive.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string stale = profileFile("game.xml.tmp." + std::to_string(dead));
    const std::string staleCache = profileFile("shader_cache/abc_vs.xml.tmp." + std::to_string(dead));
    // This test process runs throughout, so a temporary file named with its pid must survive.
    const std::string live = profileFile("game.xml.tmp." + std::to_string(getpid()));
    // Contains ".tmp." but does not end in a pid, and must be kept.
    const std::string other = profileFile("notes.tmp.txt");
    for (const std::string& path : {stale, staleCache, live, other}) writeTextFile(path, "half");
    runUntilStarted(engine);
    // A removed file reads back as an empty string.
    EXPECT_EQ(readTextFile(stale), "");
    EXPECT_EQ(readTextFile(staleCache), "");
    EXPECT_EQ(readTextFile(live), "half");  // its process still runs
    EXPECT_EQ(readTextFile(other), "half");
}

TEST_F(StartupTest, NewerProgramGameXmlAsksBeforeReplacing) {
    EngineRun first(home.path());
    runUntilStarted(first);
    ASSERT_EQ(readTextFile(profileFile("game.xml")), readTextFile(std::string(TOLVEX_DIST_DIR) + "/game.xml"));

    // The profile copy is edited by the user, and is older than the program's.
    writeTextFile(profileFile("game.xml"), "<game><logging><file enable='true' filename='log.txt'/></logging></game>");
    // Access and modification times are set far in the past, so the program's game.xml counts as
    // newer.
    struct utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(utime(profileFile("game.xml").c_str(), &old), 0);

    EngineRun no(home.path());
    // The environment variable answers the replacement question so no interactive prompt blocks
    // the run.
    no.setEnv("TOLVEX_ANSWER", "no");
    EngineResult kept = runUntilStarted(no);
    EXPECT_NE(kept.err.find("Replace profile game.xml: The game.xml in the bin path is newer"), std::string::npos)
        << kept.err;
    // The user's edit is still there after answering no.
    EXPECT_NE(readTextFile(profileFile("game.xml")).find("<game><logging>"), std::string::npos);

    EngineRun yes(home.path());
    yes.setEnv("TOLVEX_ANSWER", "yes");
    EngineResult replaced = runUntilStarted(yes);
    EXPECT_NE(replaced.err.find("Replace profile game.xml"), std::string::npos);
    EXPECT_EQ(readTextFile(profileFile("game.xml")), readTextFile(std::string(TOLVEX_DIST_DIR) + "/game.xml"));
}

TEST_F(StartupTest, BrokenProfileGameXmlEndsStartUp) {
    EngineRun engine(home.path());
    runUntilStarted(engine);
    // The unclosed element makes the profile game.xml fail to parse.
    writeTextFile(profileFile("game.xml"), "<game><unclosed></game>");
    EngineResult broken = engine.run({"-script", "demo/main.lua"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("TOLVEX Engine 4.1.2: Can't load xml config file: " + home.path() + kProfile +
                              "game.xml\n"),
              std::string::npos)
        << broken.err;
}

TEST_F(StartupTest, ProfileFolderThatCannotBeMadeEndsStartUp) {
    // "Documents" is a file: no documents folder can exist.
    writeTextFile(home.path() + "/Documents", "not a folder");
    EngineRun engine(home.path());
    EngineResult result = engine.run({"-script", "demo/main.lua"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("TOLVEX Engine 4.1.2: Can't read profile"), std::string::npos) << result.err;
}

TEST_F(StartupTest, AlteredOrMissingBaseArchiveEndsStartUp) {
    // A copy of the program folder whose base archive is damaged.
    TempDir program;
    const std::string dist = TOLVEX_DIST_DIR;
    // The "/." copies the folder's contents, hidden files included, into the temporary program
    // folder.
    ASSERT_EQ(std::system(("cp -r '" + dist + "/.' '" + program.path() + "/'").c_str()), 0);
    std::string archive = readTextFile(program.file("dataS.tva"));
    ASSERT_GT(archive.size(), 100u);
    // Flips the lowest bit of the middle byte; the size check above keeps the index inside the
    // data.
    archive[archive.size() / 2] ^= 0x01;
    writeTextFile(program.file("dataS.tva"), archive);

    // The second argument points the engine at the damaged copy instead of the built program
    // folder.
    EngineRun engine(home.path(), program.path());
    EngineResult altered = engine.run({"-script", "demo/main.lua"});
    EXPECT_EQ(altered.status, 1);
    EXPECT_NE(altered.err.find("TOLVEX Engine 4.1.2: Error: Data files corrupt. Please reinstall the application.\n"),
              std::string::npos)
        << altered.err;

    // A missing archive must give the same message as a damaged one.
    std::remove(program.file("dataS.tva").c_str());
    EngineResult missing = engine.run({"-script", "demo/main.lua"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Error: Data files corrupt."), std::string::npos);
}

}  // namespace

namespace {

// Without physics.xml in the program folder the engine cannot start.
TEST_F(StartupTest, MissingPhysicsSettingsEndStartUp) {
    TempDir program;
    const std::string dist = TOLVEX_DIST_DIR;
    ASSERT_EQ(std::system(("cp -r '" + dist + "/.' '" + program.path() + "/'").c_str()), 0);
    // remove returns 0 only if the file existed, so the test stops early if the program folder had
    // no physics.xml.
    ASSERT_EQ(std::remove(program.file("physics.xml").c_str()), 0);
    EngineRun engine(home.path(), program.path());
    EngineResult result = engine.run({"-script", "demo/main.lua"});
    EXPECT_EQ(result.status, 1);
    // Both streams are searched, so the message may appear on either.
    EXPECT_NE((result.out + result.err).find("Physics config file not found: physics.xml\n"), std::string::npos)
        << result.out << result.err;
}

}  // namespace

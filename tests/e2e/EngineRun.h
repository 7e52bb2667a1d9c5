#pragma once
// Runs the real engine executable from the program folder as a user would,
// with its own HOME, and collects what it printed and its exit status.

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Each of `lines` appears in a run's output (the output is shown when not).
inline void expectLines(const std::string& out, std::initializer_list<const char*> lines) {
    for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n--- log:\n" << out;
}

struct EngineResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

class EngineRun {
public:
    explicit EngineRun(const std::string& home, const std::string& programFolder = TOLVEX_DIST_DIR)
        : m_home(home), m_programFolder(programFolder) {}

    // Sets a variable for the engine, replacing one the test inherited.
    void setEnv(const std::string& name, const std::string& value) { m_env.push_back(name + "=" + value); }
    // The folder the engine starts in (default: the test's own).
    void setWorkingDirectory(const std::string& folder) { m_workingDirectory = folder; }

    // Starts the engine with `arguments` (the program path is added). When
    // `stopWhen` is given it is polled; once it returns true (or after
    // `timeoutMs`) the engine gets SIGTERM, as from a user's Ctrl-C.
    EngineResult run(const std::vector<std::string>& arguments, int timeoutMs = 20000,
                     const std::function<bool()>& stopWhen = nullptr) {
        const std::string exe = m_programFolder + "/tolvex";
        std::vector<std::string> args{exe};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("TOLVEX_", 0) == 0) continue;
            if (isOverridden(entry)) continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + m_home);
        // setEnv may turn the headless default off.
        if (!hasEnv("TOLVEX_HEADLESS")) env.push_back("TOLVEX_HEADLESS=1");
        env.insert(env.end(), m_env.begin(), m_env.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        const std::string outPath = m_home + "/.engine-stdout", errPath = m_home + "/.engine-stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!m_workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, m_workingDirectory.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        EngineResult result;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return result;

        int waited = 0;
        bool terminated = false;
        int wstatus = 0;
        for (;;) {
            pid_t done = waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) break;
            if (!terminated && ((stopWhen && stopWhen()) || waited >= timeoutMs)) {
                kill(pid, SIGTERM);
                terminated = true;
            }
            if (terminated && waited >= timeoutMs + 10000) kill(pid, SIGKILL);
            usleep(20000);
            waited += 20;
        }
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        result.out = readTextFile(outPath);
        result.err = readTextFile(errPath);
        return result;
    }

private:
    bool hasEnv(const std::string& name) const {
        for (const std::string& entry : m_env)
            if (entry.rfind(name + "=", 0) == 0) return true;
        return false;
    }
    // A variable of the test's own environment that setEnv replaces.
    bool isOverridden(const std::string& entry) const { return hasEnv(entry.substr(0, entry.find('='))); }

    std::string m_home;
    std::string m_programFolder;
    std::vector<std::string> m_env;
    std::string m_workingDirectory;
};

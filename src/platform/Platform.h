#pragma once
// The only place the engine talks to the operating system. Declarations are
// portable; posix/ holds the implementation for Linux and other POSIX hosts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---- folders and files -------------------------------------------------

// The user's documents folder without a trailing slash, created when
// missing. Returns false when no such folder can be found or made.
bool getDocumentsFolder(std::string& folder);

// Full path of the running executable ("" when unknown).
std::string getExecutablePath();

enum class MakeDirectoryResult { Created, AlreadyExists, PathNotFound, OtherError };
MakeDirectoryResult makeDirectory(const std::string& path);

// Copies a file, overwriting the target; the copy keeps the source's
// modification time. Written through a temporary file and renamed, so a
// failed copy never leaves a truncated target.
bool copyFile(const std::string& from, const std::string& to);

// Atomically replaces `path` with `data`: written beside the target, synced,
// then renamed over it.
bool writeFileAtomically(const std::string& path, const std::string& data);

// Removes a file; false when it could not be removed.
bool removeFile(const std::string& path);

// Removes the temporary files atomic writes in `folder` left behind when
// their process was killed (named "<file>.tmp.<process id>" of a process
// that no longer runs). Returns how many were removed.
int removeLeftoverTemporaryFiles(const std::string& folder);

// 0: missing or not a regular file/directory, 1: regular file, 2: directory.
int getFileType(const std::string& path);

// Last-write time as a 64-bit file time: 100-nanosecond units since
// 1601-01-01. 0 when the path cannot be queried.
uint64_t getModificationTime(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool isDirectory;
};
// Lists a directory in host order, without "." and "..". False when the
// directory cannot be listed.
bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

// ---- clocks and threads ------------------------------------------------

uint64_t getPerformanceCounter();
uint64_t getPerformanceFrequency();
// A cheaper counter for timing short stretches on one thread (the
// processor's time-stamp counter where it runs at a constant rate, else
// the performance counter) and its ticks per second, measured once
// against the performance counter (about 5 ms, at the first call).
uint64_t getCycleCounter();
uint64_t getCycleCounterFrequency();
void sleepMilliseconds(unsigned milliseconds);
// Raises (or restores) the timer resolution the sleeps rely on.
void setHighTimerResolution(bool enable);
void bindThreadToFirstProcessor();
// Tunes the allocator for a frame loop: large blocks (the GL driver's
// buffers among them) stay in the heap instead of being mapped and
// unmapped every frame, and freed memory is not handed back at once.
void tuneAllocatorForFrames();

// Keeps every shared library loaded now in memory until the process ends,
// even when its user unloads it (the GL driver at window close), so that
// leak reports and crash traces can still name its code.
void keepLoadedLibrariesResident();

// ---- processes and the user ---------------------------------------------

// Starts `arguments[0]` with the given arguments as a new, detached process.
bool startProcess(const std::vector<std::string>& arguments);

// True when the user's language is German (LC_ALL, LC_MESSAGES, LANG).
bool userLanguageIsGerman();

// Reads an environment variable; "" when unset.
std::string getEnvironment(const char* name);

// The process's working folder with a trailing "/"; "" when unknown.
std::string getCurrentDirectory();

// Calls `handler` once when the process is asked to stop (Ctrl-C, SIGTERM).
// The handler runs in signal context: it may only set a flag.
void setInterruptHandler(void (*handler)());

// ---- dialogs -----------------------------------------------------------

// True in runs without anyone watching (TOLVEX_HEADLESS=1): no boxes, and
// start-up errors end the run.
bool isHeadless();

// Modal error box. The caption and text always go to standard error too;
// with TOLVEX_HEADLESS=1 no box is shown.
void showErrorBox(const std::string& caption, const std::string& text);

// Yes/No question; true for Yes. Headless runs answer from TOLVEX_ANSWER
// ("yes" or "no", default "no").
bool askYesNo(const std::string& caption, const std::string& text);

// Shows the mouse cursor before a box appears over a game window.
void showCursor();

}  // namespace platform

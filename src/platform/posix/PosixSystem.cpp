// POSIX implementation of clocks, threads, processes and the user's locale.
#include "platform/Platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

uint64_t getPerformanceCounter() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t getPerformanceFrequency() { return 1000000000ULL; }

uint64_t getCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return getPerformanceCounter();
#endif
}

uint64_t getCycleCounterFrequency() {
#if defined(__x86_64__) || defined(__i386__)
    static const uint64_t frequency = [] {
        const uint64_t startTime = getPerformanceCounter(), startCycles = __rdtsc();
        uint64_t time = startTime;
        while (time - startTime < 5000000ULL) time = getPerformanceCounter();
        const uint64_t cycles = __rdtsc() - startCycles;
        return time > startTime ? cycles * 1000000000ULL / (time - startTime) : 1000000000ULL;
    }();
    return frequency;
#else
    return getPerformanceFrequency();
#endif
}

void sleepMilliseconds(unsigned milliseconds) {
    struct timespec request{static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

void setHighTimerResolution(bool) {
    // Linux sleeps are already accurate to well under a millisecond.
}

void bindThreadToFirstProcessor() {
    // Deliberately nothing on Linux. The binding exists so that the
    // high-resolution counter reads one processor's clock; the monotonic
    // clock needs no such help. And here a thread's processor mask is
    // inherited by every thread it creates afterwards: the GL driver's
    // rasteriser threads, the sound library's mixer and the engine's own
    // workers would all share that one processor.
}

void tuneAllocatorForFrames() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void keepLoadedLibrariesResident() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

bool startProcess(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The new process must not inherit our affinity to one processor.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    pid_t pid = 0;
    int result = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

bool userLanguageIsGerman() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::strncmp(value, "de", 2) == 0;
    }
    return false;
}

std::string getEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string getCurrentDirectory() {
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return "";
    std::string folder = buffer.data();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

namespace {
void (*g_interruptHandler)() = nullptr;
extern "C" void onInterrupt(int) {
    if (g_interruptHandler) g_interruptHandler();
}
}  // namespace

void setInterruptHandler(void (*handler)()) {
    g_interruptHandler = handler;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler ? onInterrupt : SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform

// POSIX implementation of the file and folder functions.
#include "platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ULL;

// HOME wins over the password database; with neither, the empty result makes getDocumentsFolder
// fail.
std::string homeFolder() {
    std::string home = getEnvironment("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
    return "";
}

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs; "" when not set there.
std::string xdgDocumentsFolder(const std::string& home) {
    // An unset XDG_CONFIG_HOME falls back to home's .config; a missing file yields no lines and so
    // the empty result.
    std::string configHome = getEnvironment("XDG_CONFIG_HOME");
    if (configHome.empty()) configHome = home + "/.config";
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        size_t start = line.find_first_not_of(" \t");
        // Leading blanks are skipped, and the first line with the key decides.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "$HOME/Docs" with home "/home/u" becomes "/home/u/Docs"; anything not absolute after
        // that is refused.
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (value.empty() || value[0] != '/') return "";
        // "$HOME/" alone means the user disabled the folder.
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        if (value == home) return "";
        return value;
    }
    return "";
}

// Makes each prefix ending before a slash, then the whole path: "/a/b" gives "/a", then "/a/b".
// EEXIST is passed over, so the final check catches a plain file in the way.
bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return getFileType(path) == 2;
}

// Seconds shifted to the 1601 epoch become 100-nanosecond units: 1970 plus half a second gives
// 116444736000000000 + 5000000. Times before 1970 give 0, as a failed query does.
uint64_t toFileTime(const struct timespec& t) {
    if (t.tv_sec < 0) return 0;
    return (static_cast<uint64_t>(t.tv_sec) + kFileTimeEpochOffset) * 10000000ULL +
           static_cast<uint64_t>(t.tv_nsec) / 100;
}

// Write may take only part of the buffer, so it loops; signal interruptions retry, other errors
// fail.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The process id keeps processes off each other's temporaries; removeLeftoverTemporaryFiles parses
// this form back.
std::string temporaryPathFor(const std::string& path) {
    return path + ".tmp." + std::to_string(getpid());
}

}  // namespace

// The XDG setting beats home's Documents; a missing folder is made with its parents, and the
// output is set only on success.
bool getDocumentsFolder(std::string& folder) {
    std::string home = homeFolder();
    if (home.empty()) return false;
    std::string documents = xdgDocumentsFolder(home);
    if (documents.empty()) documents = home + "/Documents";
    if (getFileType(documents) != 2 && !makeDirectories(documents)) return false;
    folder = documents;
    return true;
}

std::string getExecutablePath() {
    char buffer[4096];
    // One byte is kept because readlink writes no terminator.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return "";
    buffer[n] = '\0';
    return buffer;
}

MakeDirectoryResult makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0) return MakeDirectoryResult::Created;
    // ENOENT or ENOTDIR mean a parent is missing or not a folder; EEXIST comes even when the
    // existing entry is a file.
    switch (errno) {
        case EEXIST: return MakeDirectoryResult::AlreadyExists;
        case ENOENT:
        case ENOTDIR: return MakeDirectoryResult::PathNotFound;
        default: return MakeDirectoryResult::OtherError;
    }
}

bool writeFileAtomically(const std::string& path, const std::string& data) {
    const std::string temp = temporaryPathFor(path);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Syncing before the rename means the name only moves to data on disk; a failed close counts
    // as failure too.
    bool ok = writeAll(fd, data.data(), data.size()) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    // On failure the temporary goes and the target keeps its old contents.
    unlink(temp.c_str());
    return false;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int removeLeftoverTemporaryFiles(const std::string& folder) {
    std::vector<DirectoryEntry> entries;
    if (!listDirectory(folder, entries)) return 0;
    int removed = 0;
    for (const DirectoryEntry& entry : entries) {
        if (entry.isDirectory) continue;
        const size_t marker = entry.name.rfind(".tmp.");
        // Names need text before ".tmp." and one to nine digits after, like "save.dat.tmp.4242";
        // nine digits keep stol in range.
        if (marker == std::string::npos || marker == 0) continue;
        const std::string digits = entry.name.substr(marker + 5);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // A process that still runs may be writing it.
        if (pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH)) continue;
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        if (removeFile(path + entry.name)) ++removed;
    }
    return removed;
}

bool copyFile(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    const std::string temp = temporaryPathFor(to);
    int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof(buffer));
        // Zero ends the copy at end of file; a negative count other than a signal interruption
        // ends it as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!writeAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    // The copy keeps the source's times, so a fresh profile copy never
    // looks older than the file it came from.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && futimens(out, times) == 0 && fsync(out) == 0;
    ok = (close(out) == 0) && ok;
    if (ok && rename(temp.c_str(), to.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

// stat follows links, so a link to a folder reports 2; FIFOs, sockets and devices report 0 like a
// missing path.
int getFileType(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 2;
    if (S_ISREG(st.st_mode)) return 1;
    return 0;
}

uint64_t getModificationTime(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    return toFileTime(st.st_mtim);
}

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    std::string prefix = path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // Untyped entries and symbolic links are resolved with stat, so a link to a folder lists
        // as one; entries are appended to the vector's contents.
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            isDirectory = getFileType(prefix + entry->d_name) == 2;
        entries.push_back({entry->d_name, isDirectory});
    }
    closedir(dir);
    return true;
}

}  // namespace platform

/*
 * Scans the all-digit entries of a proc-style directory. It matches processes either by name
 * (executable link, first argument or command name) or by the exact file they run. Every lookup
 * walks the sorted pid list from ProcessIds, so the first match is the one with the lowest id, and
 * KillProcessByName ends only that one.
 */
#include "platform/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <vector>

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits on both separators, so a Wine path such as "C:\\x\\tool.exe" yields "tool.exe".
std::string_view FileNamePart(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Makes a single read of at most max bytes. An unreadable file or a failed read yields an empty
// string, which the callers treat as no match.
std::string ReadSmallFile(const std::string& path, size_t max) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(max, '\0');
    ssize_t n = ::read(fd, bytes.data(), max);
    ::close(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

bool Matches(const std::string& procDir, const std::string& exeName) {
    char target[PATH_MAX];
    ssize_t n = ::readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string_view exe(target, static_cast<size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        // The kernel appends " (deleted)" to the exe link of a program whose file was removed or
        // replaced, so the suffix is stripped and the name still matches.
        if (exe.size() > deleted.size() && exe.substr(exe.size() - deleted.size()) == deleted)
            exe.remove_suffix(deleted.size());
        if (SameName(FileNamePart(exe), exeName)) return true;
    }
    std::string cmdline = ReadSmallFile(procDir + "/cmdline", 4096);
    // cmdline separates arguments with NUL bytes, so a view through c_str stops at the end of the
    // first one.
    std::string_view first(cmdline.c_str());
    if (!first.empty() && SameName(FileNamePart(first), exeName)) return true;
    std::string comm = ReadSmallFile(procDir + "/comm", 64);
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
    return !comm.empty() && SameName(comm, exeName);
}

// The ids of the processes in a scan of procRoot, in ascending order.
std::vector<int> ProcessIds(const std::string& procRoot) {
    std::vector<int> pids;
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr) return pids;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Only all-digit names are processes, so entries such as "self" are skipped.
        if (*name == '\0' || !std::all_of(name, name + std::char_traits<char>::length(name),
                                          [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        long pid = std::strtol(name, nullptr, 10);
        if (pid > 0 && pid <= INT_MAX) pids.push_back(static_cast<int>(pid));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

bool IsProgramFileRunning(const std::string& path, const std::string& procRoot) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
    for (int pid : ProcessIds(procRoot)) {
        // The exe entry leads to the very file the process runs, even under another name.
        struct stat running {};
        if (::stat((procRoot + "/" + std::to_string(pid) + "/exe").c_str(), &running) == 0 &&
            running.st_dev == file.st_dev && running.st_ino == file.st_ino)
            return true;
    }
    return false;
}

int FindProcessId(const std::string& exeName, const std::string& procRoot) {
    if (exeName.empty()) return -1;
    for (int pid : ProcessIds(procRoot)) {
        if (Matches(procRoot + "/" + std::to_string(pid), exeName)) return pid;
    }
    return -1;
}

int KillProcessByName(const std::string& exeName, const std::string& procRoot) {
    int pid = FindProcessId(exeName, procRoot);
    // Guards the -1 "not found" result, so kill never gets a zero or negative pid, which would
    // signal a process group.
    if (pid <= 0) return 0;
    return ::kill(pid, SIGKILL) == 0 ? 1 : 0;
}

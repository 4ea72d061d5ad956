/*
 * Resolves the station's four directories, each from a command-line override, else an environment
 * variable, else a default worked out from the executable's location, the user's XDG directories
 * and whether the process runs as root. The program and system directories are created when
 * missing, and a program directory outside the executable's own receives the files shipped under
 * <prefix>/share on first use. Every path comes back with its trailing slashes removed.
 */
#include "app/AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/DeviceNamespace.h"

namespace {

constexpr const char kStationDirName[] = "MultiCDMADownLoad";

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A non-empty option wins over the environment, and an environment variable set to the empty
// string counts as unset.
std::string Pick(const std::string& option, const char* variable) {
    return option.empty() ? FromEnvironment(variable) : option;
}

// Keeps a lone "/" so the root stays a path: "/data//" becomes "/data", and "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Home() {
    std::string home = FromEnvironment("HOME");
    // An unset or empty HOME falls back to /tmp, so the XDG defaults never start with "/" followed
    // by nothing.
    return home.empty() ? std::string("/tmp") : home;
}

// $XDG_<kind>_HOME (only an absolute path counts), else ~/<fallback>.
std::string XdgDir(const char* variable, const char* fallback) {
    std::string dir = FromEnvironment(variable);
    // A relative value such as "state" is ignored like an unset one and gives Home() + "/" +
    // fallback.
    if (dir.empty() || dir.front() != '/') dir = Home() + "/" + fallback;
    return dir;
}

// access() checks against the real user and group IDs; an empty path is never writable.
bool Writable(const std::string& dir) { return !dir.empty() && ::access(dir.c_str(), W_OK) == 0; }

// An executable in <prefix>/bin beside <prefix>/share/MultiCDMADownLoad is an installed
// station: its directory is shared by every program of the system, so the station keeps
// its files elsewhere even where it may write there (root and /usr/bin).
bool InstalledLayout(const std::filesystem::path& exeDir) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable share directory count as "not
    // installed" instead of throwing.
    return exeDir.filename() == "bin" &&
           std::filesystem::is_directory(exeDir.parent_path() / "share" / kStationDirName, error);
}

// Copies the files an install ships into a fresh program directory, leaving every file
// that is already there alone.
void CopyShippedFiles(const std::string& shareDir, const std::string& programDir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shareDir, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string target = programDir + "/" + entry.path().filename().string();
        // The existence check keeps any copy the operator has already changed; only missing files
        // are copied.
        if (!FileExists(target)) CopyFileAtomically(entry.path().string(), target);
    }
}

}  // namespace

std::string ExecutableDirectory() {
    std::error_code error;
    // Where /proc/self/exe cannot be read, the current directory stands in for the executable's
    // directory.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return self.parent_path().string();
}

bool MakeDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

AppPaths AppPaths::Resolve(const AppPathOverrides& overrides, const std::string& executablePath) {
    AppPaths paths;
    const std::string exeDir =
        executablePath.empty() ? ExecutableDirectory() : std::filesystem::path(executablePath).parent_path().string();

    paths.programDir = Pick(overrides.programDir, "MCDL_PROGRAM_DIR");
    if (paths.programDir.empty()) {
        // Example: exeDir "/usr/bin" with "/usr/share/MultiCDMADownLoad" present is installed, so
        // the XDG data directory is used even for root; a writable build tree is used as it
        // stands.
        if (!InstalledLayout(exeDir) && Writable(exeDir)) {
            paths.programDir = exeDir;
        } else {
            paths.programDir = XdgDir("XDG_DATA_HOME", ".local/share") + "/" + kStationDirName;
            MakeDirectories(paths.programDir);
            // The prefix is the parent of exeDir, e.g. "/opt/mcdl/bin" gives "/opt/mcdl"; when
            // exeDir is merely unwritable and has no share directory beside it, the copy finds
            // nothing.
            const std::string prefix = std::filesystem::path(exeDir).parent_path().string();
            CopyShippedFiles(prefix + "/share/" + kStationDirName, paths.programDir);
        }
    }
    paths.programDir = WithoutTrailingSlash(paths.programDir);
    // Also covers a directory given by option or environment; the result is not checked, so a path
    // that cannot be made is still returned.
    MakeDirectories(paths.programDir);

    paths.systemDir = Pick(overrides.systemDir, "MCDL_SYSTEM_DIR");
    if (paths.systemDir.empty()) {
        // Root always uses /var/lib, whatever XDG_STATE_HOME says.
        paths.systemDir = ::getuid() == 0 ? std::string("/var/lib/") + kStationDirName
                                          : XdgDir("XDG_STATE_HOME", ".local/state") + "/" + kStationDirName;
    }
    paths.systemDir = WithoutTrailingSlash(paths.systemDir);
    MakeDirectories(paths.systemDir);

    paths.portDir = Pick(overrides.portDir, "MCDL_PORT_DIR");
    // The port directory is never created here; it only names where the COM<N> entries are looked
    // for.
    if (paths.portDir.empty()) paths.portDir = DeviceNamespace::DefaultPortDir();
    paths.portDir = WithoutTrailingSlash(paths.portDir);

    // No default: an empty value stays empty.
    paths.registryRoot = WithoutTrailingSlash(Pick(overrides.registryRoot, "MCDL_REGISTRY"));
    return paths;
}

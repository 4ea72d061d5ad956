#pragma once
#include <string>

// Overrides given on the command line; each empty field falls back to its environment
// variable and then to the default.
struct AppPathOverrides {
    std::string programDir;    // MCDL_PROGRAM_DIR
    std::string systemDir;     // MCDL_SYSTEM_DIR
    std::string portDir;       // MCDL_PORT_DIR
    std::string registryRoot;  // MCDL_REGISTRY
};

// The station's directories (all without a trailing "/"):
// - programDir: settings file, seed record file, default armprg.bin, help documents,
//   start-up NV directory, station config. Default: the executable's directory when
//   it is writable (a build tree or an unpacked copy) and not an installed <prefix>/bin
//   (one with <prefix>/share/MultiCDMADownLoad beside it); otherwise
//   $XDG_DATA_HOME/MultiCDMADownLoad, which receives the files the install ships
//   (seed record file, help documents) from <prefix>/share/MultiCDMADownLoad on first use.
// - systemDir: the station's state: counters INI, record store and its working copy,
//   the action logs in Logs/. Default: $XDG_STATE_HOME/MultiCDMADownLoad,
//   /var/lib/MultiCDMADownLoad for root.
// - portDir: where port N is <portDir>/COM<N>.
// - registryRoot: root of a registry tree; empty means the sysfs backend.
struct AppPaths {
    std::string programDir;
    std::string systemDir;
    std::string portDir;
    std::string registryRoot;

    // Resolves every directory and creates the program and system directories when
    // they are missing. executablePath: empty means this process's executable.
    static AppPaths Resolve(const AppPathOverrides& overrides = {}, const std::string& executablePath = {});

    // Directory + "/" + name.
    std::string InProgramDir(const std::string& name) const { return programDir + "/" + name; }
    std::string InSystemDir(const std::string& name) const { return systemDir + "/" + name; }

    // Where the action logs go, whatever directory the station was started in (the
    // desktop and `mcdl` write to the same one). Made at start-up when logging is on.
    std::string LogsDir() const { return InSystemDir("Logs"); }
    // Every line's NV backup directory when the station starts (before --nv-dir or the
    // operator's choice).
    const std::string& StartUpNvDir() const { return programDir; }
};

// The directory of this process's executable (from /proc/self/exe).
std::string ExecutableDirectory();
// mkdir -p; true when the directory exists afterwards.
bool MakeDirectories(const std::string& path);

// `mcdl paths`: where this station keeps its files, as the station commands and the
// desktop would find them with the same options and environment.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/AppPaths.h"
#include "app/JsonWriter.h"
#include "app/SettingsFile.h"
#include "app/SingleInstance.h"
#include "app/ViewCommandTexts.h"
#include "cli/CliCommon.h"
#include "nv/NvPaths.h"

namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int RunPaths(const CliArgs& args) {
    if (!args.positional.empty()) return UsageError("paths takes no arguments");
    const AppPaths paths = PathsFromOptions(args);
    const std::string lockFile = SingleInstance::LockPath(kSingleInstanceName);
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"program", paths.programDir},
        {"system", paths.systemDir},
        {"nv", paths.StartUpNvDir()},
        {"logs", paths.LogsDir()},
        {"archive", WithoutTrailingSlash(nv_paths::NvArchiveRoot(NvBackupPathFor(paths.StartUpNvDir(), 1)))},
        {"lock", lockFile.empty() ? std::string("(none: no private runtime directory)") : lockFile},
        {"ports", paths.portDir},
        {"registry", paths.registryRoot.empty() ? std::string("(sysfs)") : paths.registryRoot},
    };
    if (args.Has("json")) {
        JsonObject object;
        for (const auto& [name, path] : rows) {
            const bool placeholder = (name == std::string("lock") && lockFile.empty()) ||
                                     (name == std::string("registry") && paths.registryRoot.empty());
            object.String(name, placeholder ? std::string() : path);
        }
        std::cout << object.Text() << "\n";
        return cli_exit::kOk;
    }
    for (const auto& [name, path] : rows)
        std::cout << name << std::string(9 - std::string(name).size(), ' ') << path << "\n";
    return cli_exit::kOk;
}

CliRegistration pathsRegistration{
    CliCommand{"paths",
               "",
               "print the program, system, NV, logs and NV archive directories, the single-instance lock file, the "
               "port dir and the registry tree",
               {kProgramDirOption, kSystemDirOption, kPortDirOption, kRegistryOption, kJsonOption},
               &RunPaths}};

}  // namespace

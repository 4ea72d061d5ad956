#pragma once
#include <map>
#include <string>
#include <vector>

// The command-line front: `mcdl <command> [options] [arguments]`. Options may stand
// anywhere after the command word; each command registers itself with its options.
struct CliOption {
    std::string name;       // without the leading "--"
    std::string valueName;  // empty for a flag
    std::string help;
};

struct CliArgs {
    std::map<std::string, std::string> options;  // flags map to "1"
    std::vector<std::string> positional;
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = "") const {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
    // Integer option in [min, max]; false with a message on stderr when malformed.
    bool GetInt(const std::string& name, long min, long max, long& value) const;
};

struct CliCommand {
    std::string name;   // may hold a sub-command: "card info"
    std::string usage;  // arguments after the options, e.g. "ITEM HEX"
    std::string summary;
    std::vector<CliOption> options;
    int (*run)(const CliArgs& args) = nullptr;
};

// Exit codes shared by the commands.
namespace cli_exit {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNoCard = 3;
inline constexpr int kNotRecorded = 4;  // every line passed, a record could not be written
}  // namespace cli_exit

class CliRegistry {
public:
    static std::vector<CliCommand>& Commands();
    // How messages name the command that runs: "mcdl card info" ("mcdl" until main has
    // chosen one), so an error always says which command it comes from.
    static const std::string& RunningName();
    static void SetRunning(const CliCommand& command);
};

// Registers a command at start-up; use one per command file:
//   static CliRegistration reg{CliCommand{...}};
struct CliRegistration {
    explicit CliRegistration(CliCommand command) { CliRegistry::Commands().push_back(std::move(command)); }
};

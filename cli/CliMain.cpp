#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "cli/CliCommand.h"

std::vector<CliCommand>& CliRegistry::Commands() {
    static std::vector<CliCommand> commands;
    return commands;
}

bool CliArgs::GetInt(const std::string& name, long min, long max, long& value) const {
    auto it = options.find(name);
    if (it == options.end()) return true;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 0);
    if (it->second.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
        std::cerr << "mcdl: --" << name << " needs a number from " << min << " to " << max << ", not \"" << it->second
                  << "\"\n";
        return false;
    }
    value = v;
    return true;
}

namespace {

void PrintCommandHelp(const CliCommand& c) {
    std::cout << "usage: mcdl " << c.name << " [options]" << (c.usage.empty() ? "" : " " + c.usage) << "\n"
              << "  " << c.summary << "\n";
    if (!c.options.empty()) std::cout << "options:\n";
    for (const auto& o : c.options) {
        std::string left = "--" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        std::cout << "  " << left << std::string(left.size() < 24 ? 24 - left.size() : 1, ' ') << o.help << "\n";
    }
    std::cout << "  --help                  show this text\n";
}

void PrintOverview() {
    std::cout << "usage: mcdl <command> [options] [arguments]\ncommands:\n";
    auto commands = CliRegistry::Commands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (const auto& c : commands) {
        std::cout << "  " << c.name << std::string(c.name.size() < 18 ? 18 - c.name.size() : 1, ' ') << c.summary
                  << "\n";
    }
    std::cout << "`mcdl <command> --help` describes a command's options.\n";
}

// Longest registered command name made of the leading words of argv.
const CliCommand* FindCommand(int argc, char** argv, int& used) {
    const CliCommand* best = nullptr;
    for (const auto& c : CliRegistry::Commands()) {
        std::istringstream words(c.name);
        std::string word;
        int i = 1;
        bool match = true;
        while (words >> word) {
            if (i >= argc || word != argv[i]) {
                match = false;
                break;
            }
            ++i;
        }
        if (match && (!best || i - 1 > used)) {
            best = &c;
            used = i - 1;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        PrintOverview();
        return argc < 2 ? cli_exit::kUsage : cli_exit::kOk;
    }
    int used = 0;
    const CliCommand* command = FindCommand(argc, argv, used);
    if (!command) {
        std::cerr << "mcdl: unknown command \"" << argv[1] << "\"; `mcdl --help` lists the commands\n";
        return cli_exit::kUsage;
    }
    CliArgs args;
    for (int i = 1 + used; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            PrintCommandHelp(*command);
            return cli_exit::kOk;
        }
        if (a.rfind("--", 0) != 0 || a == "--") {
            args.positional.push_back(a);
            continue;
        }
        std::string name = a.substr(2), value;
        size_t eq = name.find('=');
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        auto opt = std::find_if(command->options.begin(), command->options.end(),
                                [&](const CliOption& o) { return o.name == name; });
        if (opt == command->options.end()) {
            std::cerr << "mcdl " << command->name << ": unknown option --" << name << "\n";
            return cli_exit::kUsage;
        }
        if (opt->valueName.empty()) {
            args.options[name] = "1";
        } else if (inlineValue) {
            args.options[name] = value;
        } else if (i + 1 < argc) {
            args.options[name] = argv[++i];
        } else {
            std::cerr << "mcdl " << command->name << ": --" << name << " needs " << opt->valueName << "\n";
            return cli_exit::kUsage;
        }
    }
    return command->run(args);
}

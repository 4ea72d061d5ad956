/*
 * The program's entry point. main matches the leading words of argv against the commands that
 * CliRegistration objects added at start-up, and the longest registered name wins. It then parses
 * the remaining words into a CliArgs against that command's option list and calls its run
 * function. Help, --version and group listings are answered before any command is chosen. The
 * running name lives in a function-local static, so every error printed here and in the commands
 * names its command once SetRunning has been called.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "cli/CliCommand.h"

#ifndef MCDL_VERSION
#error "MCDL_VERSION (the project's version) comes from the build"
#endif

namespace {

std::string& RunningNameText() {
    static std::string name = "mcdl";
    return name;
}

}  // namespace

// A function-local static is built on first use, so CliRegistration objects in other files,
// constructed during static initialisation in unspecified order, always push into a constructed
// vector.
std::vector<CliCommand>& CliRegistry::Commands() {
    static std::vector<CliCommand> commands;
    return commands;
}

const std::string& CliRegistry::RunningName() { return RunningNameText(); }

void CliRegistry::SetRunning(const CliCommand& command) { RunningNameText() = "mcdl " + command.name; }

bool CliArgs::GetInt(const std::string& name, long min, long max, long& value) const {
    auto it = options.find(name);
    if (it == options.end()) return true;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 0);
    if (it->second.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
        std::cerr << CliRegistry::RunningName() << ": --" << name << " needs a number from " << min << " to " << max
                  << ", not \"" << it->second << "\"\n";
        return false;
    }
    value = v;
    return true;
}

namespace {

// Splits on whitespace: "card info" gives {"card", "info"}.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<CliCommand> SortedCommands() {
    // Sorts a copy, so the registry's order, which FindCommand relies on for ties, stays as
    // registered.
    auto commands = CliRegistry::Commands();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return commands;
}

// A group is the first word of the commands that have sub-commands ("card").
bool IsGroup(const std::string& word) {
    // Only a name of two or more words makes its first word a group; a one-word command does not.
    return std::any_of(CliRegistry::Commands().begin(), CliRegistry::Commands().end(), [&](const CliCommand& c) {
        const std::vector<std::string> words = Words(c.name);
        return words.size() > 1 && words[0] == word;
    });
}

void PrintRow(const std::string& left, const std::string& text) {
    // Pads the name to column 18; a name of 18 characters or more gets a single space.
    std::cout << "  " << left << std::string(left.size() < 18 ? 18 - left.size() : 1, ' ') << text << "\n";
}

void PrintCommandHelp(const CliCommand& c) {
    std::cout << "usage: mcdl " << c.name << " [options]" << (c.usage.empty() ? "" : " " + c.usage) << "\n"
              << "  " << c.summary << "\n";
    if (!c.options.empty()) std::cout << "options:\n";
    for (const auto& o : c.options) {
        std::string left = "--" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        // The same padding as PrintRow, to column 24, with the value name after the option.
        std::cout << "  " << left << std::string(left.size() < 24 ? 24 - left.size() : 1, ' ') << o.help << "\n";
    }
    std::cout << "  --help                  show this text\n";
}

void PrintOverview() {
    std::cout << "usage: mcdl <command> [options] [arguments]\ncommands:\n";
    for (const auto& c : SortedCommands()) PrintRow(c.name, c.summary);
    std::cout << "`mcdl help <command>` or `mcdl <command> --help` describes a command's options;\n"
                 "`mcdl --version` prints the version.\n";
}

void PrintGroup(const std::string& group) {
    std::cout << "usage: mcdl " << group << " <command> [options] [arguments]\ncommands:\n";
    for (const auto& c : SortedCommands()) {
        const std::vector<std::string> words = Words(c.name);
        if (words.size() > 1 && words[0] == group) PrintRow(c.name.substr(group.size() + 1), c.summary);
    }
    std::cout << "`mcdl " << group << " <command> --help` describes a command's options.\n";
}

void PrintVersion() { std::cout << "mcdl (" << MCDL_PROJECT << ") " << MCDL_VERSION << "\n"; }

int UsageErrorOf(const std::string& name, const std::string& text) {
    std::cerr << name << ": " << text << "\n";
    return cli_exit::kUsage;
}

// Longest registered command name made of the leading words of argv.
const CliCommand* FindCommand(int argc, char** argv, int& used) {
    // Example: "mcdl card info --json" has argc 4. "card info" has 2 words, 2 < 4, and both match
    // argv[1] and argv[2], so used becomes 2. The size check keeps argv[k + 1] in range. Equal
    // lengths keep the first registered command, because the comparison is strict.
    const CliCommand* best = nullptr;
    for (const auto& c : CliRegistry::Commands()) {
        const std::vector<std::string> words = Words(c.name);
        bool match = static_cast<int>(words.size()) < argc;
        for (size_t k = 0; match && k < words.size(); ++k) match = words[k] == argv[k + 1];
        if (match && (!best || static_cast<int>(words.size()) > used)) {
            best = &c;
            used = static_cast<int>(words.size());
        }
    }
    return best;
}

// `mcdl help [COMMAND...]`: the overview, a group's commands or one command's options.
int RunHelp(int argc, char** argv) {
    // "mcdl help" alone prints the overview with exit code 0.
    if (argc < 3) {
        PrintOverview();
        return cli_exit::kOk;
    }
    std::string asked;
    // Joins the words with single spaces, so "mcdl help card info" matches the name "card info".
    for (int i = 2; i < argc; ++i) asked += (asked.empty() ? "" : " ") + std::string(argv[i]);
    for (const auto& c : CliRegistry::Commands()) {
        if (c.name == asked) {
            PrintCommandHelp(c);
            return cli_exit::kOk;
        }
    }
    // The group listing applies only to one word; "mcdl help card xyz" is an error.
    if (argc == 3 && IsGroup(argv[2])) {
        PrintGroup(argv[2]);
        return cli_exit::kOk;
    }
    return UsageErrorOf("mcdl help", "unknown command \"" + asked + "\"; `mcdl --help` lists the commands");
}

// A group word without a known sub-command: its list on --help, else a usage error.
int RunGroup(int argc, char** argv) {
    // Reached only when no command matched and argv[1] is a group word.
    const std::string group = argv[1];
    if (argc > 2 && (std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h")) {
        PrintGroup(group);
        return cli_exit::kOk;
    }
    // A bare group word lists its commands but exits 2, since no command was chosen.
    if (argc < 3) {
        PrintGroup(group);
        return cli_exit::kUsage;
    }
    return UsageErrorOf("mcdl " + group, "unknown command \"" + std::string(argv[2]) + "\"; `mcdl " + group +
                                             " --help` lists its commands");
}

bool IsHelpWord(const std::string& a) { return a == "--help" || a == "-h"; }

}  // namespace

int main(int argc, char** argv) {
    // No arguments prints the overview and exits 2, whereas --help exits 0.
    if (argc < 2) {
        PrintOverview();
        return cli_exit::kUsage;
    }
    const std::string first = argv[1];
    if (IsHelpWord(first)) {
        PrintOverview();
        return cli_exit::kOk;
    }
    if (first == "help") return RunHelp(argc, argv);
    if (first == "--version") {
        PrintVersion();
        return cli_exit::kOk;
    }
    int used = 0;
    const CliCommand* command = FindCommand(argc, argv, used);
    if (!command && IsGroup(first)) return RunGroup(argc, argv);
    if (!command) {
        // A first word starting with '-' is reported as an unknown option rather than a command.
        const std::string what =
            first.rfind('-', 0) == 0 ? "unknown option " + first : "unknown command \"" + first + "\"";
        return UsageErrorOf("mcdl", what + "; `mcdl --help` lists the commands");
    }
    // Set before parsing, so every parse error below already names "mcdl <command>".
    CliRegistry::SetRunning(*command);
    const std::string& name = CliRegistry::RunningName();
    CliArgs args;
    bool optionsEnded = false;
    // Parsing starts after the command words that FindCommand consumed.
    for (int i = 1 + used; i < argc; ++i) {
        std::string a = argv[i];
        // A help word prints the command's help even if later words are malformed, but an error
        // found on an earlier word has already returned.
        if (!optionsEnded && IsHelpWord(a)) {
            PrintCommandHelp(*command);
            return cli_exit::kOk;
        }
        // "--" ends the options: what follows is arguments, even when it starts with '-'.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" and any word without a leading '-' are positional; a command whose usage is
        // empty accepts none.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            if (command->usage.empty())
                return UsageErrorOf(name,
                                    "unexpected argument \"" + a + "\" (`" + name + " --help` lists the options)");
            args.positional.push_back(a);
            continue;
        }
        // Single-dash options other than -h are rejected.
        if (a[1] != '-') return UsageErrorOf(name, "unknown option " + a);
        std::string optionName = a.substr(2), value;
        // Splits at the first '=': "--name=a=b" gives the value "a=b".
        size_t eq = optionName.find('=');
        bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = optionName.substr(eq + 1);
            optionName = optionName.substr(0, eq);
        }
        auto opt = std::find_if(command->options.begin(), command->options.end(),
                                [&](const CliOption& o) { return o.name == optionName; });
        if (opt == command->options.end()) return UsageErrorOf(name, "unknown option --" + optionName);
        // Flags are stored as "1". A repeated option overwrites its earlier value, so the last one
        // wins.
        if (opt->valueName.empty()) {
            if (inlineValue) return UsageErrorOf(name, "--" + optionName + " takes no value");
            args.options[optionName] = "1";
        } else if (inlineValue) {
            args.options[optionName] = value;
        } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
            args.options[optionName] = argv[++i];
        } else {
            return UsageErrorOf(name, "--" + optionName + " needs " + opt->valueName);
        }
    }
    return command->run(args);
}

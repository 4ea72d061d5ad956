/*
 * CardSession holds one card command's state. This is the --json flag, the DIAG and DATA port
 * numbers, the DIAG link, the AT channel and the command name used in messages. Open must run
 * first: it reads the options and sets the JSON flag that Fail and Progress follow. It then opens
 * the DIAG port. OpenData optionally opens the DATA port and sets up its AT timing. The free
 * helpers turn bytes into printable or hex text, parse NV item numbers and hex data, and read the
 * SPC from the station config.
 */
#include "cli/CardSession.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/JsonWriter.h"
#include "app/StationConfig.h"
#include "cli/PortsConfig.h"

bool CardSession::Open(const CliArgs& args, int& exitCode) {
    json_ = args.Has("json");
    // Both port numbers accept 1 to 255; 0 below stands for a port that was not given.
    if (!ApplyCommonOptions(args) || !args.GetInt("diag-port", 1, 255, diagPort_) ||
        !args.GetInt("data-port", 1, 255, dataPort_)) {
        exitCode = cli_exit::kUsage;
        return false;
    }
    if (diagPort_ == 0) {
        exitCode = UsageError("--diag-port is required");
        return false;
    }
    if (!link_.Port().Open(static_cast<int>(diagPort_), 115200, 8, 1)) {
        exitCode = Fail("cannot open the DIAG port COM" + std::to_string(diagPort_), link_.Port().LastOpenError(),
                        cli_exit::kNoCard);
        return false;
    }
    return true;
}

bool CardSession::OpenData(int& exitCode) {
    // Without --data-port this succeeds with nothing opened, and callers skip the DATA-port steps.
    if (dataPort_ == 0) return true;
    if (!at_.Port().Open(static_cast<int>(dataPort_), 115200, 8, 1)) {
        exitCode = Fail("cannot open the DATA port COM" + std::to_string(dataPort_), at_.Port().LastOpenError(),
                        cli_exit::kNoCard);
        return false;
    }
    // As the line job sets the channel up: one second per answer, two tries.
    at_.SetTimeout(1000);
    at_.SetTries(2);
    return true;
}

int CardSession::Fail(const std::string& what, const std::string& reason, int exitCode) {
    // JSON errors go to stdout as an "error" event beside the progress events; text errors go to
    // stderr with an optional ": reason".
    if (json_) {
        std::cout << JsonObject()
                         .String("event", "error")
                         .String("command", "card " + command_)
                         .String("what", what)
                         .String("reason", reason)
                         .Text()
                  << std::endl;
    } else {
        std::cerr << "mcdl card " << command_ << ": " << what << (reason.empty() ? "" : ": " + reason) << "\n";
    }
    return exitCode;
}

void CardSession::Progress(const std::string& text) {
    if (json_) {
        std::cout << JsonObject()
                         .String("event", "progress")
                         .String("command", "card " + command_)
                         .String("text", text)
                         .Text()
                  << std::endl;
    } else {
        std::cout << text << std::endl;
    }
}

std::string PrintableText(const std::string& text) {
    std::string out;
    // Control bytes and bytes from 0x7F up become '?': "A\tB" gives "A?B", and each byte of a
    // multibyte UTF-8 character becomes its own '?'.
    for (unsigned char c : text) out += (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
    return out;
}

std::string HexText(const uint8_t* bytes, size_t length, const char* sep) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        // The separator goes only between pairs: {0x0A, 0x1B} with " " gives "0A 1B", and with ""
        // gives "0A1B".
        if (i > 0) out += sep;
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        out += pair;
    }
    return out;
}

bool ParseNvItem(const std::string& text, uint16_t& item) {
    if (text.empty()) return false;
    // A bare "0x" is not taken as hex and then fails as decimal because strtoul stops at 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // Checking the first digit rejects leading signs and spaces that strtoul would otherwise
    // accept, such as "-1" or " 5"; "0x10000" fails the range check.
    if (errno != 0 || *end != '\0' || value > 0xFFFF || !std::isxdigit(static_cast<unsigned char>(text[hex ? 2 : 0])))
        return false;
    item = static_cast<uint16_t>(value);
    return true;
}

bool ParseHexBytes(const std::string& text, size_t max, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') {
            // "0A 1B" and "0A:1B" are accepted, but "0 A" is not, since a separator may not split
            // a pair.
            if (high >= 0) return false;  // separators only between pairs
            continue;
        }
        int nibble = std::isxdigit(static_cast<unsigned char>(c)) ? std::stoi(std::string(1, c), nullptr, 16) : -1;
        if (nibble < 0) return false;
        if (high < 0) {
            high = nibble;
        } else {
            // Rejects the byte past max instead of truncating the data.
            if (bytes.size() == max) return false;
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    // An odd digit count such as "0A1" leaves a pending high nibble and fails.
    return high < 0;
}

std::string ConfiguredSpcCode(const CliArgs& args) {
    StationConfig config;
    // Returns an empty code when the station config in the program directory cannot be loaded.
    if (!LoadStationConfig(PathsFromOptions(args).programDir, config)) return {};
    return config.SpcCode();
}

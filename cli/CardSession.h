#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliCommon.h"
#include "commands/DiagCommands.h"
#include "link/AtChannel.h"

// What the `mcdl card ...` service commands share: their options, the card's ports
// and the way they report. Errors go to stderr as "mcdl card <cmd>: <what>: <reason>"
// (or one JSON error object with --json) and the command exits non-zero.

class CardSession {
public:
    explicit CardSession(std::string command) : command_(std::move(command)) {}

    // Applies --port-dir and --time-scale, checks --diag-port (and --data-port when
    // given) and opens the DIAG port. False with the message printed; exitCode set.
    bool Open(const CliArgs& args, int& exitCode);
    // Opens the DATA port when --data-port was given; false (message printed) when it
    // was given and cannot be opened, true with nothing done when it was not given.
    bool OpenData(int& exitCode);
    bool HasData() const { return dataPort_ != 0; }

    DiagCommands& Link() { return link_; }
    AtChannel& At() { return at_; }
    bool Json() const { return json_; }
    int DiagPort() const { return static_cast<int>(diagPort_); }

    // Prints the failure and returns the exit code to end with.
    int Fail(const std::string& what, const std::string& reason, int exitCode = cli_exit::kFailed);
    // One progress line on stdout (or a JSON "progress" event).
    void Progress(const std::string& text);

private:
    std::string command_;
    long diagPort_ = 0;
    long dataPort_ = 0;
    bool json_ = false;
    DiagCommands link_;
    AtChannel at_;
};

// Text from the card made safe for a terminal and JSON: bytes outside printable ASCII become '?'.
std::string PrintableText(const std::string& text);
// Bytes as upper-case hex pairs, separated by sep (none when empty).
std::string HexText(const uint8_t* bytes, size_t length, const char* sep);
// An NV item number: decimal, or hexadecimal with 0x; 0 to 65535.
bool ParseNvItem(const std::string& text, uint16_t& item);
// Hex pairs, optionally separated by blanks, ':' or '-'; at most max bytes.
bool ParseHexBytes(const std::string& text, size_t max, std::vector<uint8_t>& bytes);
// Reads the station config of the program dir (--program-dir, $MCDL_PROGRAM_DIR or the
// default) for the service programming code; its defaults hold when it is missing.
// Empty, with the problem printed, when the config cannot be read or does not parse.
std::string ConfiguredSpcCode(const CliArgs& args);

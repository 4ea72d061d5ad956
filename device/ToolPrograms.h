#pragma once
#include <cstddef>
#include <functional>
#include <string>

// The two tool programs the station carries inside itself and writes to its working
// directory only when a card's ports do not show up: the CD-ROM tool, which asks a card
// that shows only its virtual CD-ROM to show its serial ports, and the driver
// installer, which makes the kernel's USB serial drivers serve the card.

inline constexpr int kCdromToolResource = 163;
inline constexpr int kDriverInstallerResource = 165;

struct ToolResource {
    const unsigned char* data = nullptr;
    size_t size = 0;
};
// The bytes of resource id; empty for an unknown id.
ToolResource FindToolResource(int id);

// Writes resource id to path, exactly its bytes, as a new executable file: an old file
// or link at that name is removed first and the file is created exclusively without
// following links, so nothing planted in the working directory can redirect the write.
// A copy at path that a process still runs is left in place and the write fails.
// Returns true when the file was written (nothing is left behind otherwise).
bool WriteToolResource(int id, const std::string& path);

// Where the lines a started tool prints go, besides the debug output: the action log of
// the line that started it. Called on a background thread, possibly after the caller
// has moved on; it must stay callable until the tool has ended.
using ToolOutput = std::function<void(const std::string& text)>;

// Starts a written tool without a shell and without arguments, in the current
// directory, and does not wait for it. usbIds ("VVVV:PPPP,...", the station's card
// ids) reaches the tool as MCDL_USB_IDS. What the tool prints never reaches the
// station's own output (it would break the command line's JSON stream and alarm the
// operator with a developer's trace): each line goes to the debug output, marked with
// the tool's name, and to output. False when it could not be started.
bool StartToolProgram(const std::string& path, const std::string& usbIds = "", ToolOutput output = {});

// "<workingDir>/CdromCmd.exe" and "<workingDir>/TXRDrvSetup.exe".
std::string CdromToolPath(const std::string& workingDir);
std::string DriverInstallerPath(const std::string& workingDir);

// Deletes both tool files from the working directory; failures are ignored.
void DeleteToolFiles(const std::string& workingDir);

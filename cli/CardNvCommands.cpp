/*
 * Implements "card nv-read" and "card nv-write" over CardSession's DIAG link. nv-read parses one
 * item number, reads the item's data block and prints it as rows of hex or as a JSON event with
 * the card's status. nv-write parses the item and its hex bytes and zero-pads them to the full
 * block. It takes the SPC from the station config, takes the card offline with retries and pauses
 * one second. It then sends the SPC, writes the item, reads it back and compares. A mode 4 command
 * is always tried before the command ends, so the card is not left offline.
 */
#include <array>
#include <cstring>
#include <iostream>
#include <string>

#include "app/JsonWriter.h"
#include "cli/CardSession.h"
#include "job/JobRetry.h"
#include "platform/Clock.h"

namespace {

using NvData = std::array<uint8_t, diag_packet::kNvDataSize>;

void PrintItem(uint16_t item, const NvData& data) {
    std::cout << "NV " << item << ":\n";
    // A 128-byte item prints as eight rows of sixteen space-separated hex pairs.
    for (size_t row = 0; row < data.size(); row += 16) std::cout << "  " << HexText(&data[row], 16, " ") << "\n";
}

int RunNvRead(const CliArgs& args) {
    CardSession session("nv-read");
    uint16_t item = 0;
    // ParseNvItem accepts decimal or 0x-prefixed hex, so "4660" and "0x1234" name the same item.
    if (args.positional.size() != 1 || !ParseNvItem(args.positional[0], item)) {
        std::cerr << "mcdl card nv-read: give one NV item number (0 to 65535)\n";
        return cli_exit::kUsage;
    }
    int exitCode = cli_exit::kOk;
    if (!session.Open(args, exitCode)) return exitCode;
    NvData data{};
    int16_t status = 0;
    if (!session.Link().NvRead(item, data, status)) return session.Fail(session.Link().GetErrorText(), "");
    if (session.Json()) {
        std::cout << JsonObject()
                         .String("event", "nv-read")
                         .Number("item", item)
                         .Number("status", status)
                         .String("data", HexText(data.data(), data.size(), ""))
                         .Text()
                  << std::endl;
    } else {
        PrintItem(item, data);
    }
    return cli_exit::kOk;
}

// A card command is tried three times, 200 ms after a failure, as the restore does.
constexpr uint32_t kCommandRetryMs = 200;

// Writes one NV item the way the NV restore does: the card offline, the SPC sent, the
// item written and read back, and the card brought back with mode 4 at the end.
int RunNvWrite(const CliArgs& args) {
    CardSession session("nv-write");
    uint16_t item = 0;
    std::vector<uint8_t> bytes;
    if (args.positional.size() != 2 || !ParseNvItem(args.positional[0], item)) {
        std::cerr << "mcdl card nv-write: give an NV item number (0 to 65535) and its data as hex\n";
        return cli_exit::kUsage;
    }
    // More than kNvDataSize bytes, an odd digit count or any other character makes this a usage
    // error.
    if (!ParseHexBytes(args.positional[1], diag_packet::kNvDataSize, bytes)) {
        std::cerr << "mcdl card nv-write: the data must be pairs of hex digits, at most 128 bytes (\"0A1B\", "
                     "\"0A 1B\" or \"0A:1B\")\n";
        return cli_exit::kUsage;
    }
    NvData data{};
    // "0A1B" gives data[0] = 0x0A and data[1] = 0x1B; the zero padding is part of what is written
    // and compared.
    std::copy(bytes.begin(), bytes.end(), data.begin());  // the rest of the 128 bytes stays zero

    int exitCode = cli_exit::kOk;
    if (!session.Open(args, exitCode)) return exitCode;
    DiagCommands& link = session.Link();
    // An empty or unusable code, including the empty one returned when no station config loads,
    // stops here before the card is touched.
    if (!link.SetSpcCode(ConfiguredSpcCode(args)))
        return session.Fail("the station config holds no usable service programming code", "", cli_exit::kUsage);

    session.Progress("Taking the card offline...");
    // Three attempts, 200 ms apart after a failure; nothing else is sent if the card stays online.
    if (!ThreeTries(kCommandRetryMs, [&] { return link.SetOffline(); }))
        return session.Fail("cannot take the card offline", link.GetErrorText());
    Clock::Sleep(1000);
    int result = cli_exit::kOk;
    session.Progress("Sending the SPC...");
    if (!link.SendSpc()) {
        result = session.Fail("cannot send the SPC", link.GetErrorText());
    } else {
        session.Progress("Writing NV " + std::to_string(item) + "...");
        int16_t status = 0;
        NvData readBack{};
        readBack[0] = data[0];
        if (!link.NvWrite(item, data, status)) {
            result = session.Fail(link.GetErrorText(), "");
        } else if (!link.NvRead(item, readBack, status)) {
            result = session.Fail("cannot read the item back", link.GetErrorText());
        } else if (readBack != data) {
            result = session.Fail("the item reads back different from what was written", "");
            // Only text mode shows what the card holds instead; JSON output gets just the error
            // event.
            if (!session.Json()) PrintItem(item, readBack);
        }
    }
    // Back from offline whatever happened above.
    session.Progress("Bringing the card back (mode 4)...");
    // Tried after any outcome above; its own failure counts only when nothing failed before, so
    // the first reason keeps the exit code.
    if (!ThreeTries(kCommandRetryMs, [&] { return link.SetMode4(); }) && result == cli_exit::kOk)
        result = session.Fail("cannot bring the card back from offline", link.GetErrorText());
    if (result == cli_exit::kOk) {
        if (session.Json()) {
            std::cout << JsonObject()
                             .String("event", "nv-write")
                             .Number("item", item)
                             .String("data", HexText(data.data(), data.size(), ""))
                             .Text()
                      << std::endl;
        } else {
            std::cout << "NV " << item << " written and read back.\n";
        }
    }
    return result;
}

CliRegistration readRegistration{CliCommand{"card nv-read",
                                            "ITEM",
                                            "read one NV item (128 data bytes) from a card",
                                            {kDiagPortOption, kPortDirOption, kTimeScaleOption, kJsonOption},
                                            RunNvRead}};

// The program-dir option is listed because the SPC is read from the station config found there.
CliRegistration writeRegistration{CliCommand{
    "card nv-write",
    "ITEM HEX",
    "write one NV item (up to 128 bytes, zero-padded): offline, SPC from the station config, write, read back, mode 4",
    {kDiagPortOption, kPortDirOption, kTimeScaleOption, kProgramDirOption, kJsonOption},
    RunNvWrite}};

}  // namespace

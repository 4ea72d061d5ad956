/*
 * Implements `mcdl probe`. It opens the DIAG port at 115200 baud, sends a one-byte DIAG request
 * and prints the ESN from the reply. When --data-port is given it then opens the DATA port and
 * asks for the firmware revision over AT. An unreadable ESN still lets the revision be tried, and
 * either failure makes the exit kFailed. A port that cannot be opened returns kFailed at once.
 */
#include <cstdio>
#include <iostream>

#include "cli/CliCommon.h"
#include "link/AtChannel.h"
#include "link/DiagLinkCore.h"
#include "platform/ByteOrder.h"

namespace {

// Reads the card's ESN over DIAG and its revision over AT: the quickest check that
// both of a card's ports answer.
int RunProbe(const CliArgs& args) {
    if (!ApplyCommonOptions(args)) return cli_exit::kUsage;
    long diagPort = 0, dataPort = 0;
    // Both ports are limited to 1 to 255; 0 means the option was not given, checked next for the
    // DIAG port.
    if (!args.GetInt("diag-port", 1, 255, diagPort) || !args.GetInt("data-port", 1, 255, dataPort))
        return cli_exit::kUsage;
    if (diagPort == 0) {
        return UsageError("--diag-port is required");
    }
    int result = cli_exit::kOk;
    DiagLinkCore link;
    if (!link.Port().Open(static_cast<int>(diagPort), 115200, 8, 1)) {
        std::cerr << CliRegistry::RunningName() << ": DIAG port COM" << diagPort << ": " << link.Port().LastOpenError()
                  << "\n";
        return cli_exit::kFailed;
    }
    // The request is reset and the mode set before the one-byte command record is filled in and
    // its length set.
    link.ResetRequest();
    link.SetMode(DiagLinkCore::kModeDiag);
    link.CommandRecord()[0] = 0x01;
    link.SetCommandLength(1);
    if (link.Exchange(1, 300) && link.ReplyLength() >= 7) {
        char text[16];
        // The ESN is the little-endian 32-bit value at reply offset 1, printed as eight hex
        // digits. For example, bytes 78 56 34 12 print as 12345678.
        std::snprintf(text, sizeof text, "%08X", GetLe32(link.ReplyArea() + 1));
        std::cout << "ESN: " << text << "\n";
    } else {
        std::cout << "ESN: unreadable (" << link.GetErrorText() << ")\n";
        result = cli_exit::kFailed;
    }
    if (dataPort != 0) {
        AtChannel at;
        // Failing to open the DATA port returns at once, even after an ESN was printed.
        if (!at.Port().Open(static_cast<int>(dataPort), 115200, 8, 1)) {
            std::cerr << CliRegistry::RunningName() << ": DATA port COM" << dataPort << ": "
                      << at.Port().LastOpenError() << "\n";
            return cli_exit::kFailed;
        }
        // One-second timeout with two tries for the AT+GMR exchange.
        at.SetTimeout(1000);
        at.SetTries(2);
        std::string revision;
        if (at.GetRevision(revision)) {
            std::cout << "Revision: " << revision << "\n";
        } else {
            std::cout << "Revision: no answer to AT+GMR\n";
            result = cli_exit::kFailed;
        }
    }
    return result;
}

CliRegistration probeRegistration{CliCommand{"probe",
                                             "",
                                             "read a card's ESN (DIAG port) and firmware revision (DATA port)",
                                             {kDiagPortOption, kDataPortOption, kPortDirOption, kTimeScaleOption},
                                             RunProbe}};

}  // namespace

/*
 * Prints a card's identity and firmware texts for "card info", as plain text or one JSON object.
 * RunCardInfo opens the DIAG port and, when one is given, the DATA port through CardSession. An
 * ESN answer is required; without it the command ends with kNoCard. The IMEI, version slots, build
 * text and modem revision are then read one after another. A failure at any of these steps is
 * reported through Fail, but reading goes on, and result keeps the exit code of the last failure,
 * so whatever was read still prints.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include "app/JsonWriter.h"
#include "cli/CardSession.h"
#include "job/VersionSlots.h"

namespace {

// Takes bytes up to the first zero or up to max, whichever comes first, then turns non-printable
// bytes into '?'.
std::string CText(const uint8_t* bytes, size_t max) {
    size_t n = 0;
    while (n < max && bytes[n] != 0) ++n;
    return PrintableText(std::string(reinterpret_cast<const char*>(bytes), n));
}

// What a service desk wants to know about a card: its identity (ESN, IMEI), the
// firmware's version texts and build text, and the revision its modem port reports.
int RunCardInfo(const CliArgs& args) {
    CardSession session("info");
    int exitCode = cli_exit::kOk;
    if (!session.Open(args, exitCode) || !session.OpenData(exitCode)) return exitCode;
    DiagCommands& link = session.Link();
    const bool json = session.Json();

    uint32_t esn = 0;
    // The ESN is the first exchange; no answer is taken as no card, and nothing else is tried.
    if (!link.GetEsn(esn))
        return session.Fail("the card does not answer on COM" + std::to_string(session.DiagPort()), link.GetErrorText(),
                            cli_exit::kNoCard);
    char esnText[16];
    // Eight hex digits, zero-padded: ESN 0x1A2B prints as "00001A2B"; the 16-byte buffer holds the
    // eight digits and the NUL.
    std::snprintf(esnText, sizeof esnText, "%08X", esn);

    int result = cli_exit::kOk;
    uint8_t digits[diag_packet::kImeiDigits] = {};
    std::string imei;
    if (link.ReadImei(digits)) {
        // Each IMEI byte holds one digit value; a byte above 9 shows as '?'.
        for (uint8_t d : digits) imei += static_cast<char>(d <= 9 ? '0' + d : '?');
    } else {
        // result takes Fail's code but the steps below still run; a later failure overwrites it.
        result = session.Fail("cannot read the IMEI", link.GetErrorText());
    }

    uint8_t block[diag_packet::kVersionBlockSize] = {};
    std::vector<std::string> versions;
    if (link.GetVersionStrings(block)) {
        // Byte 0 of the block is skipped: slot k starts at 1 + k × kVersionSlotSize, so slot 2
        // starts at 1 + 2 × kVersionSlotSize.
        for (size_t k = 0; k < diag_packet::kVersionSlots; ++k)
            versions.push_back(CText(block + 1 + diag_packet::kVersionSlotSize * k, diag_packet::kVersionSlotSize));
    } else {
        // Older firmware knows only the build text.
        result = session.Fail("cannot read the version texts", link.GetErrorText());
    }

    uint8_t build[diag_packet::kBuildTextSize] = {};
    std::string buildText;
    if (link.GetBuildText(build)) {
        buildText = CText(build, sizeof build);
    } else {
        result = session.Fail("cannot read the build text", link.GetErrorText());
    }

    std::string revision;
    bool haveRevision = false;
    if (session.HasData()) {
        haveRevision = session.At().GetRevision(revision);
        if (!haveRevision) result = session.Fail("no answer to AT+GMR on the DATA port", "");
        // Made printable even when AT+GMR failed; only haveRevision decides whether it is shown.
        revision = PrintableText(revision);
    }

    // The JSON object always carries imei, versions and build, possibly empty, while revision
    // appears only when it was read.
    if (json) {
        JsonArray versionList;
        for (const std::string& version : versions) versionList.String(version);
        JsonObject info;
        info.String("event", "card-info")
            .String("esn", esnText)
            .String("imei", imei)
            .Raw("versions", versionList.Text())
            .String("build", buildText);
        if (haveRevision) info.String("revision", revision);
        std::cout << info.Text() << std::endl;
        return result;
    }
    std::cout << "ESN:        " << esnText << "\n";
    // Text output omits an empty IMEI or build text, and shows no version lines when the version
    // block was not read.
    if (!imei.empty()) std::cout << "IMEI:       " << imei << "\n";
    for (size_t k = 0; k < versions.size(); ++k) {
        std::cout << "Version " << k << ":  " << versions[k];
        if (k == kInnerVersionSlot) std::cout << "  (inner version)";
        if (k == kReleaseVersionSlot) std::cout << "  (release version)";
        std::cout << "\n";
    }
    if (!buildText.empty()) std::cout << "Build:      " << buildText << "\n";
    if (haveRevision) std::cout << "Revision:   " << revision << "\n";
    return result;
}

CliRegistration cardInfoRegistration{
    CliCommand{"card info",
               "",
               "read a card's ESN, IMEI, version texts and build text (DIAG port) and its revision (DATA port)",
               {kDiagPortOption, kDataPortOption, kPortDirOption, kTimeScaleOption, kJsonOption},
               RunCardInfo}};

}  // namespace

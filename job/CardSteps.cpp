// The line steps that open the ports and ask the card who it is.
#include <algorithm>

#include "job/JobHost.h"
#include "job/JobTexts.h"
#include "job/LineSteps.h"
#include "job/VersionSlots.h"
#include "nv/NvBackupFile.h"
#include "platform/Clock.h"

namespace {

constexpr int kBaud = 115200;
// The AT channel waits kAtTimeoutMs per command, trying each up to kAtTries times.
constexpr uint32_t kAtTimeoutMs = 1000;
constexpr int kAtTries = 2;

}  // namespace

LineSteps::LineSteps(JobHost& host, int line) : host_(host), line_(line) {}

// Each step fetches the line's context from the host anew; LineSteps keeps no card state of its
// own.
LineContext& LineSteps::Context() { return host_.Line(line_); }

void LineSteps::Say(const std::string& text) { host_.ShowLineMessage(line_, text, true); }

bool LineSteps::StopRequested() { return Context().stopRequested.load(); }

// False when the line's stop was raised during the sleep.
bool LineSteps::Pause(uint32_t ms) { return Clock::SleepUnless(ms, Context().stopRequested); }

bool LineSteps::OpenDiagPort() {
    LineContext& ctx = Context();
    SerialPort& port = ctx.link.Port();
    // An open port is closed first, so every call starts from a new open.
    if (port.IsOpen()) port.Close();
    return port.Open(ctx.settings.diagPort, kBaud, 8, 1);
}

bool LineSteps::OpenDataPort() {
    LineContext& ctx = Context();
    SerialPort& port = ctx.at.Port();
    if (port.IsOpen()) port.Close();
    if (!port.Open(ctx.settings.dataPort, kBaud, 8, 1)) return false;
    // Timeout and tries are set only after a successful open.
    ctx.at.SetTimeout(kAtTimeoutMs);
    ctx.at.SetTries(kAtTries);
    return true;
}

// The mode flags choose the question: normal firmware is asked for versions, then build text; the
// downloader mode gets a nop, the loader mode a hello. A mode that no longer answers has its flag
// cleared.
bool LineSteps::ProbeCard() {
    LineContext& ctx = Context();
    auto noCard = [&ctx] {
        ctx.cardPresence = kNoCardAnswering;
        ctx.phoneText = kPhoneNoPhone;
        return false;
    };
    if (!ctx.inDmssMode && !ctx.inLoaderMode) {
        if (ctx.link.GetVersionStrings(ctx.versionBlock)) {
            ctx.cardPresence = kCardAnswers;
            ctx.phoneText = VersionSlot(ctx.versionBlock, 0);
            return true;
        }
        if (ctx.link.GetBuildText(ctx.buildText)) {
            ctx.cardPresence = kCardAnswers;
            ctx.phoneText = kPhoneNoDiag57;
            return true;
        }
        return noCard();
    }
    if (ctx.inDmssMode) {
        if (ctx.link.DmssNop()) {
            ctx.cardPresence = kCardAnswers;
            ctx.phoneText = kPhoneInDownloadMode;
            return true;
        }
        ctx.inDmssMode = false;
        return noCard();
    }
    if (ctx.link.StreamHello()) {
        ctx.cardPresence = kCardAnswers;
        ctx.phoneText = kPhoneInDownloadMode;
        return true;
    }
    ctx.inLoaderMode = false;
    return noCard();
}

bool LineSteps::CheckImei() {
    LineContext& ctx = Context();
    std::array<uint8_t, diag_packet::kImeiDigits> digits{};
    if (!ctx.link.ReadImei(digits)) return false;
    // What was read is shown, a nibble above 9 as '?'; only fifteen decimal digits that
    // are not all zero pass (an erased item reads 0xF in every nibble).
    const std::string text = nv_file::ImeiText(digits);
    host_.SetLineMessageBox(line_, text);
    ctx.imeiText = text;
    ctx.upgradeRecord.imei = text;
    // The text is stored even when it is not valid, so the record shows what was read.
    return nv_file::IsValidImei(digits);
}

void LineSteps::ReadCardVersion() {
    LineContext& ctx = Context();
    OpenDiagPort();
    std::array<uint8_t, diag_packet::kVersionBlockSize> block{};
    // Each try starts from a zeroed block and a stop ends the loop early; the text comes from
    // whatever the last try left.
    for (int i = 0; i < 3; ++i) {
        block.fill(0);
        ctx.link.GetVersionStrings(block);
        if (!Pause(500)) break;
    }
    ctx.cardVersionText = VersionSlot(block, kReleaseVersionSlot);
}

void LineSteps::IdentifyCardMode() {
    LineContext& ctx = Context();
    // Normal firmware is asked first, then the downloader, then the loader; the first to answer
    // sets the flags, and with no answer a status probe is sent.
    if (ctx.link.GetVersionStrings(ctx.versionBlock)) {
        ctx.inDmssMode = false;
        ctx.inLoaderMode = false;
    } else if (ctx.link.DmssNop()) {
        ctx.inDmssMode = true;
        ctx.inLoaderMode = false;
    } else if (ctx.link.StreamHello()) {
        ctx.inDmssMode = false;
        ctx.inLoaderMode = true;
    } else {
        ctx.inDmssMode = false;
        ctx.inLoaderMode = false;
        ctx.link.StatusProbe();
    }
}

void LineSteps::MarkNoCard() {
    // The same state as ProbeCard's failure, with both mode flags cleared as well.
    LineContext& ctx = Context();
    ctx.inDmssMode = false;
    ctx.inLoaderMode = false;
    ctx.cardPresence = kNoCardAnswering;
    ctx.phoneText = kPhoneNoPhone;
}

bool LineSteps::SendAtCommand(const std::string& text) { return Context().at.SendCommand(text); }

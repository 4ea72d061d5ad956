// The line steps that take a card from its normal firmware into the DMSS downloader,
// start the RAM loader in it, and bring the card back after the flash is written.
#include <array>
#include <mutex>
#include <vector>

#include "job/ImageFile.h"
#include "job/JobHost.h"
#include "job/JobRetry.h"
#include "job/JobTexts.h"
#include "job/LineSteps.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"

namespace {

constexpr uint32_t kLoaderAddress = 0x00100000;
constexpr size_t kLoaderBlock = 1017;
constexpr uint16_t kLoaderSegment = 0x0010;
constexpr uint16_t kLoaderOffset = 0x0000;
constexpr int kModemStatusFailures = 100;
constexpr int kPortSearches = 100;
constexpr uint32_t kPortSearchPauseMs = 200;
constexpr uint32_t kLockPollMs = 50;

}  // namespace

bool LineSteps::FindDiagPortOnce() { return host_.FindLinePorts(line_); }

std::unique_lock<std::mutex> LineSteps::LockModeSwitch() {
    // Another line may hold the lock through a long port search: poll it, so that this
    // line's stop ends the wait.
    std::unique_lock<std::mutex> lock(host_.ModeSwitchLock(), std::try_to_lock);
    while (!lock.owns_lock() && Pause(kLockPollMs)) lock.try_lock();
    return lock;
}

bool LineSteps::SwitchToDownloadMode() {
    DiagLink& link = Context().link;

    OpenDiagPort();
    link.StatusProbe();

    if (!link.SendSpc()) {
        if (!Pause(300)) return false;
        link.SendSpc();
    }
    Clock::Sleep(50);

    static constexpr uint32_t kOfflinePauses[] = {300, 5000, 8000};
    bool offline = false;
    for (int i = 0; i < 4 && !offline; ++i) {
        if (i > 0 && !Pause(kOfflinePauses[i - 1])) return false;
        if (StopRequested()) return false;
        offline = link.SetOffline();
    }
    if (!offline || StopRequested()) return false;
    Clock::Sleep(50);

    int failures = 0;
    while (!link.ModemStatusQuery()) {
        if (!Pause(500)) return false;
        if (++failures == kModemStatusFailures) {
            link.ModemStatusQuery();
            return false;
        }
    }
    Clock::Sleep(50);

    {
        std::unique_lock<std::mutex> lock = LockModeSwitch();
        if (!lock.owns_lock()) return false;
        static constexpr uint32_t kSwitchPauses[] = {3000, 5000, 8000};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && !Pause(kSwitchPauses[i - 1])) return false;
            if (StopRequested()) return false;
            if (link.SwitchToDownloader() && i < 3) break;
        }
        if (!Pause(5000) || !Pause(500)) return false;

        bool found = false;
        for (int i = 0; i < kPortSearches && !found; ++i) {
            if (i > 0 && !Pause(2000)) return false;
            found = FindDiagPortOnce();
        }
        if (!found) return false;  // the lock is released on the way out

        for (int i = 0; i < 3; ++i) {
            if (OpenDiagPort()) break;
            if (i < 2 && !Pause(1000)) return false;
        }
    }
    // From here on every request goes to the downloader, or switches the card again.
    if (StopRequested()) return false;
    link.StatusProbe();
    if (StopRequested()) return false;
    if (link.DmssParams(Context().loaderParams.data())) return !StopRequested();

    if (!Pause(200)) return false;
    if (link.CheckCommunication()) {
        // Still the normal firmware: one more switch.
        {
            std::unique_lock<std::mutex> lock = LockModeSwitch();
            if (!lock.owns_lock() || StopRequested()) return false;
            link.SwitchToDownloader();
            if (!Pause(5000)) return false;
        }
        link.StatusProbe();
        return !StopRequested() && link.DmssNop() && !StopRequested();
    }
    if (StopRequested()) return false;
    if (link.DmssNop()) return !StopRequested();
    Clock::Sleep(500);
    return false;
}

bool LineSteps::LoadLoader() {
    LineContext& ctx = Context();
    const bool release = host_.UseReleaseLoader();
    const std::string& path = release ? ctx.settings.releaseLoaderPath : ctx.settings.defaultLoaderPath;
    std::vector<uint8_t> loader;
    if (!ReadImageFile(path, loader)) {
        std::string text = StringPrintf(release ? kCannotOpenReleaseLoader : kCannotOpenDefaultLoader, line_ + 1);
        ctx.link.SetErrorText(text);
        host_.Prompt().Tell(text);
        return false;
    }
    // Blocks of 1017 bytes; a block that was cut to 1017 is followed by another, so an
    // empty loader still gives one write of 0 bytes.
    size_t offset = 0;
    for (;;) {
        // Not one block more once the line is stopped.
        if (StopRequested()) return false;
        size_t rest = loader.size() - offset;
        size_t chunk = rest > kLoaderBlock ? kLoaderBlock : rest;
        if (!ctx.link.DmssWrite32(loader.data() + offset, kLoaderAddress + static_cast<uint32_t>(offset),
                                  static_cast<uint32_t>(chunk)))
            return false;
        offset += chunk;
        if (rest <= kLoaderBlock) break;
    }
    return true;
}

bool LineSteps::StartLoader() {
    DiagLink& link = Context().link;
    auto go = [&] {
        std::unique_lock<std::mutex> lock = LockModeSwitch();
        if (!lock.owns_lock() || StopRequested()) return false;
        link.DmssGo(kLoaderSegment, kLoaderOffset);
        return Pause(5000);
    };
    if (!go()) return false;
    link.StatusProbe();
    if (StopRequested()) return false;
    if (!link.StreamHello()) {
        if (!Pause(2000)) return false;
        if (link.DmssNop()) {
            // Still in the downloader: start the loader once more.
            if (!go()) return false;
            link.StatusProbe();
            if (StopRequested() || !link.StreamHello()) return false;
        } else if (StopRequested() || !link.StreamHello()) {
            Clock::Sleep(500);
            return false;
        }
    }
    return !StopRequested() && link.StreamNop() && !StopRequested();
}

bool LineSteps::ResetAndReconnect() {
    DiagLink& link = Context().link;
    // A stopped line's card is reset by the job's end step instead.
    if (StopRequested()) return false;
    link.StreamReset();
    if (!Pause(10000)) return false;
    // The card comes back when it comes back; only a stop ends the wait.
    while (!FindDiagPortOnce()) {
        if (!Pause(kPortSearchPauseMs)) return false;  // a registry scan per turn, not a busy loop
    }
    for (int cycle = 0; cycle < kReconnectCycles; ++cycle) {
        if (!Pause(500)) return false;
        if (OpenDiagPort()) {
            if (!link.CheckCommunication()) link.StatusProbe();
            if (ProbeCard()) return !StopRequested();
        }
    }
    return false;
}

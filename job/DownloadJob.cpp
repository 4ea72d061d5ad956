#include "job/DownloadJob.h"

#include "download/ImageWriteReporter.h"
#include "download/ImageWriter.h"
#include "job/DownloadImages.h"
#include "job/DownloadJobTexts.h"
#include "job/DownloadPhases.h"
#include "job/ImageSetValidation.h"
#include "job/JobEnd.h"
#include "job/JobHost.h"
#include "job/JobRetry.h"
#include "job/LineMessageBox.h"
#include "job/LineStatus.h"
#include "job/LineSteps.h"
#include "job/VersionSlots.h"
#include "platform/Clock.h"
#include "platform/ProductInfo.h"

namespace {

constexpr int kImeiCycles = 50;
constexpr int kImeiQuickCycles = 11;
constexpr int kVersionTries = 3;
constexpr int kSearchesForProgress5 = 100;
constexpr int kSearchesForReplug = 300;
constexpr int kDownloadPasses = 3;

// The image writer's view of the line: texts and progress on the panel, the stop button.
class LineImageReporter : public ImageWriteReporter {
public:
    explicit LineImageReporter(JobHost& host) : host_(host) {}
    void ReportLine(int line, const std::string& text) override { host_.ShowLineMessage(line, text, true); }
    void ReportProgress(int line, int value) override { host_.SetLineProgress(line, value); }
    bool StopRequested(int line) override { return host_.Line(line).stopRequested.load(); }
    Language TextLanguage() const override { return host_.TextLanguage(); }

private:
    JobHost& host_;
};

// One download job on one line. Each phase returns false once it has ended the job.
class DownloadJob {
public:
    DownloadJob(JobHost& host, int line) : host_(host), line_(line), ctx_(host.Line(line)), steps_(host, line) {}

    void Run() {
        ctx_.jobFinished = false;
        // The record names this job's card alone: a field the job cannot learn from the
        // card stays empty instead of keeping the line's previous card's value.
        ctx_.upgradeRecord = UpgradeRecord{};
        ctx_.recordFailure.clear();
        ctx_.imeiText.clear();
        singleEfs_ = !PathExists(ctx_.settings.firmwareDir + "/cefs_apps.mbn");
        if (!ImeiGate() || !VersionGate()) return;
        if (!CheckDownloadSwitch() || !WaitForCard()) return;
        PanelAndLog();
        // A card still in the downloader or the loader is recovered by writing the
        // release, guarded by the IMEI check of the NV restore afterwards; it shows its
        // IMEI and version only once it runs its firmware again.
        const bool recovered = ctx_.inDmssMode || ctx_.inLoaderMode;
        if (recovered) {
            KeepCardInfo(host_, line_);
        } else if (!BeforeDownload() || !IntoDownloader()) {
            return;
        }
        if (ctx_.inDmssMode && !MetInDownloader()) return;
        if (!RamLoader() || !DownloadPasses() || !Reset()) return;
        if (recovered) KeepRecoveredCardInfo(host_, line_);
        // A stop from here on ends the job in the NV restore or the finishing phase.
        if (!AfterDownload()) return;
        FinishDownloadJob(host_, line_);
    }

private:
    Language TextLanguage() const { return host_.TextLanguage(); }
    void Say(const BilingualText& text) { host_.ShowLineMessage(line_, text.In(TextLanguage()), true); }
    void Progress(int value) { host_.SetLineProgress(line_, value); }
    bool Stopped() const { return ctx_.stopRequested.load(); }
    // Sleeps unless the line's stop is raised; false when it was.
    bool Pause(uint32_t ms) { return Clock::SleepUnless(ms, ctx_.stopRequested); }
    // The sequence's message boxes carry the product title; their texts do not say
    // which line they are about, so the caption does.
    void TellLineTitled(const BilingualText& text) {
        TellLine(host_.Prompt(), line_, TextLanguage(), text.In(TextLanguage()), MessageIcon::None, kProductTitle);
    }
    // The end of the two gates. The operator who pressed STOP is not asked to close a box.
    bool EndGate(const BilingualText& text) {
        if (!Stopped()) TellLineTitled(text);
        EndLineJob(host_, line_, text.In(TextLanguage()), JobResult::FailAskReset);
        return false;
    }
    // The end step sets the Fail image itself before it releases the line; afterwards
    // the line may already run its next job, so the job does not touch it again.
    bool EndDownload(const BilingualText& text, JobResult result) {
        EndDownloadJob(host_, line_, text.In(TextLanguage()), result);
        return false;
    }
    // True while the line's stop is not raised; otherwise the job ends with the failure
    // text and result of the phase it reached, and false. A stop never lets a phase that
    // was cut short count as done.
    bool NotStopped(const BilingualText& text, JobResult result) { return !Stopped() || EndDownload(text, result); }
    // Phases 3 to 7 have no failure text of their own: a stop there ends the job as the
    // wait of phase 5 always did.
    bool NotStoppedBeforeDownloader() { return NotStopped(kDownloadFail, JobResult::FailPassesReset); }

    // The watch's flags are its last look at the card, which may have left the
    // downloader or the loader since: a card that still shows one of them skips the
    // gates, one back in its normal firmware takes them. A card that answers nothing
    // keeps the watch's verdict.
    bool StillInDownloadMode() {
        if (!ctx_.inDmssMode && !ctx_.inLoaderMode) return false;
        if (ctx_.link.GetVersionStrings(ctx_.versionBlock)) {
            ctx_.inDmssMode = false;
            ctx_.inLoaderMode = false;
            return false;
        }
        // The downloader and the loader show no versions: nothing of an earlier card's
        // may stand in for them.
        ctx_.versionBlock.fill(0);
        if (ctx_.link.DmssNop()) {
            ctx_.inDmssMode = true;
            ctx_.inLoaderMode = false;
        } else if (ctx_.link.StreamHello()) {
            ctx_.inDmssMode = false;
            ctx_.inLoaderMode = true;
        }
        return true;
    }

    // Phase 1: the card must show a real IMEI.
    bool ImeiGate() {
        if (StillInDownloadMode()) return true;
        for (int cycle = 1; cycle <= kImeiCycles; ++cycle) {
            if (!Pause(1000)) break;
            if (steps_.CheckImei() && !Stopped()) return true;
            if (cycle <= kImeiQuickCycles) {
                if (!Pause(500)) break;
            } else {
                if (!Pause(5000)) break;
                host_.FindLinePorts(line_);
            }
            steps_.OpenDiagPort();
        }
        return EndGate(kNoImei);
    }

    // Phase 2: the card's release version must appear in the release's EFS image.
    bool VersionGate() {
        if (StillInDownloadMode()) return true;
        const LineSettings& s = ctx_.settings;
        for (int i = 0; i < kVersionTries && !Stopped(); ++i) {
            steps_.ReadCardVersion();
            std::string version = ctx_.cardVersionText;
            if (version.size() <= 2) version = VersionSlot(ctx_.versionBlock, kReleaseVersionSlot);
            bool match = false;
            if (singleEfs_) {
                match = steps_.MatchReleaseVersion(s.efsImagePath, version);
            } else {
                // The larger of the two EFS images holds the release version.
                switch (LineSteps::CompareImageSizes(s.efsImagePath, s.cefsAppsImagePath)) {
                    case ImageSizeOrder::FirstLarger:
                        match = steps_.MatchReleaseVersion(s.efsImagePath, version);
                        break;
                    case ImageSizeOrder::FirstNotLarger:
                        match = steps_.MatchReleaseVersion(s.cefsAppsImagePath, version);
                        break;
                    case ImageSizeOrder::FirstUnreadable:
                    case ImageSizeOrder::SecondUnreadable: break;
                }
            }
            if (match && !Stopped()) return true;
            if (!Pause(500)) break;
        }
        return EndGate(kVersionNotMatching);
    }

    // Phases 3 and 4: the card boots towards download mode with its auto-run off. No
    // failure here ends the job; a stop does, before the next command is sent.
    bool CheckDownloadSwitch() {
        ctx_.jobStartMs = Clock::NowMs();
        Say(kChecking);
        bool answered = false;
        for (int i = 0; i < 3; ++i) {
            answered = ctx_.link.QueryDownloadSwitch();
            if (!answered) {
                if (!Pause(1000)) break;
                steps_.OpenDiagPort();
                if (!Pause(1000)) break;
            }
        }
        if (!NotStoppedBeforeDownloader()) return false;
        Progress(1);
        if (answered) return true;

        // Each switch is sent only while the line is not stopped: the texts before them
        // are front calls, during which the operator may press STOP.
        const std::atomic<bool>& stop = ctx_.stopRequested;
        Say(kChangeToDownMode);
        if (!NotStoppedBeforeDownloader()) return false;
        ThreeTries(stop, 3000, [&] { return ctx_.link.SetDownloadSwitch(1); });
        if (!Pause(1000)) return NotStoppedBeforeDownloader();
        Say(kDisableAutoRun);
        if (!NotStoppedBeforeDownloader()) return false;
        ThreeTries(stop, 3000, [&] { return ctx_.link.SetAutorun(0); });
        if (!NotStoppedBeforeDownloader()) return false;
        SendAt(steps_, "AT+XCDRUN=E");
        if (!Pause(2000)) return NotStoppedBeforeDownloader();
        SendAt(steps_, "AT+XCDRUN=8");
        if (!Pause(1000)) return NotStoppedBeforeDownloader();
        Progress(2);
        Say(kResetModemPrepare);
        if (!NotStoppedBeforeDownloader()) return false;
        ThreeTries(stop, 3000, [&] { return ctx_.link.SetOffline(); });
        if (!Pause(500)) return NotStoppedBeforeDownloader();
        ThreeTries(stop, 3000, [&] { return ctx_.link.ResetCard(); });
        return NotStoppedBeforeDownloader();
    }

    // Phase 5: the card comes back after its reset. The search has no limit; the line's
    // stop ends it (the station would otherwise wait for a card that never returns).
    bool WaitForCard() {
        Progress(3);
        if (!Pause(10000)) return EndDownload(kDownloadFail, JobResult::FailPassesReset);
        Progress(4);
        Say(kSearchingPort);
        CardReturnWait wait;
        wait.pause = SearchPause::AfterEachSearch;
        wait.afterSearch = [this](int search) {
            if (search == kSearchesForProgress5) Progress(5);
            if (search == kSearchesForReplug) {
                Progress(6);
                TellLineTitled(kReplugModem);
                Pause(5000);  // a stop is seen by the wait right after
            }
        };
        wait.dataPortRetryMs = 2000;
        if (!WaitForCardReturn(host_, steps_, wait)) return EndDownload(kDownloadFail, JobResult::FailPassesReset);
        return true;
    }

    // Phase 6.
    void PanelAndLog() {
        host_.ShowLinePort(line_);
        host_.SetLineStatus(line_, LineStatus::Running);
        ctx_.locationRecord.fill(0);
        ctx_.nvItem22.fill(0);
        ctx_.nvItem22Data.fill(0);
        ctx_.nvItem22Kept = false;
        if (host_.ActionLogOn()) {
            const std::string& loader =
                host_.UseReleaseLoader() ? ctx_.settings.releaseLoaderPath : ctx_.settings.defaultLoaderPath;
            host_.BeginLineLog(line_, VersionSlot(ctx_.versionBlock, kInnerVersionSlot),
                               host_.Line(0).settings.firmwareDir, loader);
        }
    }

    // Phase 7: what is kept from the card before the download.
    bool BeforeDownload() {
        KeepNvItem22(host_, line_);
        if (!Pause(1000)) return NotStoppedBeforeDownloader();
        Progress(7);
        if (host_.Options().versionCheck) {
            Say(kVersionCheck);
            steps_.RunDownloadCheck(200);
        }
        KeepCardInfo(host_, line_);
        Progress(7);
        if (!NotStoppedBeforeDownloader()) return false;
        if (UsesLineBackup(host_.Options().nvHandling) && !BackupBeforeDownload(host_, line_)) return false;
        if (!NotStoppedBeforeDownloader()) return false;
        steps_.AnswerCardChallenge();
        return NotStoppedBeforeDownloader();
    }

    // Phase 8.
    bool IntoDownloader() {
        Progress(20);
        Say(kSwitchToDownloadMode);
        for (int i = 0; i < 3 && !Stopped(); ++i) {
            if (steps_.SwitchToDownloadMode()) return NotStopped(kSwitchToDownloadModeFail, JobResult::FailAskReset);
            if (!Pause(1000)) break;
            host_.FindLinePorts(line_);
            steps_.OpenDiagPort();
            if (!Pause(1000)) break;
        }
        return EndDownload(kSwitchToDownloadModeFail, JobResult::FailAskReset);
    }

    // Phase 9: the downloader must answer before the loader is written.
    bool MetInDownloader() {
        if (Stopped()) return EndDownload(kSendCommandsFail, JobResult::FailAskReset);
        if (!ctx_.link.DmssParams(ctx_.loaderParams.data())) {
            ctx_.link.StatusProbe();
            if (Stopped() || !ctx_.link.DmssParams(ctx_.loaderParams.data()))
                return EndDownload(kSendCommandsFail, JobResult::FailAskReset);
        }
        Clock::Sleep(500);
        return NotStopped(kSendCommandsFail, JobResult::FailAskReset);
    }

    // Phase 10.
    bool RamLoader() {
        Progress(21);
        if (ctx_.inLoaderMode) {
            if (Stopped()) return EndDownload(kSendCommandsFail, JobResult::FailAskReset);
            if (!ctx_.link.StreamNop()) {
                ctx_.link.StatusProbe();
                if (!ctx_.link.StreamNop()) return EndDownload(kSendCommandsFail, JobResult::FailAskReset);
            }
            return NotStopped(kSendCommandsFail, JobResult::FailAskReset);
        }
        Say(kDownloadArmprg);
        if (Stopped() || !steps_.LoadLoader() || Stopped())
            return EndDownload(kDownloadArmprgFail, JobResult::FailAskReset);
        Progress(22);
        if (!Pause(2000)) return EndDownload(kSkipToArmprgFail, JobResult::FailAskReset);
        Say(kSkipToArmprg);
        if (!steps_.StartLoader()) return EndDownload(kSkipToArmprgFail, JobResult::FailAskReset);
        return NotStopped(kSkipToArmprgFail, JobResult::FailAskReset);
    }

    // Phase 11: up to three passes of partition table and images.
    bool DownloadPasses() {
        // A stop fails the image writer's pass; no further pass starts.
        for (int pass = 1; pass <= kDownloadPasses && !Stopped(); ++pass) {
            if (pass > 1) {
                Clock::Sleep(200);
                Say(kDownloadFailTryAgain);
                // The close would mark the half-written image closed.
                if (Stopped()) break;
                ctx_.link.StreamClose();
                Clock::Sleep(200);
                Say(kCommunicateAgain);
                if (Stopped()) break;
                if (!ctx_.link.StreamNop()) {
                    Clock::Sleep(200);
                    if (!ctx_.link.StreamNop()) return EndDownload(kCommunicateFail, JobResult::FailPassesReset);
                }
            }
            if (OnePass()) return NotStopped(kDownloadFail, JobResult::FailPassesReset);
        }
        return EndDownload(kDownloadFail, JobResult::FailPassesReset);
    }

    // False as well when the line is stopped: no request of the pass goes out after that.
    bool OnePass() {
        Progress(23);
        Say(kEnterSecurityMode);
        if (Stopped() || !ctx_.link.StreamSecurityMode(1)) return false;
        Say(kDownloadPartition);
        ctx_.link.SetPartitionOverride(true);
        if (Stopped() || !steps_.SendPartitionTable()) return false;
        Progress(24);

        const RunTimeOptions options = host_.Options();
        // Only the split of two EFS images needs their order; an unreadable one is asked once more.
        ImageSizeOrder sizeOrder = ImageSizeOrder::FirstUnreadable;
        if (options.downloadEfs && !singleEfs_) {
            sizeOrder = LineSteps::CompareImageSizes(ctx_.settings.efsImagePath, ctx_.settings.cefsAppsImagePath);
            switch (sizeOrder) {
                case ImageSizeOrder::FirstLarger:
                case ImageSizeOrder::FirstNotLarger: break;
                case ImageSizeOrder::FirstUnreadable:
                case ImageSizeOrder::SecondUnreadable:
                    sizeOrder =
                        LineSteps::CompareImageSizes(ctx_.settings.efsImagePath, ctx_.settings.cefsAppsImagePath);
                    break;
            }
        }
        LineImageReporter reporter(host_);
        for (const DownloadImage& image :
             DownloadImagePlan(ctx_.settings, options.downloadEfs, singleEfs_, sizeOrder)) {
            Say(image.text);
            // Opening an image erases what the card held of it.
            if (Stopped()) return false;
            if (!WriteImage(ctx_.link, reporter, line_, image.path, image.type, image.progressStart, image.progressEnd))
                return false;
        }
        return true;
    }

    // Phase 12: the card restarts with its new firmware.
    bool Reset() {
        Progress(80);
        ctx_.inDmssMode = false;
        ctx_.inLoaderMode = false;
        Say(kResetModemAfter);
        if (!steps_.ResetAndReconnect()) {
            // A stop while the card was awaited ends the job as a failed download.
            if (Stopped()) return EndDownload(kDownloadFail, JobResult::FailPassesReset);
            return EndDownload(kResetFail, JobResult::FailAskReset);
        }
        host_.ShowLinePort(line_);
        Progress(81);
        return true;
    }

    // Phase 13.
    bool AfterDownload() {
        const RunTimeOptions options = host_.Options();
        if (options.versionCheck && options.saveLockInfo) {
            Say(kVersionCheck);
            steps_.RunDownloadCheck(100);
        }
        Progress(82);
        PutBackNvItem22(host_, line_);
        return RestoreAfterDownload(host_, line_);
    }

    JobHost& host_;
    int line_;
    LineContext& ctx_;
    LineSteps steps_;
    bool singleEfs_ = true;
};

}  // namespace

int RunDownloadJob(JobHost& host, int line) {
    DownloadJob(host, line).Run();
    return 0;
}

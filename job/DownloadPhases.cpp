#include "job/DownloadPhases.h"

#include <algorithm>
#include <ctime>

#include "job/DownloadJobTexts.h"
#include "job/ImageSetValidation.h"
#include "job/JobEnd.h"
#include "job/JobHost.h"
#include "job/JobRetry.h"
#include "job/LineNvHost.h"
#include "job/LineStatus.h"
#include "job/LineSteps.h"
#include "job/VersionSlots.h"
#include "nv/NvBackup.h"
#include "nv/NvRestore.h"
#include "platform/Clock.h"
#include "platform/ProductInfo.h"
#include "platform/TextFormat.h"
#include "records/LocalTime.h"

namespace {

constexpr uint16_t kNvItem22 = 22;
constexpr size_t kItem22CopySize = 50;
constexpr size_t kItem22KeptBytes = 22;
constexpr int kItem22Reads = 10;
constexpr int kItem22Writes = 3;

void Say(JobHost& host, int line, const BilingualText& text) {
    host.ShowLineMessage(line, text.In(host.TextLanguage()), true);
}

}  // namespace

void KeepNvItem22(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    std::array<uint8_t, 128> data{};
    for (int i = 0; i < kItem22Reads && !ctx.stopRequested.load(); ++i) {
        int16_t status = 0;
        if (ctx.link.NvRead(kNvItem22, data, status)) {
            ctx.nvItem22Data = data;
            ctx.nvItem22.fill(0);
            std::copy_n(data.begin(), kItem22KeptBytes, ctx.nvItem22.begin());
            ctx.nvItem22Kept = true;
            return;
        }
        ctx.link.StatusProbe();
    }
}

void PutBackNvItem22(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    if (!ctx.nvItem22Kept) return;
    std::array<uint8_t, 128> data = ctx.nvItem22Data;
    std::copy_n(ctx.nvItem22.begin(), kItem22CopySize, data.begin());
    for (int i = 0; i < kItem22Writes; ++i) {
        // The stopped job ends in the restore that follows, which writes nothing either.
        if (ctx.stopRequested.load()) return;
        int16_t status = 0;
        if (ctx.link.NvWrite(kNvItem22, data, status)) return;
        if (!Clock::SleepUnless(200, ctx.stopRequested)) return;
    }
}

void KeepCardInfo(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    UpgradeRecord& record = ctx.upgradeRecord;
    record.startTime = FormatLocalTime("%Y:%m:%d:%H:%M:%S", std::time(nullptr));
    record.toolVersion = kProductTitle;
    if (ctx.inDmssMode || ctx.inLoaderMode) return;
    record.imei = ctx.imeiText;
    record.versionBefore = VersionSlot(ctx.versionBlock, kReleaseVersionSlot);
    record.shortVersion = ShortVersion(record.versionBefore);
}

void KeepRecoveredCardInfo(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    LineSteps steps(host, line);
    UpgradeRecord& record = ctx.upgradeRecord;
    // Only an IMEI the check accepts is recorded; whatever else it read is not this
    // card's identity.
    record.imei = ThreeTries(ctx.stopRequested, 1000, [&] { return steps.CheckImei(); }) ? ctx.imeiText : std::string();
    // What it had before the download is gone with the downloader; the version it runs
    // now is the one it can show.
    steps.ReadCardVersion();
    record.versionBefore = ctx.cardVersionText;
    record.shortVersion = ShortVersion(record.versionBefore);
}

bool BackupBeforeDownload(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    const Language language = host.TextLanguage();
    if (!CreateDirectoryIfMissing(ctx.settings.nvDir, host.Prompt(), line, language)) {
        EndDownloadJob(host, line, kCannotCreateNvDirectoryDownload.In(language), JobResult::FailAskReset);
        return false;
    }
    Say(host, line, kCreateNvDirectorySuccess);
    LineNvHost nvHost(host);
    if (!NvBackup(nvHost, ctx.link, line, ctx.settings.nvBackupPath, NvJobKind::kDownloadJob)) {
        EndDownloadJob(host, line, ctx.link.GetErrorText(), JobResult::FailAskReset);
        return false;
    }
    return true;
}

bool RestoreAfterDownload(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    const NvHandling nvHandling = host.Options().nvHandling;
    LineNvHost nvHost(host);
    // A refused or failed restore ends the job with the text that says why, when it gave one.
    std::string why;
    auto failText = [&](const BilingualText& text) {
        return why.empty() ? std::string(text.In(host.TextLanguage())) : why;
    };
    if (UsesLineBackup(nvHandling)) {
        Say(host, line, kRestoreNvDownload);
        // The line's own backup, made before this download: checked against the card's
        // IMEI before anything is written (a card met in the downloader had no backup
        // made in this job).
        NvRestoreOptions options{NvSource::kLineBackup, nvHandling, NvJobKind::kDownloadJob};
        if (ctx.stopRequested.load() || !NvRestore(nvHost, ctx.link, line, ctx.settings.nvBackupPath, options, &why)) {
            EndDownloadJob(host, line, failText(kRestoreNvFailDownload), JobResult::FailAskReset);
            return false;
        }
    } else if (nvHandling == NvHandling::DefaultNvFile) {
        Say(host, line, kLoadNvDownload);
        NvRestoreOptions options{NvSource::kDefaultNvFile, nvHandling, NvJobKind::kDownloadJob};
        if (ctx.stopRequested.load() ||
            !NvRestore(nvHost, ctx.link, line, host.Line(0).settings.defaultNvPath, options, &why)) {
            EndDownloadJob(host, line, failText(kLoadNvFailDownload), JobResult::FailAskReset);
            return false;
        }
    }
    return true;
}

void FinishDownloadJob(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    LineSteps steps(host, line);

    // The card comes back when it comes back; only the line's stop ends the wait.
    host.SetLineProgress(line, 95);
    CardReturnWait wait;
    wait.pause = SearchPause::BeforeEachSearch;
    wait.dataPortRetryMs = 1000;
    wait.noAnswerPauseMs = 1000;
    const std::atomic<bool>& stop = ctx.stopRequested;
    if (!WaitForCardReturn(host, steps, wait) || !Clock::SleepUnless(2000, stop)) {
        EndDownloadJob(host, line, kDownloadFail.In(host.TextLanguage()), JobResult::FailPassesReset);
        return;
    }
    host.SetLineProgress(line, 96);

    std::string versionAfter;
    ThreeTries(stop, 1000, [&] { return steps.ProbeCard(); });
    versionAfter = VersionSlot(ctx.versionBlock, kReleaseVersionSlot);
    // Until the success is recorded a stop fails the job; afterwards it only cuts the
    // switch-back short (each command still goes out once, unanswered) and the job ends
    // with its success.
    if (stop.load()) {
        EndDownloadJob(host, line, kDownloadFail.In(host.TextLanguage()), JobResult::FailPassesReset);
        return;
    }

    // The record and the count under the record lock; the panel is told only after the
    // lock is left, since the interface thread may be waiting for it (an export). A
    // record that was not written leaves the card's Pass as it is; the station reports
    // it after the job.
    ctx.upgradeRecord.versionAfter = versionAfter;
    if (RecordLineAttempt(host, line, true)) Say(host, line, kWriteRecordSuccess);

    Say(host, line, kCloseDownMode);
    if (!ThreeTries(stop, 5000, [&] { return ctx.link.SetDownloadSwitch(0); })) Say(host, line, kCloseDownModeFail);
    Say(host, line, kEnableAutoRun);
    if (!ThreeTries(stop, 5000, [&] { return ctx.link.SetAutorun(1); })) Say(host, line, kEnableAutoRunFail);
    SendAt(steps, "AT+XCDRUN=F");
    Clock::SleepUnless(2000, stop);
    SendAt(steps, "AT+XCDRUN=9");
    Clock::SleepUnless(2000, stop);

    host.SetLineProgress(line, 97);
    host.SetLineProgress(line, 98);
    Clock::SleepUnless(1000, stop);
    host.ShowCounts();
    host.SetLineProgress(line, 99);
    Clock::SleepUnless(1000, stop);

    const uint32_t seconds = Clock::Since(ctx.jobStartMs) / 1000;
    host.SetLineProgress(line, 100);
    ctx.jobFinished = true;
    std::string text = StringPrintf(kLineSuccess.In(host.TextLanguage()), line + 1, static_cast<int>(seconds / 60),
                                    static_cast<int>(seconds % 60));
    EndDownloadJob(host, line, text, JobResult::Success);
}

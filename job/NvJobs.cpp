#include "job/NvJobs.h"

#include <array>

#include "job/ImageSetValidation.h"
#include "job/JobEnd.h"
#include "job/JobHost.h"
#include "job/JobTexts.h"
#include "job/LineNvHost.h"
#include "job/LineStatus.h"
#include "job/LineSteps.h"
#include "nv/NvBackup.h"
#include "nv/NvRestore.h"

namespace {

constexpr uint8_t kLockInfoCheckSub = 0x3C;

// With version check and lock information both on, the card's download check runs with
// the release's location record first; its verdict is not used.
void LockInfoCheck(JobHost& host, int line, const BilingualText& text) {
    RunTimeOptions options = host.Options();
    if (!options.versionCheck || !options.saveLockInfo) return;
    LineSteps steps(host, line);
    std::array<uint8_t, 128> record{};
    steps.ReadLocationRecord(record);
    host.ShowLineMessage(line, text.In(host.TextLanguage()), true);
    host.Line(line).link.DownloadCheck(record, kLockInfoCheckSub);
}

// A failed NV step ends the job with the text that says why, when it gave one, so the
// panel keeps the reason; otherwise with the job's own failure text.
void EndFailed(JobHost& host, int line, const std::string& why, const BilingualText& jobText, JobResult result) {
    EndLineJob(host, line, why.empty() ? std::string(jobText.In(host.TextLanguage())) : why, result);
}

}  // namespace

// The end step sets the verdict (Pass, Fail or Stopped) before it releases the line; it
// is not set again afterwards, when the line may already run its next job.

int RunBackupJob(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    const Language language = host.TextLanguage();
    host.SetLineStatus(line, LineStatus::Running);
    uint32_t esn = 0;
    ctx.link.GetEsn(esn);

    if (!CreateDirectoryIfMissing(ctx.settings.nvDir, host.Prompt(), line, language)) {
        EndLineJob(host, line, kCannotCreateNvDirectory.In(language), JobResult::FailAskReset);
        return 0;
    }
    LockInfoCheck(host, line, kVersionCheckBackup);

    host.ShowLineMessage(line, kBackupNvStart.In(language), true);
    LineNvHost nvHost(host);
    if (ctx.stopRequested.load()) {
        EndLineJob(host, line, kBackupNvFail.In(language), JobResult::FailPassesReset);
        return 0;
    }
    if (!NvBackup(nvHost, ctx.link, line, ctx.settings.nvBackupPath, NvJobKind::kNvJob)) {
        // The backup leaves why it failed as the link's error text.
        EndFailed(host, line, ctx.link.GetErrorText(), kBackupNvFail, JobResult::FailPassesReset);
        return 0;
    }
    EndLineJob(host, line, kBackupNvSuccess.In(language), JobResult::SuccessToo);
    return 0;
}

int RunRestoreJob(JobHost& host, int line) {
    LineContext& ctx = host.Line(line);
    const Language language = host.TextLanguage();
    host.SetLineStatus(line, LineStatus::Running);
    LockInfoCheck(host, line, kVersionCheckRestore);

    const NvHandling nvHandling = host.Options().nvHandling;
    LineNvHost nvHost(host);
    std::string why;
    if (UsesLineBackup(nvHandling)) {
        host.ShowLineMessage(line, kRestoreNvStart.In(language), true);
        // The line's own backup: checked against the card's IMEI before anything is written.
        NvRestoreOptions options{NvSource::kLineBackup, nvHandling, NvJobKind::kNvJob};
        if (ctx.stopRequested.load() || !NvRestore(nvHost, ctx.link, line, ctx.settings.nvBackupPath, options, &why)) {
            EndFailed(host, line, why, kRestoreNvFail, JobResult::FailAskReset);
            return 0;
        }
    } else if (nvHandling == NvHandling::DefaultNvFile) {
        host.ShowLineMessage(line, kLoadDefaultNvStart.In(language), true);
        // A default NV file is meant for any card: no IMEI check, no RF files.
        NvRestoreOptions options{NvSource::kDefaultNvFile, nvHandling, NvJobKind::kNvJob};
        if (ctx.stopRequested.load() ||
            !NvRestore(nvHost, ctx.link, line, host.Line(0).settings.defaultNvPath, options, &why)) {
            EndFailed(host, line, why, kLoadDefaultNvFail, JobResult::FailAskReset);
            return 0;
        }
    }
    EndLineJob(host, line, kRestoreNvSuccess.In(language), JobResult::Success);
    return 0;
}

int RunRestoreArchivedJob(JobHost& host, int line, const std::string& archivedFile) {
    LineContext& ctx = host.Line(line);
    const Language language = host.TextLanguage();
    host.SetLineStatus(line, LineStatus::Running);
    LockInfoCheck(host, line, kVersionCheckRestore);
    // An archived backup is one card's own: only the IMEI choice of the handling applies.
    const NvHandling nvHandling =
        host.Options().nvHandling == NvHandling::RfOnly ? NvHandling::RfOnly : NvHandling::RfAndImei;
    host.ShowLineMessage(line, kRestoreNvStart.In(language), true);
    LineNvHost nvHost(host);
    std::string why;
    if (ctx.stopRequested.load() ||
        !RestoreArchivedBackup(nvHost, ctx.link, line, archivedFile, nvHandling, NvJobKind::kNvJob, &why)) {
        EndFailed(host, line, why, kRestoreNvFail, JobResult::FailAskReset);
        return 0;
    }
    EndLineJob(host, line, kRestoreNvSuccess.In(language), JobResult::Success);
    return 0;
}

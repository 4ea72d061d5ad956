#include "job/JobEnd.h"

#include "fleet/FleetOutbox.h"
#include "job/JobHost.h"
#include "job/JobTexts.h"
#include "job/LineStatus.h"
#include "platform/DebugOutput.h"
#include "platform/TextFormat.h"
#include "records/RecordLock.h"
#include "records/UpgradeCounters.h"
#include "records/UpgradeRecordStore.h"

void EndDownloadJob(JobHost& host, int line, const std::string& text, JobResult result) {
    if (host.ActionLogOn()) {
        host.ShowLineMessage(line, text, true);
        host.SaveActionLog(line);
    }
    host.ShowLineMessage(line, text, true);
    ReleaseLine(host, line, result, host.Line(line).link.Mode(), JobKind::Download, text);
}

void EndLineJob(JobHost& host, int line, const std::string& text, JobResult result) {
    host.ShowLineMessage(line, text, true);
    host.SaveActionLog(line);
    host.ShowLineMessage(line, text, true);
    ReleaseLine(host, line, result, host.Line(line).link.Mode(), JobKind::Other, text);
}

namespace {

// Resets the card in the protocol the link talks: the downloader and the RAM loader
// ignore the normal firmware's reset. Failures are not reported; the watch finds the
// card again or not.
void ResetCardInItsMode(DiagLink& link, int32_t linkMode) {
    switch (linkMode) {
        case DiagLinkCore::kModeDmss: link.DmssReset(); break;
        case DiagLinkCore::kModeStream: link.StreamReset(); break;
        default: link.ResetCard(); break;
    }
}

}  // namespace

bool RecordLineAttempt(JobHost& host, int line, bool succeeded) {
    LineContext& ctx = host.Line(line);
    ctx.upgradeRecord.succeeded = succeeded;
    UpgradeRecordStore* store = host.RecordStore();
    FleetOutbox* outbox = host.Outbox();
    std::string report;
    std::string outboxProblem;
    bool recorded = false;
    {
        RecordLock::Guard guard(host.RecordLockRef());
        host.Counters().CountAttempt(succeeded);
        if (store != nullptr) {
            // The end time is fixed here so that the outbox's copy is the stored line itself.
            UpgradeRecord stamped = ctx.upgradeRecord;
            if (stamped.endTime.empty()) stamped.endTime = RecordTimeNow();
            recorded = store->AppendRecord(stamped, &report);
            // Only a record the local store holds goes out; a failed outbox write leaves
            // the job's result alone (the local store is the station's record).
            if (recorded && outbox != nullptr &&
                !outbox->Add(line, stamped, FormatRecordLine(stamped, store->Identity().MachineId(), {}),
                             &outboxProblem))
                WriteDebugOutput("Line" + std::to_string(line + 1) +
                                 ": the record was not put in the fleet outbox: " + outboxProblem);
        }
    }
    if (store != nullptr && !recorded)
        ctx.recordFailure = StringPrintf(kRecordNotWritten.In(host.TextLanguage()), line + 1, report.c_str());
    return recorded;
}

void ReleaseLine(JobHost& host, int line, JobResult result, int32_t linkMode, JobKind kind,
                 const std::string& endText) {
    LineContext& ctx = host.Line(line);
    const bool succeeded = result == JobResult::Success || result == JobResult::SuccessToo;
    // A job the operator stopped shows that, not a fault of the card; what is done with
    // the card still follows the result.
    const LineStatus verdict = succeeded                  ? LineStatus::Pass
                               : ctx.stopRequested.load() ? LineStatus::Stopped
                                                          : LineStatus::Fail;
    host.SetLineVerdict(line, verdict, endText, ctx.imeiText);
    switch (result) {
        case JobResult::Success:
        case JobResult::SuccessToo:
        case JobResult::Fail: break;
        case JobResult::FailReset:
        case JobResult::FailPassesReset:
            ctx.cardPresence = kNoCardAnswering;
            ResetCardInItsMode(ctx.link, linkMode);
            break;
        case JobResult::FailAskReset:
            if (linkMode == DiagLinkCore::kModeDmss)
                host.Prompt().Tell(StringPrintf(kManualResetPrompt.In(host.TextLanguage()), line + 1));
            break;
    }

    // The bar tells how far the job got: full at a success, where it stopped otherwise.
    if (succeeded) host.SetLineProgress(line, 100);

    if (kind == JobKind::Download && result != JobResult::Success) {
        // The failure record and the counted attempt; the count boxes are refreshed only
        // after the lock is left (the export buttons take it on the interface thread).
        RecordLineAttempt(host, line, false);
        host.ShowCounts();
    }

    host.ResumeWatch(line);
    host.ClearBusy(line);
    host.SetLineControls(line, true);
}

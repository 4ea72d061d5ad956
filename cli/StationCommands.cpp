// The station commands: the line's device watch and its Backup NV and Restore NV jobs,
// run by the same view core as the desktop with a console front.
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/CMultiCDMADownLoadView.h"
#include "app/ConsoleFront.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "cli/CliCommand.h"
#include "cli/CliCommon.h"
#include "cli/StationInterrupts.h"
#include "cli/StationRun.h"
#include "job/NvJobs.h"
#include "platform/Clock.h"

namespace {

// Which job RunStation runs. Only Watch accepts several lines.
enum class StationJob { Watch, BackupNv, RestoreNv };

// The gap between the starts of the watches of several lines, as at the desktop's start-up.
constexpr uint32_t kWatchStartGapMs = 100;

// Seconds to wait for the line's card; running out of time exits with kNoCard.
const CliOption kWaitOption{"wait", "SECONDS", "how long to wait for the card to be Ready (default 60; exit 3)"};
const CliOption kDefaultNvOption{"default-nv", "FILE", "the default NV file restored with --nv-handling 3"};
const CliOption kFromOption{"from", "FILE", "restore this archived backup instead of the line's backup"};
const CliOption kAcceptOtherImeiOption{
    "accept-other-imei", "",
    "restore even a backup whose IMEI is not the card's, or into a card without a valid IMEI (repairs only)"};
const CliOption kForOption{"for", "SECONDS", "watch this long, then end (default: until interrupted)"};

const CliOption kWatchLinesOption{"lines", "N,N,...", "watch these lines at once instead of one --line"};

// The watched lines: --lines N,N,... (watch only) or the one --line N.
std::optional<std::vector<int>> ChosenLines(const CliArgs& args, StationJob job) {
    // --lines is honoured only for the watch. The other jobs ignore it and go through
    // RequiredLine.
    if (job == StationJob::Watch && args.Has("lines")) {
        std::vector<int> lines;
        std::string problem;
        if (args.Has("line")) {
            // UsageError's return value is dropped here; the empty optional is what makes the
            // caller exit with kUsage.
            UsageError("--lines N,N,... takes lines 1 to 8, each once, in place of --line");
            return std::nullopt;
        }
        if (!ParseLines(args.Get("lines"), lines, &problem)) {
            UsageError("--lines " + args.Get("lines") + ": " + problem);
            return std::nullopt;
        }
        return lines;
    }
    const std::optional<int> line = RequiredLine(args);
    if (!line) return std::nullopt;
    // A single --line becomes a one-element list, so the watch loop below handles both forms
    // alike.
    return std::vector<int>{*line};
}

// Checks run in this order: lines, station numbers, common options, then the --from file. The
// station is opened only after all of them pass.
int RunStation(const CliArgs& args, StationJob job) {
    const std::optional<std::vector<int>> chosenLines = ChosenLines(args, job);
    if (!chosenLines) return cli_exit::kUsage;
    const std::vector<int>& lines = *chosenLines;
    // The backup and restore jobs use only this first line. Several lines occur only in the watch.
    const int line = lines.front();
    StationNumbers numbers;
    if (!ReadStationNumbers(args, numbers)) return cli_exit::kUsage;
    if (!ApplyCommonOptions(args)) return cli_exit::kUsage;
    const std::string from = args.Get("from");
    if (!from.empty() && !std::filesystem::is_regular_file(from)) return UsageError("no backup file " + from);

    StationRun station(args);
    // When several lines are watched, Open gets -1 instead of a single line.
    if (!station.Open(lines.size() == 1 ? line : -1)) return cli_exit::kUsage;
    // A failing NV option check returns its own exit code directly.
    if (int code = station.ApplyNvOptions(numbers.nvHandling, job == StationJob::RestoreNv); code != cli_exit::kOk)
        return code;
    ConsoleFront& front = station.Front();
    CMultiCDMADownLoadDoc& doc = station.Doc();

    int code = cli_exit::kOk;
    CMultiCDMADownLoadView& view = station.OpenView(false);
    for (int watched : lines) {
        // Apart, so that the watches' rounds do not all fall on the same moment.
        if (watched != line) Clock::Sleep(kWatchStartGapMs);
        view.StartDeviceWatch(watched);
    }

    if (job == StationJob::Watch) {
        // Watching has no job to stop: the first interrupt ends it as --for does.
        const long forSeconds = numbers.forSeconds;
        // A negative --for means no limit; the end time is then unused. Interrupts and the
        // deadline are polled every 50 ms.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(forSeconds < 0 ? 0 : forSeconds);
        while (!StationInterrupted() && (forSeconds < 0 || std::chrono::steady_clock::now() < end))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (!station.WaitForCards({line}, numbers.waitSeconds)) {
        const bool interrupted = StationInterrupted();
        front.Result(line + 1, interrupted ? kResultStopped : "no card");
        // An interrupt exits kFailed; running out of wait time exits kNoCard, which is exit 3.
        code = interrupted ? cli_exit::kFailed : cli_exit::kNoCard;
    } else {
        doc.Line(line).operationMode = job == StationJob::BackupNv ? OperationMode::BackupNv : OperationMode::RestoreNv;
        CMultiCDMADownLoadView::JobEntry entry;
        // With --from, the job restores that archived file; otherwise the entry is left empty.
        if (!from.empty())
            entry = [from](JobHost& host, int jobLine) { return RunRestoreArchivedJob(host, jobLine, from); };
        if (!station.StartLine(line, entry)) {
            front.Result(line + 1, "not started");
            code = cli_exit::kUsage;  // the start check said why
        } else {
            std::string result;
            // The callback records the released line's result. JoinJob then waits for the job to
            // end before the result is printed.
            station.WaitForReleases({line}, [&](int released) { result = station.ReleasedResult(released); });
            view.JoinJob(line);
            front.Result(line + 1, result);
            // Only a Pass result exits kOk; any other result exits kFailed.
            code = result == kResultPass ? cli_exit::kOk : cli_exit::kFailed;
        }
    }
    // Reached on every path once the view is open: the watches are stopped before the station is
    // closed.
    view.StopDeviceWatches();
    station.Close();
    return code;
}

// Options are ordered as --line, then the shared station options, then the command's own extras.
std::vector<CliOption> StationOptions(std::vector<CliOption> extra) {
    std::vector<CliOption> options = {kLineOption};
    const std::vector<CliOption> common = StationRunOptions();
    options.insert(options.end(), common.begin(), common.end());
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

CliRegistration watchCommand{
    CliCommand{"watch", "", "run the device watch of a line (or of several) and print its panel as it changes",
               StationOptions({kWatchLinesOption, kForOption}),
               [](const CliArgs& args) { return RunStation(args, StationJob::Watch); }}};

CliRegistration backupCommand{CliCommand{
    "backup-nv", "", "wait for the line's card, back up its NV items and RF files (exit 0 Pass, 1 Fail, 3 no card)",
    StationOptions({kWaitOption, kNvDirOption}),
    [](const CliArgs& args) { return RunStation(args, StationJob::BackupNv); }}};

CliRegistration restoreCommand{
    CliCommand{"restore-nv", "", "wait for the line's card, restore its NV backup (exit 0 Pass, 1 Fail, 3 no card)",
               StationOptions({kWaitOption, kNvDirOption, kNvHandlingOption, kDefaultNvOption, kFromOption,
                               kAcceptOtherImeiOption}),
               [](const CliArgs& args) { return RunStation(args, StationJob::RestoreNv); }}};

}  // namespace

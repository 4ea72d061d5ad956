// The download commands: `mcdl download` runs the Download job on one line, `mcdl run`
// does Start All over several lines bound to their cards. Both run on the view core
// with a console front, as the desktop's START does.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "app/CMultiCDMADownLoadView.h"
#include "app/ConsoleFront.h"
#include "app/JsonWriter.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/ViewCommands.h"
#include "cli/CliCommand.h"
#include "cli/CliCommon.h"
#include "cli/StationInterrupts.h"
#include "cli/StationRun.h"
#include "job/DownloadJob.h"
#include "platform/Clock.h"

namespace {

// Pause after each line that starts in the Start All loop, so successive starts are spaced apart.
constexpr uint32_t kStartGapMs = 100;

const CliOption kFirmwareOption{"firmware", "DIR", "the firmware release directory (checked as SW Directory does)"};
const CliOption kDefaultNvOption{"default-nv", "FILE", "the default NV file written with --nv-handling 3"};
const CliOption kNoEfsOption{"no-efs", "", "leave the EFS images out (dsp2.mbn is the last image)"};
const CliOption kNoVersionCheckOption{"no-version-check", "",
                                      "skip the card's download checks (the release version gate still runs)"};
const CliOption kLangOption{"lang", "en|zh", "language of the texts (default: the stored setting)"};
const CliOption kWaitOption{"wait", "SECONDS", "how long to wait for the cards to be Ready (default 60; exit 3)"};

// What one line did, for the summary.
struct LineOutcome {
    // A line that is never reached by a start keeps "no card"; if nothing started and nothing was
    // stopped, this leads to exit code 3.
    std::string result = "no card";
    std::string recordFailure;  // the report when the job's upgrade record was not written
    // Taken just before StartLine, so a line's time includes its start.
    uint32_t startMs = 0;
    // Whole seconds from start to release, truncated: 90500 ms gives 90.
    uint32_t seconds = 0;
    // True only when StartLine succeeded; the summary shows IMEI and version before only for such
    // lines.
    bool started = false;
};

// A multi-line report on one summary line.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ' ';
            continue;
        }
        line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void PrintSummary(bool json, CMultiCDMADownLoadDoc& doc, const std::vector<int>& lines,
                  const std::map<int, LineOutcome>& outcomes) {
    // The column header is printed only for the text table; JSON has one object per line.
    if (!json)
        std::printf("%-5s %-16s %-24s %-24s %-8s %s\n", "line", "IMEI", "version before", "version after", "result",
                    "time");
    for (int line : lines) {
        // Every listed line has an entry, because RunDownloads fills outcomes before any line
        // starts.
        const LineOutcome& o = outcomes.at(line);
        const UpgradeRecord& r = doc.Line(line).upgradeRecord;
        const std::string imei = o.started ? r.imei : "";
        const std::string before = o.started ? r.versionBefore : "";
        // The version after is shown only on a pass.
        const std::string after = o.result == kResultPass ? r.versionAfter : "";
        if (json) {
            JsonObject summary;
            summary.String("event", "summary")
                .Number("line", line + 1)
                .String("imei", imei)
                .String("versionBefore", before)
                .String("versionAfter", after)
                .String("result", o.result)
                .Number("seconds", o.seconds);
            // "recorded" appears only for started lines; a line that never ran has nothing to
            // record.
            if (o.started) summary.Bool("recorded", o.recordFailure.empty());
            if (!o.recordFailure.empty()) summary.String("recordFailure", o.recordFailure);
            std::printf("%s\n", summary.Text().c_str());
        } else {
            // Lines are 0-based inside and printed 1-based; 125 seconds prints as "2m05s".
            std::printf("%-5d %-16s %-24s %-24s %-8s %um%02us\n", line + 1, imei.empty() ? "-" : imei.c_str(),
                        before.empty() ? "-" : before.c_str(), after.empty() ? "-" : after.c_str(), o.result.c_str(),
                        o.seconds / 60, o.seconds % 60);
            if (!o.recordFailure.empty()) std::printf("      not recorded: %s\n", OneLine(o.recordFailure).c_str());
        }
    }
    std::fflush(stdout);
}

// The order is fixed: every option is checked, the station is opened and the doc is configured
// before any device watch starts, so usage problems exit 2 before a card is touched.
int RunDownloads(const CliArgs& args, const std::vector<int>& lines) {
    StationNumbers numbers;
    if (!ReadStationNumbers(args, numbers)) return cli_exit::kUsage;
    if (!args.Has("firmware") || args.Get("firmware").empty()) return UsageError("--firmware DIR is needed");
    const std::string lang = args.Get("lang");
    if (args.Has("lang") && lang != "en" && lang != "zh") return UsageError("--lang is en or zh");
    if (!ApplyCommonOptions(args)) return cli_exit::kUsage;

    StationRun station(args);
    // With several lines, -1 is passed instead of a line.
    if (!station.Open(lines.size() == 1 ? lines.front() : -1)) return cli_exit::kUsage;
    ConsoleFront& front = station.Front();
    CMultiCDMADownLoadDoc& doc = station.Doc();

    if (int code = station.ApplyNvOptions(numbers.nvHandling, true); code != cli_exit::kOk) return code;
    if (args.Has("no-efs")) doc.options.downloadEfs = false;
    if (args.Has("no-version-check")) doc.options.versionCheck = false;
    if (args.Has("lang")) doc.language = lang == "zh" ? Language::Chinese : Language::English;
    // The release as the SW Directory button takes it; a missing file was shown.
    if (!ApplyFirmwareDirectory(doc, args.Get("firmware"), front)) return cli_exit::kUsage;

    std::map<int, LineOutcome> outcomes;
    // Pre-filled, so lines that never start still have a row in the summary.
    for (int line : lines) outcomes[line] = LineOutcome{};
    CMultiCDMADownLoadView& view = station.OpenView(true);
    view.SetDownloadJob(&RunDownloadJob);
    for (int line : lines) {
        // Sets the Download mode on all kLineCount lines of the doc, not only the listed ones.
        for (int i = 0; i < kLineCount; ++i) doc.Line(i).operationMode = OperationMode::Download;
        view.StartDeviceWatch(line);
    }
    station.WaitForCards(lines, numbers.waitSeconds);

    // Start All over the lines whose card is Ready, 100 ms apart.
    bool anyStarted = false, refused = false;
    for (int line : lines) {
        LineOutcome& o = outcomes[line];
        // After an interrupt, the lines not yet reached are marked Stopped and skipped; lines
        // already started keep their outcome.
        if (StationInterrupted()) o.result = kResultStopped;  // still waiting for its card
        if (StationInterrupted() || !station.LineReady(line)) continue;
        o.startMs = Clock::NowMs();
        if (!station.StartLine(line)) {
            o.result = "not started";  // the start check said why
            refused = true;
            continue;
        }
        o.started = anyStarted = true;
        Clock::Sleep(kStartGapMs);
    }

    // Until every started line has been released; the first interrupt stops them all.
    std::vector<int> started;
    for (int line : lines)
        if (outcomes[line].started) started.push_back(line);
    // Called once for each released line, with the elapsed time computed from startMs.
    station.WaitForReleases(started, [&](int line) {
        LineOutcome& o = outcomes[line];
        o.seconds = Clock::Since(o.startMs) / 1000;
        o.result = station.ReleasedResult(line);
    });
    // Jobs are joined and watches stopped before recordFailure is read below.
    for (int line : lines) view.JoinJob(line);
    view.StopDeviceWatches();
    // Only a started line can carry a record failure.
    for (int line : lines)
        if (outcomes[line].started) outcomes[line].recordFailure = doc.Line(line).recordFailure;

    std::string now, all;
    view.Counters().FormatCounts(now, all);
    front.Note("counts " + now + " now, " + all + " in all");
    for (int line : lines) front.Result(line + 1, outcomes[line].result);
    station.FinishDisplay();  // the table goes below the rows' last state
    PrintSummary(args.Has("json"), doc, lines, outcomes);

    const bool allPassed =
        std::all_of(lines.begin(), lines.end(), [&](int line) { return outcomes[line].result == kResultPass; });
    // Lines that never started have an empty recordFailure, so they do not spoil this check.
    const bool allRecorded =
        std::all_of(lines.begin(), lines.end(), [&](int line) { return outcomes[line].recordFailure.empty(); });
    // Exit codes: all passed gives 0, or 4 with a missing record. Otherwise the code is 1, unless
    // nothing started and nothing was stopped; then it is 2 when a start was refused and 3 when
    // there was no card. Example: one line refused and one without a card gives 2; one passed and
    // one without a card gives 1.
    int code = cli_exit::kFailed;
    if (allPassed) {
        // A pass whose record is missing is not silent: the upgrade happened, the proof of it did not.
        code = allRecorded ? cli_exit::kOk : cli_exit::kNotRecorded;
    } else if (!station.Stopping() && !StationInterrupted() && !anyStarted) {
        // Nothing ran and nobody stopped it: the lines were refused or had no card.
        code = refused ? cli_exit::kUsage : cli_exit::kNoCard;
    }
    // Closed after the exit code is decided, and only on this path; the early returns above skip
    // it.
    station.Close();
    return code;
}

std::vector<CliOption> DownloadOptions(std::vector<CliOption> options) {
    // The caller's line option comes first, then the download options, then the station options;
    // help lists them in this order.
    options.insert(options.end(), {kFirmwareOption, kNvHandlingOption, kNvDirOption, kDefaultNvOption, kNoEfsOption,
                                   kNoVersionCheckOption, kLangOption, kWaitOption});
    const std::vector<CliOption> common = StationRunOptions();
    options.insert(options.end(), common.begin(), common.end());
    return options;
}

int DownloadCommand(const CliArgs& args) {
    const std::optional<int> line = RequiredLine(args);
    if (!line) return cli_exit::kUsage;
    return RunDownloads(args, {*line});
}

int RunCommand(const CliArgs& args) {
    std::vector<int> lines;
    std::string problem;
    // --lines is required here; ParseLines's reason is appended to the error.
    if (!args.Has("lines")) return UsageError("--lines N,N,... is needed (lines 1 to 8, each once)");
    if (!ParseLines(args.Get("lines"), lines, &problem))
        return UsageError("--lines " + args.Get("lines") + ": " + problem);
    return RunDownloads(args, lines);
}

// Registered during static initialisation, before main looks up the command.
CliRegistration downloadCommand{
    CliCommand{"download", "",
               "wait for the line's card and re-flash it with the release, keeping its NV data "
               "(exit 0 Pass, 1 Fail or stopped, 2 usage or release problem, 3 no card, 4 passed but not recorded)",
               DownloadOptions({kLineOption}), &DownloadCommand}};

CliRegistration runCommand{CliCommand{
    "run", "",
    "Start All over the listed lines: wait for their cards, download them at once and print one row per line "
    "(exit 0 only when every line passed and was recorded, 4 when every line passed but a record is missing)",
    DownloadOptions({kRunLinesOption}), &RunCommand}};

}  // namespace

// The download commands: `mcdl download` runs the Download job on one line, `mcdl run`
// does Start All over several lines bound to their cards. Both run on the view core
// with a console front, as the desktop's START does.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "app/AppPaths.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/ConsoleFront.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/SingleInstance.h"
#include "app/ViewCommandTexts.h"
#include "app/ViewCommands.h"
#include "cli/CliCommand.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "cli/StationSession.h"
#include "device/LineBinding.h"
#include "job/DownloadJob.h"
#include "job/LineStatus.h"
#include "platform/Clock.h"
#include "platform/RegistrySource.h"

namespace {

constexpr long kDefaultWaitSeconds = 60;
constexpr uint32_t kStartGapMs = 100;

// Ctrl-C (or SIGTERM) once: the stop button of every running line; twice: out at once.
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnDownloadInterrupt(int) {
    if (g_interrupts.fetch_add(1) >= 1) ::_exit(cli_exit::kFailed);
}

const CliOption kLineOption{"line", "N", "the line, 1 to 8"};
const CliOption kLinesOption{"lines", "N,N,...", "the lines to run, each bound to its card with `mcdl bind`"};
const CliOption kFirmwareOption{"firmware", "DIR", "the firmware release directory (checked as SW Directory does)"};
const CliOption kNvHandlingOption{
    "nv-handling", "0-3", "0 nothing, 1 RF parameters, 2 RF parameters and IMEI (default), 3 the default NV file"};
const CliOption kNvDirOption{"nv-dir", "DIR",
                             "NV backup directory, created when missing (default: the program directory)"};
const CliOption kDefaultNvOption{"default-nv", "FILE", "the default NV file written with --nv-handling 3"};
const CliOption kNoEfsOption{"no-efs", "", "leave the EFS images out (dsp2.mbn is the last image)"};
const CliOption kNoVersionCheckOption{"no-version-check", "",
                                      "skip the card's download checks (the release version gate still runs)"};
const CliOption kLangOption{"lang", "en|zh", "language of the texts (default: the stored setting)"};
const CliOption kWaitOption{"wait", "SECONDS", "how long to wait for the cards to be Ready (default 60; exit 3)"};
const CliOption kJsonOption{"json", "", "print one JSON object per event"};
const CliOption kYesOption{"yes", "", "answer yes/no questions with yes"};
const CliOption kProgramDirOption{"program-dir", "DIR", "program directory (default $MCDL_PROGRAM_DIR)"};
const CliOption kSystemDirOption{"system-dir", "DIR",
                                 "system directory: counters and records (default $MCDL_SYSTEM_DIR)"};
const CliOption kRegistryOption{"registry", "DIR",
                                "registry tree of the cards' ports (default $MCDL_REGISTRY; none: sysfs)"};

int Usage(const std::string& text) {
    std::cerr << "mcdl: " << text << "\n";
    return cli_exit::kUsage;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// "1,2,4" -> line indexes 0, 1, 3; false on anything else (or a line twice).
bool ParseLines(const std::string& text, std::vector<int>& lines) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.size() != 1 || item[0] < '1' || item[0] > '8') return false;
        int line = item[0] - '1';
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return false;
        lines.push_back(line);
    }
    return !lines.empty();
}

// What one line did, for the summary.
struct LineOutcome {
    std::string result = "no card";
    uint32_t startMs = 0;
    uint32_t seconds = 0;
    bool started = false;
    bool ended = false;
};

void PrintSummary(bool json, const CMultiCDMADownLoadDoc& doc, const std::vector<int>& lines,
                  const std::map<int, LineOutcome>& outcomes) {
    if (!json)
        std::printf("%-5s %-16s %-24s %-24s %-8s %s\n", "line", "IMEI", "version before", "version after", "result",
                    "time");
    for (int line : lines) {
        const LineOutcome& o = outcomes.at(line);
        const UpgradeRecord& r = const_cast<CMultiCDMADownLoadDoc&>(doc).Line(line).upgradeRecord;
        const std::string imei = o.started ? r.imei : "";
        const std::string before = o.started ? r.versionBefore : "";
        const std::string after = o.result == "Pass" ? r.versionAfter : "";
        if (json) {
            std::printf(
                "{\"event\":\"summary\",\"line\":%d,\"imei\":%s,\"versionBefore\":%s,\"versionAfter\":%s,"
                "\"result\":%s,\"seconds\":%u}\n",
                line + 1, ConsoleFront::JsonString(imei).c_str(), ConsoleFront::JsonString(before).c_str(),
                ConsoleFront::JsonString(after).c_str(), ConsoleFront::JsonString(o.result).c_str(), o.seconds);
        } else {
            std::printf("%-5d %-16s %-24s %-24s %-8s %um%02us\n", line + 1, imei.empty() ? "-" : imei.c_str(),
                        before.empty() ? "-" : before.c_str(), after.empty() ? "-" : after.c_str(), o.result.c_str(),
                        o.seconds / 60, o.seconds % 60);
        }
    }
    std::fflush(stdout);
}

int RunDownloads(const CliArgs& args, const std::vector<int>& lines) {
    long waitSeconds = kDefaultWaitSeconds, nvHandling = -1;
    if (!args.GetInt("wait", 0, 86400, waitSeconds) || !args.GetInt("nv-handling", 0, 3, nvHandling))
        return cli_exit::kUsage;
    if (!args.Has("firmware") || args.Get("firmware").empty()) return Usage("--firmware DIR is needed");
    const std::string lang = args.Get("lang");
    if (args.Has("lang") && lang != "en" && lang != "zh") return Usage("--lang is en or zh");
    if (!ApplyCommonOptions(args)) return cli_exit::kUsage;

    const AppPaths paths = StationPathsFrom(args);
    SingleInstance instance(kSingleInstanceName);
    if (!OpenStationSession(paths, instance)) return cli_exit::kUsage;

    const bool json = args.Has("json");
    ConsoleFront front(json, args.Has("yes"));
    front.ShowOnlyLine(lines.size() == 1 ? lines.front() : -1);
    CMultiCDMADownLoadDoc doc(paths, front);
    doc.OnNewDocument();
    doc.ApplyStartUpOverrides();

    if (lines.size() > 1) {
        for (int line : lines) {
            std::string location = doc.Config().GetString(kLineBindingSection, LineBindingKey(line), "");
            if (!LineIsConfigured(doc.Settings(line).diagPort, location))
                return Usage("line " + std::to_string(line + 1) + " is not bound to a card (mcdl bind)");
        }
    }
    if (args.Has("nv-dir")) {
        std::string dir = args.Get("nv-dir");
        if (dir.empty() || !MakeDirectories(dir)) return Usage("cannot create the NV directory " + dir);
        doc.SetNvDir(dir.back() == '/' ? dir : dir + "/");
    }
    if (nvHandling >= 0) doc.options.nvHandling = static_cast<int32_t>(nvHandling);
    if (args.Has("default-nv"))
        for (int i = 0; i < kLineCount; ++i) doc.Settings(i).defaultNvPath = args.Get("default-nv");
    if (doc.options.nvHandling == 3 && doc.Settings(0).defaultNvPath.empty())
        return Usage("--nv-handling 3 needs --default-nv FILE");
    if (args.Has("no-efs")) doc.options.downloadEfs = 0;
    if (args.Has("no-version-check")) doc.options.versionCheck = 0;
    if (args.Has("lang")) doc.language = lang == "zh" ? Language::Chinese : Language::English;
    // The release as the SW Directory button takes it; a missing file was shown.
    if (!ApplyFirmwareDirectory(doc, args.Get("firmware"), front)) return cli_exit::kUsage;

    std::map<int, LineOutcome> outcomes;
    for (int line : lines) outcomes[line] = LineOutcome{};
    int code = cli_exit::kOk;
    {
        CMultiCDMADownLoadView view(doc, front);
        view.SetDownloadJob(&RunDownloadJob);
        view.SetWorkingDir(doc.actionLogSwitch ? CurrentDirectory() : paths.programDir);
        view.CreateLogsDirectory();
        view.OpenRecordStore();
        std::signal(SIGINT, OnDownloadInterrupt);
        std::signal(SIGTERM, OnDownloadInterrupt);
        for (int line : lines) {
            for (int i = 0; i < kLineCount; ++i) doc.Line(i).operationMode = kModeDownload;
            view.StartDeviceWatch(line);
        }

        auto ready = [&](int line) {
            return view.CurrentStatus(line) == kStatusReady && view.StartEnabled(line) &&
                   doc.Line(line).cardPresence.load() == kCardAnswers;
        };
        for (int line : lines) front.Note("waiting for the card", line + 1);
        view.WaitUntil([&] { return g_interrupts.load() > 0 || std::all_of(lines.begin(), lines.end(), ready); },
                       static_cast<uint32_t>(waitSeconds * 1000));

        // Start All over the lines whose card is Ready, 100 ms apart.
        bool anyStarted = false, refused = false;
        for (int line : lines) {
            if (g_interrupts.load() > 0 || !ready(line)) continue;
            LineOutcome& o = outcomes[line];
            o.startMs = Clock::NowMs();
            view.StartLine(line);
            if (!view.LineBusy(line) && view.CurrentStatus(line) == kStatusReady) {
                o.result = "not started";  // the start check said why
                refused = true;
                continue;
            }
            o.started = anyStarted = true;
            Clock::Sleep(kStartGapMs);
        }

        // Until every started line has been released; the first interrupt stops them all.
        bool stopping = false;
        for (;;) {
            bool allEnded = true;
            for (int line : lines) {
                LineOutcome& o = outcomes[line];
                if (!o.started || o.ended) continue;
                if (view.LineBusy(line)) {
                    allEnded = false;
                    continue;
                }
                o.ended = true;
                o.seconds = Clock::Since(o.startMs) / 1000;
                o.result = view.CurrentStatus(line) == kStatusPass ? "Pass" : "Fail";
            }
            if (allEnded) break;
            if (g_interrupts.load() > 0 && !stopping) {
                stopping = true;
                front.Note("stopping every running line (Ctrl-C again quits at once)");
                view.StopAll();
            }
            view.WaitUntil([&] { return g_interrupts.load() > 0 && !stopping; }, 50);
        }
        for (int line : lines) view.JoinJob(line);
        view.StopDeviceWatches();

        std::string now, all;
        view.Counters().FormatCounts(now, all);
        front.Note("counts " + now + " now, " + all + " in all");
        for (int line : lines) front.Result(line + 1, outcomes[line].result);
        PrintSummary(json, doc, lines, outcomes);

        const bool allPassed =
            std::all_of(lines.begin(), lines.end(), [&](int line) { return outcomes[line].result == "Pass"; });
        if (allPassed)
            code = cli_exit::kOk;
        else if (stopping || g_interrupts.load() > 0)
            code = cli_exit::kFailed;
        else if (!anyStarted)
            code = refused ? cli_exit::kUsage : cli_exit::kNoCard;
        else
            code = cli_exit::kFailed;
    }
    doc.OnCloseDocument();
    return code;
}

std::vector<CliOption> DownloadOptions(std::vector<CliOption> first) {
    std::vector<CliOption> options = std::move(first);
    for (const CliOption& o : {kFirmwareOption, kNvHandlingOption, kNvDirOption, kDefaultNvOption, kNoEfsOption,
                               kNoVersionCheckOption, kLangOption, kWaitOption, kJsonOption, kYesOption,
                               kProgramDirOption, kSystemDirOption, kRegistryOption, kPortDirOption, kTimeScaleOption})
        options.push_back(o);
    return options;
}

int DownloadCommand(const CliArgs& args) {
    long lineNumber = 0;
    if (!args.Has("line")) return Usage("--line N is needed (1 to 8)");
    if (!args.GetInt("line", 1, 8, lineNumber)) return cli_exit::kUsage;
    return RunDownloads(args, {static_cast<int>(lineNumber - 1)});
}

int RunCommand(const CliArgs& args) {
    std::vector<int> lines;
    if (!args.Has("lines") || !ParseLines(args.Get("lines"), lines))
        return Usage("--lines N,N,... is needed (lines 1 to 8, each once)");
    return RunDownloads(args, lines);
}

CliRegistration downloadCommand{
    CliCommand{"download", "",
               "wait for the line's card and re-flash it with the release, keeping its NV data "
               "(exit 0 Pass, 1 Fail or stopped, 2 usage or release problem, 3 no card)",
               DownloadOptions({kLineOption}), &DownloadCommand}};

CliRegistration runCommand{CliCommand{
    "run", "",
    "Start All over the listed lines: wait for their cards, download them at once and print one row per line "
    "(exit 0 only when every line passed)",
    DownloadOptions({kLinesOption}), &RunCommand}};

}  // namespace

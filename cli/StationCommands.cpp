// The station commands: the line's device watch and its Backup NV and Restore NV jobs,
// run by the same view core as the desktop with a console front.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/AppPaths.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/ConsoleFront.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/SingleInstance.h"
#include "app/ViewCommandTexts.h"
#include "cli/CliCommand.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "cli/StationSession.h"
#include "job/LineStatus.h"
#include "job/NvJobs.h"
#include "platform/RegistrySource.h"

namespace {

enum class StationJob { Watch, BackupNv, RestoreNv };

constexpr long kDefaultWaitSeconds = 60;

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) { g_interrupted = true; }

const CliOption kLineOption{"line", "N", "the line, 1 to 8"};
const CliOption kWaitOption{"wait", "SECONDS", "how long to wait for the card to be Ready (default 60; exit 3)"};
const CliOption kJsonOption{"json", "", "print one JSON object per event"};
const CliOption kYesOption{"yes", "", "answer yes/no questions with yes"};
const CliOption kProgramDirOption{"program-dir", "DIR", "program directory (default $MCDL_PROGRAM_DIR)"};
const CliOption kSystemDirOption{"system-dir", "DIR",
                                 "system directory: counters and records (default $MCDL_SYSTEM_DIR)"};
const CliOption kRegistryOption{"registry", "DIR",
                                "registry tree of the cards' ports (default $MCDL_REGISTRY; none: sysfs)"};
const CliOption kNvDirOption{"nv-dir", "DIR",
                             "NV backup directory, created when missing (default: the program directory)"};
const CliOption kNvHandlingOption{
    "nv-handling", "0-3", "0 nothing, 1 RF parameters, 2 RF parameters and IMEI (default), 3 the default NV file"};
const CliOption kDefaultNvOption{"default-nv", "FILE", "the default NV file restored with --nv-handling 3"};
const CliOption kFromOption{"from", "FILE", "restore this archived backup instead of the line's backup"};
const CliOption kForOption{"for", "SECONDS", "watch this long, then end (default: until interrupted)"};

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

int Usage(const std::string& text) {
    std::cerr << "mcdl: " << text << "\n";
    return cli_exit::kUsage;
}

int RunStation(const CliArgs& args, StationJob job) {
    long lineNumber = 0;
    if (!args.Has("line")) return Usage("--line N is needed (1 to 8)");
    if (!args.GetInt("line", 1, 8, lineNumber)) return cli_exit::kUsage;
    const int line = static_cast<int>(lineNumber - 1);
    long waitSeconds = kDefaultWaitSeconds, forSeconds = -1, nvHandling = -1;
    if (!args.GetInt("wait", 0, 86400, waitSeconds) || !args.GetInt("for", 0, 86400 * 365, forSeconds) ||
        !args.GetInt("nv-handling", 0, 3, nvHandling))
        return cli_exit::kUsage;
    if (!ApplyCommonOptions(args)) return cli_exit::kUsage;
    const std::string from = args.Get("from");
    if (!from.empty() && !std::filesystem::is_regular_file(from)) return Usage("no backup file " + from);

    const AppPaths paths = StationPathsFrom(args);
    SingleInstance instance(kSingleInstanceName);
    if (!OpenStationSession(paths, instance)) return cli_exit::kUsage;

    ConsoleFront front(args.Has("json"), args.Has("yes"));
    front.ShowOnlyLine(line);
    CMultiCDMADownLoadDoc doc(paths, front);
    doc.OnNewDocument();
    doc.ApplyStartUpOverrides();
    if (args.Has("nv-dir")) {
        std::string dir = args.Get("nv-dir");
        if (dir.empty() || !MakeDirectories(dir)) return Usage("cannot create the NV directory " + dir);
        doc.SetNvDir(dir.back() == '/' ? dir : dir + "/");
    }
    if (nvHandling >= 0) doc.options.nvHandling = static_cast<int32_t>(nvHandling);
    if (args.Has("default-nv")) {
        for (int i = 0; i < kLineCount; ++i) doc.Settings(i).defaultNvPath = args.Get("default-nv");
    }
    if (job == StationJob::RestoreNv && doc.options.nvHandling == 3 && doc.Settings(0).defaultNvPath.empty())
        return Usage("--nv-handling 3 needs --default-nv FILE");

    int code = cli_exit::kOk;
    {
        CMultiCDMADownLoadView view(doc, front);
        view.SetWorkingDir(doc.actionLogSwitch ? CurrentDirectory() : paths.programDir);
        view.CreateLogsDirectory();
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        view.StartDeviceWatch(line);

        if (job == StationJob::Watch) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(forSeconds < 0 ? 0 : forSeconds);
            while (!g_interrupted && (forSeconds < 0 || std::chrono::steady_clock::now() < end))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else {
            front.Note("waiting for the card", line + 1);
            bool ready = view.WaitUntil(
                [&] {
                    return g_interrupted || (view.CurrentStatus(line) == kStatusReady && view.StartEnabled(line) &&
                                             doc.Line(line).cardPresence.load() == kCardAnswers);
                },
                static_cast<uint32_t>(waitSeconds * 1000));
            if (!ready || g_interrupted) {
                front.Result(line + 1, "no card");
                code = cli_exit::kNoCard;
            } else {
                doc.Line(line).operationMode = job == StationJob::BackupNv ? kModeBackupNv : kModeRestoreNv;
                CMultiCDMADownLoadView::JobEntry entry;
                if (!from.empty())
                    entry = [from](JobHost& host, int jobLine) { return RunRestoreArchivedJob(host, jobLine, from); };
                view.StartLine(line, entry);
                if (!view.LineBusy(line) && view.CurrentStatus(line) == kStatusReady) {
                    front.Result(line + 1, "not started");
                    code = cli_exit::kUsage;  // the start check said why
                } else {
                    view.WaitUntil([&] { return !view.LineBusy(line); }, UINT32_MAX);
                    view.JoinJob(line);
                    view.StopDeviceWatches();
                    bool pass = view.CurrentStatus(line) == kStatusPass;
                    front.Result(line + 1, pass ? "Pass" : "Fail");
                    code = pass ? cli_exit::kOk : cli_exit::kFailed;
                }
            }
        }
        view.StopDeviceWatches();
    }
    doc.OnCloseDocument();
    return code;
}

std::vector<CliOption> StationOptions(std::vector<CliOption> extra) {
    std::vector<CliOption> options = {kLineOption,      kJsonOption,     kYesOption,     kProgramDirOption,
                                      kSystemDirOption, kRegistryOption, kPortDirOption, kTimeScaleOption};
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
}

CliRegistration watchCommand{CliCommand{"watch", "", "run a line's device watch and print its panel as it changes",
                                        StationOptions({kForOption}),
                                        [](const CliArgs& args) { return RunStation(args, StationJob::Watch); }}};

CliRegistration backupCommand{CliCommand{
    "backup-nv", "", "wait for the line's card, back up its NV items and RF files (exit 0 Pass, 1 Fail, 3 no card)",
    StationOptions({kWaitOption, kNvDirOption}),
    [](const CliArgs& args) { return RunStation(args, StationJob::BackupNv); }}};

CliRegistration restoreCommand{
    CliCommand{"restore-nv", "", "wait for the line's card, restore its NV backup (exit 0 Pass, 1 Fail, 3 no card)",
               StationOptions({kWaitOption, kNvDirOption, kNvHandlingOption, kDefaultNvOption, kFromOption}),
               [](const CliArgs& args) { return RunStation(args, StationJob::RestoreNv); }}};

}  // namespace

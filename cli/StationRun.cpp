/*
 * Sets up and drives one run of a station command, and parses the numbers and line lists those
 * commands take. StationRun builds its parts in a fixed order, each on the one before: Open takes
 * the lock, opens the registry and makes the front and then the document; ApplyNvOptions and
 * OpenView follow. The command then calls WaitForCards, StartLine and WaitForReleases. The first
 * interrupt becomes a stop of every busy line, and those lines are recorded in stoppedLines_ so
 * that ReleasedResult can report them as Stopped. Close and the destructor both reset the view
 * before ending the display.
 */
#include "cli/StationRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/DefaultNvFileCheck.h"
#include "app/ViewCommandTexts.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "cli/StationInterrupts.h"
#include "job/LineStatus.h"
#include "platform/RegistrySource.h"

namespace {

// Live rows only where someone watches a terminal that understands cursor moves.
ConsoleStyle StyleFor(const CliArgs& args) {
    // --json wins over --verbose, and both win over the terminal check.
    if (args.Has("json")) return ConsoleStyle::Json;
    if (args.Has("verbose")) return ConsoleStyle::Verbose;
    const char* term = std::getenv("TERM");
    // An unset TERM does not count as dumb; only the exact value "dumb" turns live rows off.
    const bool dumb = term != nullptr && std::string(term) == "dumb";
    // Output to a pipe or file (isatty not 1) gets one line per change.
    return ::isatty(STDOUT_FILENO) == 1 && !dumb ? ConsoleStyle::Live : ConsoleStyle::Changes;
}

}  // namespace

std::vector<CliOption> StationRunOptions() {
    return {kJsonOption,      kVerboseOption,  kYesOption,     kProgramDirOption,
            kSystemDirOption, kRegistryOption, kPortDirOption, kTimeScaleOption};
}

// The && stops at the first malformed value, so later fields keep their defaults. --wait may be up
// to one day and --for up to 365 days.
bool ReadStationNumbers(const CliArgs& args, StationNumbers& numbers) {
    return args.GetInt("wait", 0, 86400, numbers.waitSeconds) &&
           args.GetInt("for", 0, 86400 * 365, numbers.forSeconds) &&
           args.GetInt("nv-handling", 0, 3, numbers.nvHandling);
}

// Each comma-separated item must be exactly one digit from 1 to 8, so "10" or " 2" is wrong. lines
// is appended to, not cleared, and is not emptied on failure. For "1,3,3,9": lines gets 0 and 2,
// "9" is wrong, and problem is "\"9\" is not a line from 1 to 8". The duplicate 3 is not reported
// because wrong items are reported first. Empty text yields no items, so the result is "no line is
// listed".
bool ParseLines(const std::string& text, std::vector<int>& lines, std::string* problem) {
    std::stringstream in(text);
    std::string item, wrong, twice;
    int wrongCount = 0;
    while (std::getline(in, item, ',')) {
        if (item.size() != 1 || item[0] < '1' || item[0] > '8') {
            // wrongCount picks the separator here and picks singular or plural below.
            wrong += (wrongCount++ == 0 ? "\"" : ", \"") + item + "\"";
        } else if (std::find(lines.begin(), lines.end(), item[0] - '1') != lines.end()) {
            // Only the first duplicate is named.
            if (twice.empty()) twice = item;
        } else {
            lines.push_back(item[0] - '1');
        }
    }
    std::string why;
    if (wrongCount > 0)
        why = wrong + (wrongCount == 1 ? " is not a line" : " are not lines") + " from 1 to 8";
    else if (!twice.empty())
        why = "line " + twice + " is listed twice";
    else if (lines.empty())
        why = "no line is listed";
    // problem is written on success too, so it ends empty then.
    if (problem) *problem = why;
    return why.empty();
}

std::optional<int> RequiredLine(const CliArgs& args) {
    long lineNumber = 0;
    if (!args.Has("line")) {
        UsageError("--line N is needed (1 to 8)");
        return std::nullopt;
    }
    if (!args.GetInt("line", 1, 8, lineNumber)) return std::nullopt;
    return static_cast<int>(lineNumber - 1);
}

StationRun::StationRun(const CliArgs& args)
    : args_(args), paths_(PathsFromOptions(args)), instance_(kSingleInstanceName) {}

// The lock comes first, so a second station never opens the registry. A fallback warning or
// registry errors are printed but do not make Open fail.
bool StationRun::Open(int shownLine) {
    if (instance_.Acquire() == SingleInstance::Result::HeldElsewhere) {
        std::cerr << CliRegistry::RunningName() << ": another station runs on this machine ("
                  << instance_.HolderDescription() << "); close it first\n";
        return false;
    }
    if (const std::string warning = instance_.FallbackWarning(Language::English); !warning.empty())
        std::cerr << CliRegistry::RunningName() << ": " << warning << "\n";
    PortsStation ports;
    ports.paths = paths_;
    // A false return here leaves front_ and doc_ empty, so Front() and Doc() must not be called
    // after it.
    if (!LoadStationConfig(paths_.programDir, ports.config)) return false;
    std::vector<std::string> registryErrors;
    SetStationRegistry(OpenStationRegistry(ports, registryErrors));
    for (const auto& e : registryErrors) std::cerr << CliRegistry::RunningName() << ": " << e << "\n";

    // The front is made before the document, because the document takes a reference to it.
    front_.emplace(StyleFor(args_), args_.Has("yes"));
    front_->ShowOnlyLine(shownLine);
    // A second Ctrl-C ends the program at once: the terminal gets its cursor back.
    if (front_->Style() == ConsoleStyle::Live) SetQuitText(LiveDisplay::RestoreSequence());
    doc_.emplace(paths_, *front_);
    doc_->SetFileProblemSink(
        [](const std::string& text) { std::cerr << CliRegistry::RunningName() << ": " << text << "\n"; });
    if (!doc_->OnNewDocument()) return false;
    doc_->ApplyStartUpOverrides();
    // No one is asked on the command line: a restore across IMEIs (or into a card without
    // one) goes on only with restore-nv's own option, never with a blanket --yes.
    doc_->options.otherImeiRestore =
        args_.Has("accept-other-imei") ? OtherImeiRestore::kAccept : OtherImeiRestore::kRefuse;
    return true;
}

int StationRun::ApplyNvOptions(long nvHandling, bool defaultNvNeeded) {
    CMultiCDMADownLoadDoc& doc = *doc_;
    if (args_.Has("nv-dir")) {
        std::string dir = args_.Get("nv-dir");
        // An empty --nv-dir is refused. A missing slash is added: "/tmp/nv" becomes "/tmp/nv/".
        if (dir.empty() || !MakeDirectories(dir)) return UsageError("cannot create the NV directory " + dir);
        doc.SetNvDir(dir.back() == '/' ? dir : dir + "/");
    }
    // -1, or any number NvHandlingFromNumber does not map, keeps the stored handling.
    if (auto handling = NvHandlingFromNumber(nvHandling)) doc.options.nvHandling = *handling;
    if (args_.Has("default-nv")) {
        for (int i = 0; i < kLineCount; ++i) doc.Settings(i).defaultNvPath = args_.Get("default-nv");
    }
    // The default file is needed only when the caller asks for it and the handling, given or
    // stored, is DefaultNvFile.
    const bool defaultNvUsed = defaultNvNeeded && doc.options.nvHandling == NvHandling::DefaultNvFile;
    if (defaultNvUsed && doc.Settings(0).defaultNvPath.empty())
        return UsageError("--nv-handling 3 needs --default-nv FILE");
    // A given --default-nv is checked even when the handling does not use it.
    if (args_.Has("default-nv") || defaultNvUsed) {
        const std::string problem = DefaultNvFileProblem(doc.Settings(0).defaultNvPath, doc.language);
        if (!problem.empty()) return UsageError(problem);
    }
    return cli_exit::kOk;
}

CMultiCDMADownLoadView& StationRun::OpenView(bool openRecordStore) {
    CMultiCDMADownLoadView& view = view_.emplace(*doc_, *front_);
    view.CreateLogsDirectory();
    if (openRecordStore) {
        view.OpenRecordStore();
        view.StartFleetDelivery();
    }
    CatchStationInterrupts();
    return view;
}

bool StationRun::LineReady(int line) {
    return view_->CurrentStatus(line) == LineStatus::Ready && view_->StartEnabled(line) &&
           doc_->Line(line).cardPresence.load() == kCardAnswers;
}

// --wait 60 waits up to 60000 ms; the most allowed, 86400 s, is 86400000 ms and fits in uint32_t.
// The result is false on a timeout, or on an interrupt even when every line is Ready.
bool StationRun::WaitForCards(const std::vector<int>& lines, long waitSeconds) {
    for (int line : lines) front_->Note("waiting for the card", line + 1);
    const bool ready = view_->WaitUntil(
        [&] {
            return StationInterrupted() ||
                   std::all_of(lines.begin(), lines.end(), [&](int line) { return LineReady(line); });
        },
        static_cast<uint32_t>(waitSeconds * 1000));
    return ready && !StationInterrupted();
}

bool StationRun::StartLine(int line, CMultiCDMADownLoadView::JobEntry job) {
    view_->StartLine(line, std::move(job));
    // A refused start leaves the line idle and Ready; any other outcome counts as started.
    return view_->LineBusy(line) || view_->CurrentStatus(line) != LineStatus::Ready;
}

// A released line is reported and dropped from the set at once. The first interrupt stops every
// busy line of the station, not only the listed ones, and stopping_ makes that happen once. The
// wait wakes every 50 ms, or earlier when a line frees or an unhandled interrupt arrives.
void StationRun::WaitForReleases(const std::vector<int>& lines, const std::function<void(int line)>& released) {
    std::set<int> waiting(lines.begin(), lines.end());
    while (!waiting.empty()) {
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (view_->LineBusy(*it)) {
                ++it;
                continue;
            }
            released(*it);
            it = waiting.erase(it);
        }
        // Once every line is released, the loop ends without stopping lines or waiting.
        if (waiting.empty()) break;
        if (StationInterrupted() && !stopping_) {
            stopping_ = true;
            front_->Note("stopping every running line (Ctrl-C again quits at once)");
            for (int line = 0; line < kLineCount; ++line) {
                if (!view_->LineBusy(line)) continue;
                stoppedLines_.insert(line);
                view_->StopLine(line);
            }
        }
        view_->WaitUntil(
            [&] {
                // Once stopping_ is set, a further interrupt no longer wakes this wait; the second
                // interrupt ends the program by itself.
                return (StationInterrupted() && !stopping_) ||
                       std::any_of(waiting.begin(), waiting.end(), [&](int line) { return !view_->LineBusy(line); });
            },
            50);
    }
}

// Pass wins even for a line the interrupt stopped. With no status and no recorded stop, the result
// is Fail.
std::string StationRun::ReleasedResult(int line) {
    const std::optional<LineStatus> status = view_->CurrentStatus(line);
    if (status == LineStatus::Pass) return kResultPass;
    return status == LineStatus::Stopped || stoppedLines_.count(line) != 0 ? kResultStopped : kResultFail;
}

void StationRun::FinishDisplay() {
    if (front_) front_->FinishDisplay();
}

// The view goes before the document closes, because the view was built on it. Close needs a
// successful Open, since it dereferences doc_.
void StationRun::Close() {
    view_.reset();
    doc_->OnCloseDocument();
    FinishDisplay();
}

// The destructor also runs after Close; resetting an empty view then does nothing. Clearing the
// quit text leaves nothing to write for a later interrupt.
StationRun::~StationRun() {
    view_.reset();  // its threads still update the front
    FinishDisplay();
    SetQuitText(nullptr);
}

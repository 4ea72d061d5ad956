#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/ConsoleFront.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/SingleInstance.h"
#include "cli/CliCommand.h"

// Options only the station commands (download, run, watch, backup-nv, restore-nv) take.
inline const CliOption kYesOption{"yes", "", "answer yes/no questions with yes"};
inline const CliOption kVerboseOption{"verbose", "",
                                      "print every change of the line's panel, one line each (progress included)"};
inline const CliOption kNvDirOption{"nv-dir", "DIR",
                                    "NV backup directory, created when missing (default: the program directory)"};
inline const CliOption kRunLinesOption{"lines", "N,N,...", "the lines to run; an unbound line takes a free card"};
inline const CliOption kNvHandlingOption{
    "nv-handling", "0-3",
    "0 nothing, 1 RF parameters, 2 RF parameters and IMEI (default), 3 the default NV file (all but the IMEI)"};

// The options every station command takes, in the order its help lists them.
std::vector<CliOption> StationRunOptions();

// The result a line's job ended with, as the commands print it.
inline constexpr const char* kResultPass = "Pass";
inline constexpr const char* kResultFail = "Fail";
// The command's interrupt stopped the line (its job did not pass), or came while the
// line was still waiting for its card.
inline constexpr const char* kResultStopped = "Stopped";

// The numbers a station command takes (--wait, --for, --nv-handling); -1 where not given.
struct StationNumbers {
    long waitSeconds = 60;
    long forSeconds = -1;
    long nvHandling = -1;
};
// False, with the message printed, when one of them is malformed.
bool ReadStationNumbers(const CliArgs& args, StationNumbers& numbers);

// "1,2,4" -> line indexes 0, 1, 3; false on anything else (or a line twice), with what
// is wrong in problem ("\"0\", \"9\" are not lines from 1 to 8").
bool ParseLines(const std::string& text, std::vector<int>& lines, std::string* problem = nullptr);

// The line index (0 to 7) of the required --line N; nothing, with the message printed,
// when it is missing or malformed.
std::optional<int> RequiredLine(const CliArgs& args);

// One run of a station command, set up as the desktop sets up its lines: the machine's
// single-instance lock (a desktop and a command-line station never drive the same
// machine's lines at once), the registry the station config asks for, the console front
// and the document with its settings file, then the view core. The command waits for
// its lines, starts them and reports; Close ends the run.
class StationRun {
public:
    // The directories from the options.
    explicit StationRun(const CliArgs& args);

    // Takes the lock and opens the registry, then makes the front (printing line
    // shownLine only; -1 every line) and the document: settings file loaded, start-up
    // overrides applied. False, with a message, when another station runs or the station
    // config does not parse. The front's style: --json, --verbose, else live rows on a
    // terminal and one line per change of status or step on anything else.
    bool Open(int shownLine);

    ConsoleFront& Front() { return *front_; }
    CMultiCDMADownLoadDoc& Doc() { return *doc_; }

    // --nv-dir (created when missing), nvHandling (-1: as stored) and --default-nv into
    // the document. With defaultNvNeeded, handling 3 needs a default NV file; the
    // default NV file, when given or needed, must be one (DefaultNvFileProblem). An exit
    // code other than kOk (its message printed, in the station's language) ends the
    // command.
    int ApplyNvOptions(long nvHandling, bool defaultNvNeeded);

    // The view core on the document: the logs directory (in the system directory, as
    // the desktop's) when the action log is on, the record store when asked for. Ctrl-C and SIGTERM are caught from
    // here on: the first one is for the command to obey, the second ends the program at once.
    CMultiCDMADownLoadView& OpenView(bool openRecordStore);

    // The line's card can be started: status Ready, START enabled and the card answering.
    bool LineReady(int line);
    // Notes "waiting for the card" on each line and waits up to waitSeconds (real time)
    // until every line is Ready or an interrupt came. True when every line became Ready
    // without an interrupt.
    bool WaitForCards(const std::vector<int>& lines, long waitSeconds);
    // START on the line (job: instead of the one its mode runs). False when the start
    // check refused it; the check has said why.
    bool StartLine(int line, CMultiCDMADownLoadView::JobEntry job = {});
    // Serves the started lines until each one has been released, calling released(line)
    // once for each as it is. The first interrupt is the stop button of every line still
    // busy (noted once); their end steps are waited for like any other.
    void WaitForReleases(const std::vector<int>& lines, const std::function<void(int line)>& released);
    // True once the interrupt has stopped the running lines.
    bool Stopping() const { return stopping_; }
    // A released line's result: Pass; Stopped when its job ended stopped or the interrupt
    // stopped it; else Fail.
    std::string ReleasedResult(int line);

    // Ends the live display: what the command prints itself then goes below it.
    void FinishDisplay();
    // Ends the view and closes the document (the settings file written).
    void Close();
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

private:
    const CliArgs& args_;
    AppPaths paths_;
    SingleInstance instance_;
    std::optional<ConsoleFront> front_;
    std::optional<CMultiCDMADownLoadDoc> doc_;
    std::optional<CMultiCDMADownLoadView> view_;
    bool stopping_ = false;
    // The lines that were busy when the interrupt stopped them. The line's own stop
    // request is cleared by its release, so the command keeps its own account.
    std::set<int> stoppedLines_;
};

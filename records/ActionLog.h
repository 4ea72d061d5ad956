#pragma once
#include <array>
#include <functional>
#include <mutex>
#include <string>

#include "records/LocalTime.h"

// "2012.6.5 9:3:7——": the stamp before a logged message (numbers without leading zeros,
// two full-width dashes).
std::string LogStamp(const LocalTime& when);
// "20120605090307": the same numbers padded and joined (YYYYMMDDhhmmss), for the log
// file's name; names of one line are unique per second and sort by time.
std::string LogFileStamp(const LocalTime& when);
// "<logs dir>/ActionLog<line number>_<file stamp>.txt"; `line` counts from 0.
// With `copy` 2 and up, "_<copy>" follows the stamp (the plain name was taken).
std::string ActionLogPath(const std::string& logsDir, int line, const LocalTime& when, int copy = 1);

// The per-line action log buffers: everything a job said, saved as one file when the
// job ends. Lines end with "\n" in the buffer and with CR LF in the file. A line's
// buffer is written mostly by its job or its watch, but the interface thread shows
// line messages too (a port toggle, while the watch runs), so each buffer has its own
// lock. Line indexes outside 0 to 7 are ignored.
class ActionLogBook {
public:
    static constexpr int kLines = 8;

    // The logging part of a line message: when logging is on, the stamp (if stamped),
    // the text and "\n" go into the buffer; when off, the buffer stays as it is.
    void LogMessage(int line, const std::string& text, bool stamped, bool loggingOn);
    // Empties the buffer and writes the job header, when logging is on.
    void BeginLineLog(int line, const std::string& currentVersion, const std::string& downloadVersion,
                      const std::string& loaderPath, bool loggingOn);
    // The text and "\n", unstamped, when logging is on.
    void AppendLineLog(int line, const std::string& text, bool loggingOn);
    // Writes the buffer to a new file <logs dir>/ActionLog<n>_<stamp>.txt, or
    // _<stamp>_2.txt and so on when that name is taken: an existing log is never
    // overwritten. Nothing is written and nothing reported when the file cannot be made
    // (no logs directory, no rights); the return value says whether it was written.
    bool SaveActionLog(int line, const std::string& logsDir) const;

    std::string Buffer(int line) const;

    // The local time used for stamps (tests fix it, before any thread logs).
    void SetTimeSource(std::function<LocalTime()> now) { now_ = std::move(now); }

private:
    static bool Valid(int line) { return line >= 0 && line < kLines; }

    mutable std::array<std::mutex, kLines> locks_;
    std::array<std::string, kLines> buffers_;
    std::function<LocalTime()> now_ = LocalTimeNow;
};

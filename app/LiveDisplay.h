#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "job/LineStatus.h"

// What one line's row of the live display shows.
struct LiveLine {
    int line = 0;             // index 0 to 7
    const char* status = "";  // the status name; empty before the first
    std::string step;         // the message box text
    int percent = 0;
    bool timing = false;  // running: the elapsed time goes on
    bool timed = false;   // a job has started on the line
    uint32_t startMs = 0, endMs = 0;
};

// The row of a line: number, status, elapsed time (clock m:ss), progress bar with
// percent and the step text, fitted to columns. The step text comes last so that a
// narrow terminal cuts it and keeps the columns before it in place.
std::string LiveRowText(const LiveLine& line, uint32_t nowMs, int columns);

// The station commands' display on a terminal: one row per line, redrawn in place with
// ANSI cursor moves. The rows stay at the bottom; other output (message boxes, notes,
// results) is printed above them as ordinary lines, so nothing printed is ever
// overwritten, however long or wide it is. A status change redraws at once; other
// changes and the running clocks at most four times a second (a real-time throttle for
// the display only). The width is read from the terminal at each drawing. The cursor is
// hidden while the rows are live and shown again by Finish.
class LiveDisplay {
public:
    // out: the terminal; its descriptor gives the width (80 columns when it has none).
    explicit LiveDisplay(std::FILE* out);
    ~LiveDisplay();
    LiveDisplay(const LiveDisplay&) = delete;
    LiveDisplay& operator=(const LiveDisplay&) = delete;

    void SetStatus(int line, LineStatus status);
    void SetStep(int line, const std::string& text);
    void SetProgress(int line, int percent);
    // text (one or several lines) printed above the rows.
    void Print(const std::string& text);
    // Draws the rows a last time below everything printed and shows the cursor; later
    // texts print as plain lines after them. Safe to call more than once.
    void Finish();

    // What the terminal must get if the program ends without Finish (the cursor back).
    static const char* RestoreSequence();

private:
    LiveLine& Line(int line);
    // Under mutex_: draws the rows when they differ from the last drawing (or always).
    void Draw(bool always);
    void Erase();
    void Tick();

    std::FILE* out_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, LiveLine> lines_;
    std::vector<std::string> drawn_;  // the rows on the screen now
    bool cursorHidden_ = false;
    bool finished_ = false;
    std::thread ticker_;
};

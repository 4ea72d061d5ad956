/*
 * Keeps one row per line in a map under mutex_ and draws the rows as a block at the bottom of the
 * terminal. The setters change a row, and only SetStatus redraws at once. A ticker thread, started
 * in the constructor, redraws every 250 ms whenever the rows' text changed. Print erases the
 * block, writes its text and draws the block again below it. Finish draws a last time, shows the
 * cursor, sets finished_ so later setters change nothing, and joins the ticker; the destructor
 * calls it.
 */
#include "app/LiveDisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include "app/TerminalText.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"

namespace {

// Each bar cell stands for 5 percent: 55 percent gives 55 * 20 / 100 = 11 '#' followed by 9 '.'.
constexpr int kBarWidth = 20;
constexpr int kDefaultColumns = 80;
// The ticker's redraw period; SetStep and SetProgress never draw, so their changes appear within
// one tick.
constexpr auto kTick = std::chrono::milliseconds(250);

constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kClearToEnd[] = "\x1b[J";
constexpr char kClearLine[] = "\x1b[K";

// Whole seconds as m:ss, or as h:mm:ss from one hour on: 65000 ms gives 1:05, and 3725000 ms gives
// 1:02:05.
std::string Elapsed(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    if (seconds >= 3600) return StringPrintf("%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return StringPrintf("%u:%02u", seconds / 60, seconds % 60);
}

// Falls back to 80 columns when out is null, has no descriptor, is not a terminal or reports zero
// columns.
int TerminalColumns(std::FILE* out) {
    const int fd = out != nullptr ? ::fileno(out) : -1;
    winsize size{};
    if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

// Texts printed above the rows: control characters but the line end as spaces, so a
// card's or a file's text cannot move the cursor.
std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Carriage returns are dropped rather than turned into spaces, and bytes from 0x80 up pass
        // unchanged: "a\tb\r\n" becomes "a b\n".
        if (c == '\r') continue;
        shown += (byte < 0x20 && c != '\n') || byte == 0x7F ? ' ' : c;
    }
    return shown;
}

}  // namespace

std::string LiveRowText(const LiveLine& line, uint32_t nowMs, int columns) {
    const int percent = line.percent < 0 ? 0 : (line.percent > 100 ? 100 : line.percent);
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(kBarWidth - filled, '.');
    std::string elapsed = "-:--";
    // Shows -:-- until a job has started; a running clock counts to now, and a stopped one to
    // endMs, so it keeps the job's length.
    if (line.timed) elapsed = Elapsed((line.timing ? nowMs : line.endMs) - line.startMs);
    const std::string row =
        StringPrintf("line %d  %-9s %7s  [%s] %3d%%  ", line.line + 1, *line.status != '\0' ? line.status : "-",
                     elapsed.c_str(), bar.c_str(), percent) +
        line.step;
    return FitToColumns(row, columns);
}

LiveDisplay::LiveDisplay(std::FILE* out) : out_(out) {
    ticker_ = std::thread([this] { Tick(); });
}

LiveDisplay::~LiveDisplay() { Finish(); }

const char* LiveDisplay::RestoreSequence() { return kShowCursor; }

LiveLine& LiveDisplay::Line(int line) {
    auto it = lines_.find(line);
    if (it == lines_.end()) {
        it = lines_.emplace(line, LiveLine{}).first;
        it->second.line = line;
    }
    return it->second;
}

void LiveDisplay::SetStatus(int line, LineStatus status) {
    const char* name = LineStatusName(status);
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || name == nullptr) return;
    LiveLine& row = Line(line);
    row.status = name;
    // Only the move into Running starts the clock and resets the bar; a repeated Running keeps its
    // start, and any other status stops the clock once.
    if (status == LineStatus::Running && !row.timing) {
        row.timing = row.timed = true;
        row.startMs = Clock::NowMs();
        row.percent = 0;
    } else if (status != LineStatus::Running && row.timing) {
        row.timing = false;
        row.endMs = Clock::NowMs();
    }
    Draw(false);
}

void LiveDisplay::SetStep(int line, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) Line(line).step = text;
}

void LiveDisplay::SetProgress(int line, int percent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    // A job's end keeps where it got to; START and a new card put the bar back to 0.
    Line(line).percent = percent;
}

void LiveDisplay::Print(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes the block off the screen so the text lands where the rows were; after Finish the text
    // simply follows the last drawing.
    if (!finished_) Erase();
    std::fputs(Printable(text).c_str(), out_);
    std::fputc('\n', out_);
    if (!finished_) Draw(true);
    std::fflush(out_);
}

void LiveDisplay::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return;
        Draw(false);
        if (cursorHidden_) std::fputs(kShowCursor, out_);
        std::fflush(out_);
        finished_ = true;
    }
    // Notifies after the lock is released; the ticker sees finished_ and ends, and join waits for
    // it, so nothing is drawn after Finish.
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void LiveDisplay::Erase() {
    // Moves up over the rows last drawn and clears to the end of the screen; the emptied drawn_
    // makes the next Draw start from there.
    if (drawn_.empty()) return;
    std::fprintf(out_, "\x1b[%zuA\r%s", drawn_.size(), kClearToEnd);
    drawn_.clear();
}

void LiveDisplay::Draw(bool always) {
    if (lines_.empty()) return;
    // One column short of the width: a row that filled the last column would leave the
    // cursor waiting to wrap on some terminals and move the block.
    const int columns = TerminalColumns(out_) - 1;
    const uint32_t now = Clock::NowMs();
    std::vector<std::string> rows;
    rows.reserve(lines_.size());
    for (const auto& [line, state] : lines_) rows.push_back(LiveRowText(state, now, columns));
    // Rows that have not changed are not rewritten, so the ticker writes nothing while no clock or
    // text moves.
    if (!always && rows == drawn_) return;
    if (!cursorHidden_) {
        std::fputs(kHideCursor, out_);
        cursorHidden_ = true;
    }
    std::string text;
    // Moves back up over the previous drawing; each row then overwrites its line from column 0 and
    // clears what a longer old row left.
    if (!drawn_.empty()) text += StringPrintf("\x1b[%zuA", drawn_.size());
    for (const std::string& row : rows) text += "\r" + row + kClearLine + "\n";
    if (rows.size() < drawn_.size()) text += kClearToEnd;
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    drawn_ = std::move(rows);
}

void LiveDisplay::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished_) {
        wake_.wait_for(lock, kTick, [this] { return finished_; });
        if (!finished_) Draw(false);
    }
}

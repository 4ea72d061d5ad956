/*
 * Implements the command-line front. Each control update is mapped to a line and a kind through
 * the form ids, then filtered by the shown line, the style and the last value printed. Emit then
 * formats it as text or JSON and writes it under the mutex, or passes it to the live rows in Live
 * style. Message boxes and dialogs are answered at once and never wait for input. The shown values
 * and the progress ranges are shared across threads and guarded by mutex_.
 */
#include "app/ConsoleFront.h"

#include <string_view>

#include "app/FormIds.h"
#include "app/JsonWriter.h"
#include "platform/TextFormat.h"

namespace {

// Any answer outside the four names falls back to "ok".
const char* AnswerName(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok: return "ok";
        case MessageAnswer::Cancel: return "cancel";
        case MessageAnswer::Yes: return "yes";
        case MessageAnswer::No: return "no";
    }
    return "ok";
}

// The kind of a per-line box the station prints, or null for a control it does not.
const char* BoxKind(int id, int line) {
    if (id == form_id::PortBox(line)) return "port";
    if (id == form_id::PhoneBox(line)) return "phone";
    if (id == form_id::MessageBox(line)) return "message";
    if (id == form_id::ProgressText(line)) return "progress";
    return nullptr;
}

}  // namespace

ConsoleFront::ConsoleFront(ConsoleStyle style, bool yes, std::FILE* out) : style_(style), yes_(yes), out_(out) {
    if (style_ == ConsoleStyle::Live) live_ = std::make_unique<LiveDisplay>(out_);
}

void ConsoleFront::Emit(const char* event, int line, const std::string& value, const char* extraKey,
                        const std::string& extraValue) {
    std::string text;
    if (style_ == ConsoleStyle::Json) {
        JsonObject object;
        object.String("event", event);
        if (line > 0) object.Number("line", line);
        object.String("value", value);
        if (extraKey) object.String(extraKey, extraValue);
        text = object.Text();
    } else {
        text = line > 0 ? StringPrintf("line %d %s %s", line, event, value.c_str()) : std::string(event) + " " + value;
        if (extraKey) text += " [" + extraValue + "]";
    }
    // In Live style the text goes to the live display instead of out_, and mutex_ is not taken
    // here.
    if (live_) {
        live_->Print(text);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

// The first value seen for an id always counts as changed, and every changed value is stored as
// the new last value.
bool ConsoleFront::ChangedValue(int id, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shown_.find(id);
    if (it != shown_.end() && it->second == value) return false;
    shown_[id] = value;
    return true;
}

// With only an OK button the answer is always Ok; without --yes the request's default answer is
// returned.
MessageAnswer ConsoleFront::ShowMessageBox(const MessageRequest& request) {
    MessageAnswer answer = MessageAnswer::Ok;
    switch (request.buttons) {
        case MessageButtons::Ok: answer = MessageAnswer::Ok; break;
        case MessageButtons::OkCancel: answer = yes_ ? MessageAnswer::Ok : request.defaultAnswer; break;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel: answer = yes_ ? MessageAnswer::Yes : request.defaultAnswer; break;
    }
    // A box about one line is printed as that line's event, as its caption shows on the desktop.
    Emit("messageBox", request.line >= 0 ? request.line + 1 : 0, request.text, "answer", AnswerName(answer));
    return answer;
}

// File dialogs are always cancelled, so callers get no path.
std::optional<std::string> ConsoleFront::ShowFileDialog(const FileDialogRequest& request) {
    Emit("dialog", 0, request.title, "answer", "cancel");
    return std::nullopt;
}

std::optional<std::string> ConsoleFront::ShowFolderDialog(const FolderDialogRequest& request) {
    Emit("dialog", 0, request.title, "answer", "cancel");
    return std::nullopt;
}

// An unexpected style value falls back to printing.
bool ConsoleFront::Printing(const char* kind) const {
    switch (style_) {
        case ConsoleStyle::Verbose:
        case ConsoleStyle::Json: return true;
        // Progress and the START button change too often to be worth a line each.
        case ConsoleStyle::Changes: return kind != std::string_view("progress") && kind != std::string_view("start");
        case ConsoleStyle::Live: return false;
    }
    return true;
}

void ConsoleFront::SetControlText(int id, const std::string& text) {
    // The card's live state beside a verdict: an event of its own, not in the live rows
    // (the row's status and step say enough there).
    if (const int cardLine = form_id::LineIn(form_id::kCardStates, id); cardLine >= 0) {
        if (!live_ && Shown(cardLine) && ChangedValue(id, text)) Emit("cardState", cardLine + 1, text);
        return;
    }
    int line = form_id::LineOf(id);
    // Ids outside the per-line lists, and lines hidden by ShowOnlyLine, are dropped.
    if (line < 0 || !Shown(line)) return;
    const char* kind = BoxKind(id, line);
    if (!kind) return;
    const bool message = id == form_id::MessageBox(line);
    // In Live style only message box text reaches the rows, as the line's step; port, phone and
    // progress texts are not shown.
    if (live_) {
        if (message) live_->SetStep(line, text);
        return;
    }
    if (!Printing(kind) || !ChangedValue(id, text)) return;
    // In Changes style the message is printed only when steps_ reports it as a new step.
    if (message && style_ == ConsoleStyle::Changes) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!steps_.NewStep(line, text)) return;
    }
    Emit(kind, line + 1, text);
}

void ConsoleFront::SetControlEnabled(int id, bool enabled) {
    int line = form_id::LineOf(id);
    // Only START buttons are reported, and never in Changes or Live style, since Printing("start")
    // is false there.
    if (line < 0 || !Shown(line) || id != form_id::StartButton(line) || !Printing("start")) return;
    if (!ChangedValue(id, enabled ? "enabled" : "disabled")) return;
    Emit("start", line + 1, enabled ? "enabled" : "disabled");
}

// Ranges are stored for every id, even when nothing is printed, so that later positions can be
// scaled.
void ConsoleFront::SetProgressRange(int id, int low, int high) {
    std::lock_guard<std::mutex> lock(mutex_);
    progressRanges_[id] = {low, high};
}

// Positions are shown only on the live rows. Without a stored range, 0 to 100 is assumed, and an
// empty or inverted range is ignored. For example, range 100 to 300 at position 200 gives (200 −
// 100) × 100 / 200 = 50 percent; the arithmetic is done in long long to avoid int overflow.
void ConsoleFront::SetProgressPosition(int id, int position) {
    const int line = form_id::LineIn(form_id::kProgressBars, id);
    if (!live_ || line < 0 || !Shown(line)) return;
    std::pair<int, int> range{0, 100};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = progressRanges_.find(id); it != progressRanges_.end()) range = it->second;
    }
    if (range.second <= range.first) return;
    const long long span = static_cast<long long>(range.second) - range.first;
    live_->SetProgress(line, static_cast<int>((static_cast<long long>(position) - range.first) * 100 / span));
}

// Always returns true. Statuses without a name are skipped, Verbose and Json print every call even
// when unchanged, and only Changes drops repeats.
bool ConsoleFront::SetStatusImage(int id, LineStatus status) {
    int line = form_id::LineOf(id);
    const char* name = LineStatusName(status);
    if (line < 0 || !Shown(line) || name == nullptr) return true;
    if (live_)
        live_->SetStatus(line, status);
    else if (style_ != ConsoleStyle::Changes || ChangedValue(id, name))
        Emit("status", line + 1, name);
    return true;
}

// In the other styles there are no rows to end.
void ConsoleFront::FinishDisplay() {
    if (live_) live_->Finish();
}

void ConsoleFront::Note(const std::string& text, int line) { Emit("note", line, text); }

void ConsoleFront::Result(int line, const std::string& outcome) { Emit("result", line, outcome); }

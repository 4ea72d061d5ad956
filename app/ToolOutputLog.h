#pragma once
#include <functional>
#include <mutex>
#include <string>

// A line's action log as the destination of a tool program's output. The tool's lines
// arrive on a background thread for as long as the tool runs, which may be after the
// watch that started it, or the whole view, has gone: the owner detaches the log first,
// and later lines are dropped (they still reached the debug output).
class ToolOutputLog {
public:
    using Sink = std::function<void(int line, const std::string& text)>;

    explicit ToolOutputLog(Sink sink) : sink_(std::move(sink)) {}

    void Write(int line, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sink_) sink_(line, text);
    }
    // Waits for a line being written, then drops every later one.
    void Detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = nullptr;
    }

private:
    std::mutex mutex_;
    Sink sink_;
};

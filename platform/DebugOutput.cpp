/*
 * Sends each debug line to one destination while holding a single mutex: an installed sink, else
 * standard error when the environment asks for it, else syslog. Calling the sink under the mutex
 * keeps lines from different threads whole, and it means a sink must not call these functions
 * itself.
 */
#include "platform/DebugOutput.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

void WriteDebugOutput(const std::string& line) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink()) {
        Sink()(line);
        return;
    }
    const char* where = std::getenv("MCDL_DEBUG_OUTPUT");
    if (where != nullptr && std::strcmp(where, "stderr") == 0) {
        // Texts from a peer may hold control bytes; keep them off the terminal.
        std::string shown = line;
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
        }
        std::fprintf(stderr, "%s\n", shown.c_str());
        return;
    }
    // The "%s" format stops percent signs in the line from being read as directives.
    syslog(LOG_USER | LOG_DEBUG, "%s", line.c_str());
}

void SetDebugOutputSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

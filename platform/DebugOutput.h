#pragma once
#include <functional>
#include <string>

// The system debug output: trace lines for a developer, never shown to the operator.
// They go to syslog (priority debug) by default; with MCDL_DEBUG_OUTPUT=stderr they go
// to the standard error stream instead. A test may catch them with a sink.
void WriteDebugOutput(const std::string& line);

// Replaces the destination (an empty function restores the default).
void SetDebugOutputSink(std::function<void(const std::string&)> sink);

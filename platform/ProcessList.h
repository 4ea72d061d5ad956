#pragma once
#include <string>

// Running processes looked up by program file name, as a process snapshot of the
// desktop system offers them. A process matches when its executable's file name, the
// file name of its first argument (a Windows program under Wine shows its ".exe" path
// there) or its command name equals the name, compared without regard to ASCII case.

// The id of the first matching process in a scan of procRoot, or -1 when there is
// none or the scan is not possible.
int FindProcessId(const std::string& exeName, const std::string& procRoot = "/proc");

// Ends the process that FindProcessId finds (SIGKILL: ended at once, as a terminate
// call does). Nonzero on success; 0 when there is no such process or it cannot be
// ended (another user's, for example).
int KillProcessByName(const std::string& exeName, const std::string& procRoot = "/proc");

// True when a running process executes the file at path (the same file, not only the
// same name), as the executables in a scan of procRoot show. A link at path is not
// followed: only a regular file there can be running.
bool IsProgramFileRunning(const std::string& path, const std::string& procRoot = "/proc");

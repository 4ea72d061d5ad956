#pragma once
#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Starting programs without a shell: the program file itself with its arguments as
// separate words, so no argument is ever read as a command line.

// Starts path (args become argv[1..]; extraEnv entries "NAME=value" are added to the
// environment, replacing ones of the same name) and does not wait; the child is
// reaped in the background when it ends. Returns its pid, or -1 with error set.
pid_t SpawnDetached(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& extraEnv, std::string& error);

// Starts path like SpawnDetached, with its standard input on /dev/null and its standard
// output and error read, a line at a time, by a background thread that hands each line
// (without its end, split after 4096 bytes) to output and then reaps the child. Nothing
// the program prints reaches this process's own streams.
pid_t SpawnDetachedReading(const std::string& path, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv, std::function<void(const std::string&)> output,
                           std::string& error);

// Starts path with its standard streams on /dev/null and waits for it at most
// timeoutMs clock milliseconds (ended with SIGKILL after that). Returns the exit
// status, or -1 when it could not start, was ended or died from a signal.
int RunQuietly(const std::string& path, const std::vector<std::string>& args, uint32_t timeoutMs);

// The first executable file named name in the system program directories
// (/usr/sbin, /sbin, /usr/bin, /bin); PATH is not consulted. Empty when none.
std::string FindSystemProgram(const std::string& name);

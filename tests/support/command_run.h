// A program run as a user runs it from a shell: its standard output and
// standard error caught, its exit code or the signal that ended it, with
// limits on the resources it may use.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

struct CommandRun {
    int exitCode = -1; // -1 when ended by a signal
    int signal = 0;    // the signal that ended it, else 0
    std::string out;
    std::string err;

    // What a shell shows as $?: the exit code, or 128 + the signal.
    int status() const { return signal != 0 ? 128 + signal : exitCode; }
};

struct CommandLimits {
    rlim_t fileSize = RLIM_INFINITY; // a write past it fails with EFBIG
    rlim_t addressSpace = RLIM_INFINITY;
    int terminateAfterMs = 0; // send SIGTERM this long after the start
};

// Runs `program` (a path, or a name looked up on the PATH) with `args`, and
// `environment` entries NAME=VALUE added. A run still going after 5 minutes
// is taken to hang and is killed, failing the test (the slowest run here, a
// sheet from the sanitizer build, takes well under a minute).
CommandRun runCommand(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {}, const CommandLimits& limits = {});

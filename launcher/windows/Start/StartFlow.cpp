/*
 * Turns the option words into an ordered series of wrapper runs: a query first, then an install if
 * asked for and needed, then either a start or a console run. The installed flag links the steps:
 * the query sets it, a successful install raises it, and a start requires it. A failed step shows
 * its own box and ends the flow with kFailed.
 */
#include "StartFlow.h"

#include "CommandLineWords.h"
#include "StartMessages.h"
#include "WrapperCommand.h"

namespace start {
namespace {

// The wrapper's "--querysilent" ends with a non-zero code when the service is installed;
// a time-out or 0 means it is not.
bool QueryInstalled(const std::string& configuration, bool* failed) {
    const WrapperRun query = RunWrapper("--querysilent", configuration, kQueryWait);
    if (query.outcome == WrapperRun::NotStarted) {
        ShowInstallFailure(static_cast<long>(query.code));
        *failed = true;
        return false;
    }
    // A timed-out query counts as not installed, without a box.
    return query.outcome == WrapperRun::Ended && query.code != 0;
}

// Runs a waited wrapper operation; false after its failure or time-out box.
bool RunWaited(const char* option, const std::string& configuration, DWORD wait, void (*failure)(long),
               void (*timeout)()) {
    const WrapperRun run = RunWrapper(option, configuration, wait);
    switch (run.outcome) {
    case WrapperRun::NotStarted: failure(static_cast<long>(run.code)); return false;
    case WrapperRun::TimedOut: timeout(); return false;
    // Only Ended gets here, as callers pass non-zero waits.
    default: break;
    }
    if (run.code != 0) {
        failure(static_cast<long>(run.code));
        return false;
    }
    return true;
}

}  // namespace

int RunStarter(const std::string& arguments) {
    const CommandLineWords words(arguments);
    bool start = words.Has("--start");
    const bool console = words.Has("--console");
    const bool install = words.Has("--install");
    // Options are skipped wherever they stand: "--install my.conf --start" names my.conf. A quoted
    // name keeps its quotes and so reaches the wrapper's command line still quoted.
    const std::string* named = words.FirstNonOption(0);
    const std::string configuration = named ? *named : "ztr-agent.conf";
    if (!console && !install) start = true;

    // Help wins over the other options and returns before any wrapper runs.
    if (words.Has("-h") || words.Has("--help")) {
        ShowUsage();
        return kUsageShown;
    }

    bool failed = false;
    bool installed = QueryInstalled(configuration, &failed);
    if (failed) return kFailed;

    if (install && !installed) {
        if (!RunWaited("--install", configuration, kInstallWait, ShowInstallFailure, ShowInstallTimeout)) return kFailed;
        installed = true;
    }
    if (start && !installed) {
        ShowNoService();
        return kFailed;
    }
    // Start returns here, so "--start --console" never reaches the console run.
    if (start) {
        return RunWaited("--start", configuration, kStartWait, ShowStartFailure, ShowStartTimeout) ? kSucceeded : kFailed;
    }
    if (console) {
        // A wait of 0 returns once the process exists; its exit code is not seen.
        const WrapperRun run = RunWrapper("--console", configuration, 0);
        if (run.outcome == WrapperRun::NotStarted) {
            ShowStartFailure(static_cast<long>(run.code));
            return kFailed;
        }
    }
    return kSucceeded;
}

}  // namespace start

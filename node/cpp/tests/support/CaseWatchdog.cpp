/*
 * Runs a second thread beside a test case and ends the whole process with a report once the case's
 * deadline passes. The constructor fixes the start time and starts the thread, which sleeps on an
 * event and rereads the atomic deadline as it wakes. The destructor signals that event and joins
 * the thread, so a case that ends in time leaves nothing running.
 */
#include "CaseWatchdog.h"

#include "FakeMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {
constexpr size_t kLinesShown = 25;
constexpr UINT kExitCode = 3;
}  // namespace

CaseWatchdog::CaseWatchdog(DWORD limitMs)
    : started_(GetTickCount64()), deadline_(started_ + limitMs), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name_ = std::string(info->test_suite_name()) + "." + info->name();
    // Started last, because Watch reads the deadline, the event and the name through this pointer.
    thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

CaseWatchdog::~CaseWatchdog() {
    SetEvent(done_);
    if (thread_ != nullptr) {
        // The thread still uses this object and the event, so both must outlive it.
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    CloseHandle(done_);
}

DWORD CaseWatchdog::LeftBefore(DWORD reserveMs) const {
    // The reserve is capped at the deadline, so the unsigned subtraction cannot wrap. With a limit
    // of 60000, a reserve of 5000 and 10000 ms gone, 45000 are left.
    const ULONGLONG until = deadline_ - std::min<ULONGLONG>(deadline_, reserveMs);
    const ULONGLONG now = GetTickCount64();
    return now >= until ? 0 : static_cast<DWORD>(until - now);
}

DWORD WINAPI CaseWatchdog::Watch(LPVOID parameter) {
    const auto& watchdog = *static_cast<CaseWatchdog*>(parameter);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // One copy serves both the test and the subtraction below; an Allow between two reads
        // could otherwise make the difference wrap.
        const ULONGLONG deadline = watchdog.deadline_;
        if (now >= deadline) watchdog.Report();
        // Woken every second so that Allow takes effect.
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 1000));
        if (WaitForSingleObject(watchdog.done_, wait) == WAIT_OBJECT_0) return 0;
    }
}

// Written straight to the standard error and the program ended at once: the hung thread
// may hold anything that an orderly exit would wait for.
void CaseWatchdog::Report() const {
    std::string report = "\nwatchdog: " + name_ + " still runs after " +
                         std::to_string((deadline_ - started_) / 1000) + " s; the test program is ended.\n";
    std::vector<LogLine> lines;
    if (FakeMonitor::TryLines(lines)) {
        report += "The library's last log lines (level, text):\n";
        // With 40 lines recorded, the report starts at index 15 and shows the last 25.
        const size_t first = lines.size() > kLinesShown ? lines.size() - kLinesShown : 0;
        report += Describe(std::vector<LogLine>(lines.begin() + first, lines.end()));
    } else {
        report += "The log record is held by a thread that does not return.\n";
    }
    fputs(report.c_str(), stderr);
    fflush(stderr);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kExitCode);
    ExitProcess(kExitCode);
}

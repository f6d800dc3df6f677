// Common ground of the bridge's tests: a clean stand-in spooler per test, printers and
// jobs built from readable specs, the stand-in's call log, and the end-of-test check
// that no JNI rule was broken anywhere.
#pragma once

#include "AgentNatives.h"
#include "FakeJni.h"
#include "LabRecords.h"
#include "StandInControl.h"
#include "StandInNetApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace agent_test {

constexpr DWORD kSharedLocal = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL;

// A text of a spec, given in ANSI (the test prefix's code page) or wide.
struct SpecText {
    SpecText(std::nullptr_t = nullptr) {}
    SpecText(const char* ansi) : text(Text(ansi)) {}
    SpecText(const wchar_t* wide) : text(Text(wide)) {}
    wchar_t* text = nullptr;
};

struct PrinterSpec {
    SpecText name;
    DWORD attributes = kSharedLocal;
    DWORD status = 0;
    SpecText comment = nullptr;
};

void AddStandInPrinter(const PrinterSpec& spec);

struct JobSpec {
    DWORD id = 0;
    SpecText machine = "\\\\PC7";
    SpecText user = "alice";
    SpecText document = "report.pdf";
    DWORD status = 0;
    SpecText statusText = nullptr;
    DWORD totalPages = 1;
    SpecText notifyName = nullptr;
};

DWORD AddStandInJob(const SpecText& printer, const JobSpec& spec);

std::vector<StandInCall> CallsTo(const char* function);

// The exception the natives left pending, as "class: message".
std::string PendingText(const jni_harness::FakeEnv& env);

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:  // table-driven tests reach them from lambdas
    const AgentNatives& natives = Natives();
    jni_harness::FakeEnv env;

    jint Open(const char* printerName);
};

}  // namespace agent_test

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

// A text of a stand-in record, given in ANSI (the test prefix's code page) or wide.
struct StandInText {
    StandInText(std::nullptr_t = nullptr) {}
    StandInText(const char* ansi) : text(Text(ansi)) {}
    StandInText(const wchar_t* wide) : text(Text(wide)) {}
    wchar_t* text = nullptr;
};

struct StandInPrinterRecord {
    StandInText name;
    DWORD attributes = kSharedLocal;
    DWORD status = 0;
    StandInText comment = nullptr;
};

void AddStandInPrinter(const StandInPrinterRecord& definition);

struct StandInJobRecord {
    DWORD id = 0;
    StandInText machine = "\\\\PC7";
    StandInText user = "alice";
    StandInText document = "report.pdf";
    DWORD status = 0;
    StandInText statusText = nullptr;
    DWORD totalPages = 1;
    StandInText notifyName = nullptr;
};

DWORD AddStandInJob(const StandInText& printer, const StandInJobRecord& definition);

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

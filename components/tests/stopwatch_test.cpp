// Stopwatch called as a compiled client calls it, for what a script cannot show: a date
// outside the system's range, null arguments and result pointers, and the time-stamped
// name of a given moment.
#include "Kestrine.h"
#include "Stopwatch.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>

#include <gtest/gtest.h>

namespace {

TEST(StopwatchClass, ADateOutsideTheSystemRangeIsInvalid) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        com::ComPtr<kestrine::Stopwatch> watch;
        ASSERT_EQ(com::CreateObject(watch), S_OK);
        EXPECT_EQ(watch->put_LocalTime(1e9), E_FAIL);
        com::ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
        com::Bstr text;
        info->GetDescription(text.Put());
        EXPECT_EQ(text.View(), L"Invalid date/time");
        EXPECT_EQ(watch->put_UTCTime(-1e9), E_FAIL);
        EXPECT_EQ(watch->get_Elapsed(nullptr), E_POINTER);
        EXPECT_EQ(watch->get_LocalTime(nullptr), E_POINTER);
        BSTR name = nullptr;
        ASSERT_EQ(watch->GetTimeStampedFilename(nullptr, nullptr, &name), S_OK);
        EXPECT_EQ(SysStringLen(name), 17u) << "null prefix and suffix count as empty";
        SysFreeString(name);
    }
    CoUninitialize();
}

TEST(StopwatchClass, TheStampHasFixedWidthGroups) {
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 4;
    t.wHour = 5;
    t.wMinute = 6;
    t.wSecond = 7;
    t.wMilliseconds = 89;
    EXPECT_EQ(kestrine::TimeStampedFilename("", t, ".log"), "20260304050607089.log");
    EXPECT_EQ(kestrine::TimeStampedFilename("log_", t, ".txt"), "log_20260304050607089.txt");
}

}  // namespace

// The process's working set counters, and long texts made of a repeated part: for tests
// that bound the memory a load takes by the peak working set's growth.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A system that cannot say fails the test: zeroed counters would pass any bound.
inline PROCESS_MEMORY_COUNTERS ProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        << "GetProcessMemoryInfo failed: " << GetLastError();
    return counters;
}

inline std::wstring Repeated(const std::wstring& part, int times) {
    std::wstring text;
    text.reserve(part.size() * static_cast<size_t>(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

}  // namespace testing_support

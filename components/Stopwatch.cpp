/*
 * Reads and sets the system clock, builds time-stamped file names and measures running time. The
 * stopwatch keeps raw counts from Now: Start notes a count, Stop adds the difference to
 * accumulated_, and get_Elapsed adds the run still open and only then converts to milliseconds.
 * frequency_, set once in the constructor, tells get_Elapsed the unit of those counts. The four
 * clock properties share GetClock and SetClock, which take the Win32 function to call as a
 * parameter.
 */
#include "Stopwatch.h"

#include "ByteText.h"

#include <com/Bstr.h>

#include <cstdio>

namespace kestrine {
namespace {

HRESULT GetClock(DATE* time, void(WINAPI* get)(LPSYSTEMTIME)) {
    if (!time) return E_POINTER;
    SYSTEMTIME now;
    get(&now);
    // The DATE is made from whole seconds, with the fraction cut off and not rounded.
    now.wMilliseconds = 0;
    return SystemTimeToVariantTime(&now, time) ? S_OK : E_FAIL;
}

}  // namespace

std::string TimeStampedFilename(const std::string& prefix, const SYSTEMTIME& t, const std::string& suffix) {
    char stamp[32];
    // Zero padding gives a fixed 17 digits, so names with one prefix sort by time: 5 March 2024,
    // 07:08:09.045 becomes "20240305070809045".
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return prefix + stamp + suffix;
}

Stopwatch::Stopwatch() {
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency)) frequency_ = frequency.QuadPart;
}

int64_t Stopwatch::Now() const {
    LARGE_INTEGER count{};
    if (frequency_ != 0 && QueryPerformanceCounter(&count)) return count.QuadPart;
    return static_cast<int64_t>(GetTickCount());
}

HRESULT Stopwatch::SetClock(DATE time, BOOL(WINAPI* set)(const SYSTEMTIME*)) {
    SYSTEMTIME converted;
    // A date that does not convert is refused before the clock is touched.
    if (!VariantTimeToSystemTime(time, &converted)) return Error(L"Invalid date/time", E_FAIL);
    // The Win32 error code goes into the low half of the HRESULT: 1314, a missing privilege, is
    // returned as 0x80070522.
    if (!set(&converted))
        return Error(L"Error setting date/time", static_cast<HRESULT>(0x80070000u | GetLastError()));
    return S_OK;
}

STDMETHODIMP Stopwatch::get_LocalTime(DATE* time) { return GetClock(time, GetLocalTime); }
STDMETHODIMP Stopwatch::put_LocalTime(DATE time) { return SetClock(time, SetLocalTime); }
STDMETHODIMP Stopwatch::get_UTCTime(DATE* time) { return GetClock(time, GetSystemTime); }
STDMETHODIMP Stopwatch::put_UTCTime(DATE time) { return SetClock(time, SetSystemTime); }

STDMETHODIMP Stopwatch::GetTimeStampedFilename(BSTR prefix, BSTR suffix, BSTR* filename) {
    if (!filename) return E_POINTER;
    *filename = nullptr;
    return Trapped([&]() -> HRESULT {
        // Parts of a file name: exactly the caller's characters or a refusal, never a
        // look-alike (a full-width backslash would become a folder separator).
        const std::optional<std::string> before = ToAnsiName(com::View(prefix));
        if (!before) return Error(NameRefusal(L"prefix", com::View(prefix)).c_str(), E_INVALIDARG);
        const std::optional<std::string> after = ToAnsiName(com::View(suffix));
        if (!after) return Error(NameRefusal(L"suffix", com::View(suffix)).c_str(), E_INVALIDARG);
        SYSTEMTIME now;
        GetLocalTime(&now);
        const std::string name = TimeStampedFilename(*before, now, *after);
        *filename = AllocBytesBstr(name);
        return *filename ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP Stopwatch::get_TickCount(LONG* ticks) {
    if (!ticks) return E_POINTER;
    *ticks = static_cast<LONG>(GetTickCount());
    return S_OK;
}

STDMETHODIMP Stopwatch::Start() {
    // A second Start keeps the first starting count, so the time already run is not lost.
    if (running_) return S_OK;
    startCount_ = Now();
    running_ = true;
    return S_OK;
}

STDMETHODIMP Stopwatch::Stop() {
    // Without an open run startCount_ is stale, and adding from it would count time when the watch
    // stood still.
    if (!running_) return S_OK;
    accumulated_ += Now() - startCount_;
    running_ = false;
    return S_OK;
}

STDMETHODIMP Stopwatch::Reset() {
    // Stopping comes first because it adds the open run to accumulated_; zeroing before it would
    // leave that run in the total. The watch is stopped afterwards and needs a new Start.
    Stop();
    accumulated_ = 0;
    return S_OK;
}

STDMETHODIMP Stopwatch::get_Elapsed(LONG* milliseconds) {
    if (!milliseconds) return E_POINTER;
    // Reading does not end the open run. Whole seconds and the remainder are converted apart, so
    // the product with 1000 stays small: at a frequency of 10,000,000, a total of 25,001,999 gives
    // 2 * 1000 plus 5,001,999 * 1000 / 10,000,000 = 500, together 2500 ms.
    const int64_t total = accumulated_ + (running_ ? Now() - startCount_ : 0);
    // Whole milliseconds, truncated, in integers: the same in the x87 (i686) and the SSE
    // (x86-64) build, where a double quotient of an exact millisecond count could fall
    // just below it in one of them.
    const int64_t elapsed =
        frequency_ != 0 ? total / frequency_ * 1000 + total % frequency_ * 1000 / frequency_ : total;
    *milliseconds = static_cast<LONG>(static_cast<uint32_t>(elapsed));
    return S_OK;
}

STDMETHODIMP Stopwatch::get_IsRunning(BOOL* running) {
    if (!running) return E_POINTER;
    // A 32-bit integer holding VARIANT_TRUE's value, so a script's True compares equal.
    *running = running_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace kestrine

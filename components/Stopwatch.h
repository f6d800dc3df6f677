// Stopwatch: the system clock (read and set, local or UTC), the tick count, file names
// stamped with the local time, and a stopwatch that adds up its runs between Start and
// Stop. One object is used by one thread at a time (no lock).
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <cstdint>
#include <string>

namespace kestrine {

class Stopwatch final : public KestrineObject<Stopwatch, IStopwatch> {
public:
    static const CLSID& ClassId() { return CLSID_Stopwatch; }

    Stopwatch();

    // IStopwatch
    STDMETHODIMP get_LocalTime(DATE* time) override;
    STDMETHODIMP put_LocalTime(DATE time) override;
    STDMETHODIMP get_UTCTime(DATE* time) override;
    STDMETHODIMP put_UTCTime(DATE time) override;
    STDMETHODIMP GetTimeStampedFilename(BSTR prefix, BSTR suffix, BSTR* filename) override;
    STDMETHODIMP get_TickCount(LONG* ticks) override;
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP get_Elapsed(LONG* milliseconds) override;
    STDMETHODIMP get_IsRunning(BOOL* running) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }

private:
    int64_t Now() const;
    HRESULT SetClock(DATE time, BOOL(WINAPI* set)(const SYSTEMTIME*));

    bool running_ = false;
    int64_t startCount_ = 0;
    int64_t accumulated_ = 0;
    int64_t frequency_ = 0;  // 0: no performance counter, counts are milliseconds
};

// "<prefix>YYYYMMDDhhmmssmmm<suffix>".
std::string TimeStampedFilename(const std::string& prefix, const SYSTEMTIME& time, const std::string& suffix);

}  // namespace kestrine

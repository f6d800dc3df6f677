// MemFile: a file (or a new temporary file) mapped into memory under an optional system
// object name, through which other processes share it; a script reads and writes text
// in a mapped view, as ANSI bytes or as UTF-16 characters, and reads it line by line.
// One object is used by one thread at a time (no lock).
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/Bstr.h>
#include <win/Handle.h>

#include <cstdint>

namespace kestrine {

class MemFile final : public KestrineObject<MemFile, IMemFile> {
public:
    static const CLSID& ClassId() { return CLSID_MemFile; }

    ~MemFile() override { Close(); }

    // IMemFile
    STDMETHODIMP Open(BSTR filename, BSTR systemObjectName) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP get_Filename(BSTR* filename) override;
    STDMETHODIMP put_Filename(BSTR filename) override;
    STDMETHODIMP get_SystemObjectName(BSTR* name) override;
    STDMETHODIMP put_SystemObjectName(BSTR name) override;
    STDMETHODIMP MapView(LONG length, LONG lowOffset, LONG highOffset) override;
    STDMETHODIMP UnmapView() override;
    STDMETHODIMP get_Data(LONG start, LONG length, BSTR* data) override;
    STDMETHODIMP put_Data(LONG start, LONG length, BSTR data) override;
    STDMETHODIMP get_Unicode(BOOL* unicode) override;
    STDMETHODIMP put_Unicode(BOOL unicode) override;
    STDMETHODIMP GetLine(LONG start, LONG length, LONG* nextStart, BSTR* line) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }

private:
    void Unmap();
    // Start and Length count characters: bytes, or UTF-16 units in Unicode mode.
    int64_t UnitSize() const { return unicode_ ? 2 : 1; }
    int64_t ViewUnits() const { return static_cast<int64_t>(viewSize_) / UnitSize(); }
    // Checks that a view is mapped and that `start` lies within it.
    HRESULT CheckView(LONG start) const;
    const char* UnitAddress(int64_t unit) const { return static_cast<const char*>(view_) + unit * UnitSize(); }
    // `count` characters from `start` as a new BSTR.
    BSTR TextAt(int64_t start, int64_t count) const;

    com::Bstr filename_;
    com::Bstr systemObjectName_;
    win::UniqueHandle file_;
    win::UniqueHandle mapping_;
    void* view_ = nullptr;
    SIZE_T viewSize_ = 0;
    DWORD offsetLow_ = 0;
    DWORD offsetHigh_ = 0;
    bool unicode_ = false;
};

}  // namespace kestrine

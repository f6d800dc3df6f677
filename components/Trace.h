// Trace: sends one text line per Write to a Windows mailslot, for a trace viewer on
// this or another machine. Sending never fails: without a reader nothing is sent.
#pragma once

#include "Kestrine.h"
#include "KestrineObject.h"

#include <com/Bstr.h>
#include <win/CriticalSection.h>

namespace kestrine {

class Trace final : public KestrineObject<Trace, ITrace> {
public:
    static const CLSID& ClassId() { return CLSID_Trace; }
    // The members that scripts call in loops (FastCalls.cpp).
    static com::FastMembers FastCalls();

    Trace();

    // ITrace
    STDMETHODIMP put_Value(BSTR message) override;
    STDMETHODIMP Write(BSTR message) override;
    STDMETHODIMP get_Prefix(BSTR* prefix) override;
    STDMETHODIMP put_Prefix(BSTR prefix) override;
    STDMETHODIMP get_BroadcastArea(BSTR* area) override;
    STDMETHODIMP put_BroadcastArea(BSTR area) override;
    STDMETHODIMP get_BroadcastName(BSTR* name) override;
    STDMETHODIMP put_BroadcastName(BSTR name) override;
    STDMETHODIMP get_AutoTimeStamp(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AutoTimeStamp(VARIANT_BOOL value) override;
    STDMETHODIMP get_AutoMachineStamp(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AutoMachineStamp(VARIANT_BOOL value) override;

protected:
    HRESULT FinalConstruct() override { return AggregateFreeThreadedMarshaler(); }

private:
    HRESULT GetString(const com::Bstr& field, BSTR* out);
    HRESULT PutString(com::Bstr& field, BSTR value);
    HRESULT GetFlag(const VARIANT_BOOL& field, VARIANT_BOOL* out);
    HRESULT PutFlag(VARIANT_BOOL& field, VARIANT_BOOL value);

    win::CriticalSection section_;
    com::Bstr area_;
    com::Bstr name_{L"Kestrine.Trace"};
    com::Bstr prefix_;
    VARIANT_BOOL timeStamp_ = VARIANT_TRUE;
    VARIANT_BOOL machineStamp_ = VARIANT_FALSE;
};

}  // namespace kestrine

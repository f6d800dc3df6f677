// kxCard.QI created by ProgID from a C++ client that is itself the QI service on the
// pipe "\\.\Pipe\commapp": a QI object whose creation fails (here because no reader
// parameters can be made: Kestrine.Dictionary's class object refuses) must leave the
// listener of the QI object that lives beside it running.
#include <windows.h>
#include <ole2.h>

#include <initguid.h>

#include "CardInterfaces.h"

#include <com/ComPtr.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using com::ComPtr;

constexpr char kPipeName[] = "\\\\.\\Pipe\\commapp";

// A class object whose every creation fails, registered in place of Kestrine.Dictionary.
class RefusingFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_OUTOFMEMORY;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// The service end of the pipe: one client, messages written on request.
class Service {
public:
    Service() {
        pipe_ = CreateNamedPipeA(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                 1, 4096, 4096, 0, nullptr);
        if (pipe_ != INVALID_HANDLE_VALUE) connecting_ = std::thread([this] { ConnectNamedPipe(pipe_, nullptr); });
    }
    ~Service() {
        if (connecting_.joinable()) {
            // Ends a wait for a client that never came.
            HANDLE client = CreateFileA(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            connecting_.join();
            if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
        }
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    }
    bool Listening() const { return pipe_ != INVALID_HANDLE_VALUE; }
    bool Send(const std::string& message) {
        if (connecting_.joinable()) connecting_.join();
        DWORD written = 0;
        return WriteFile(pipe_, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
               written == message.size();
    }

private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::thread connecting_;
};

ComPtr<ICardAccess> CreateQi(HRESULT& hr) {
    CLSID clsid{};
    ComPtr<ICardAccess> reader;
    hr = CLSIDFromProgID(L"kxCard.QI", &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICardAccess, reader.PutVoid());
    return reader;
}

// Whether the reader's IsReady becomes `wanted` within `ms`.
bool BecomesReady(ICardAccess* reader, bool wanted, DWORD ms) {
    const DWORD started = GetTickCount();
    for (;;) {
        VARIANT_BOOL ready = VARIANT_FALSE;
        reader->get_IsReady(&ready);
        if ((ready == VARIANT_TRUE) == wanted) return true;
        if (GetTickCount() - started > ms) return false;
        Sleep(50);
    }
}

TEST(QiConstruction, AFailedCreationLeavesTheLiveObjectsListenerRunning) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        Service service;
        ASSERT_TRUE(service.Listening()) << GetLastError();
        HRESULT hr = E_FAIL;
        ComPtr<ICardAccess> live = CreateQi(hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(service.Send("INSERTED\nBALANCE=500\n"));
        ASSERT_TRUE(BecomesReady(live.Get(), true, 5000)) << "the listener never saw the card";

        CLSID dictionary{};
        ASSERT_EQ(CLSIDFromProgID(L"Kestrine.Dictionary", &dictionary), S_OK);
        RefusingFactory refusing;
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(dictionary, &refusing, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        ComPtr<ICardAccess> failed = CreateQi(hr);
        CoRevokeClassObject(cookie);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_FALSE(failed);

        // The live object's listener still reads the pipe: it sees the card go.
        ASSERT_TRUE(service.Send("REMOVED\n"));
        EXPECT_TRUE(BecomesReady(live.Get(), false, 3000)) << "the listener stopped with the failed creation";
    }
    CoUninitialize();
}

}  // namespace

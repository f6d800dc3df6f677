// The exception barrier of the system classes: with memory running out at each
// allocation in turn, every member answers E_OUTOFMEMORY (or its usual answer, when the
// failed allocation did not matter) and no C++ exception leaves through the interface.
// The allocation replacements pair malloc with free; the compiler cannot see that
// through the inlined allocation functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "Creator.h"
#include "EventLog.h"
#include "Kestrine.h"
#include "List.h"
#include "NTGroup.h"
#include "NTUser.h"
#include "Registry.h"

#include <FailingAllocation.h>

#include <com/Bstr.h>
#include <com/ClassFactory.h>
#include <com/ComPtr.h>
#include <com/Object.h>
#include <com/Variant.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kestrine;

namespace {

// Makes a fresh object and gives the call to make on it (everything it needs allocated
// beforehand).
using Arrange = std::function<std::function<HRESULT()>()>;

struct Case {
    const char* member;
    Arrange arrange;
};

class Barrier : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // NTGroup creates its List by class ID: offer the class in this process.
        com::ComPtr<IClassFactory> factory;
        ASSERT_EQ(com::CreateClassFactory(&com::CreateInstance<kestrine::List>, com::ClientReferences::DoNotLock, factory.Put()),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(CLSID_List, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
    }
    void TearDown() override {
        failing_allocation::Disarm();
        CoRevokeClassObject(cookie_);
        CoUninitialize();
    }

    // Runs the case with memory running out after 0, 1, 2, ... allocations until a run
    // refuses none.
    static void Sweep(const Case& c) {
        SCOPED_TRACE(c.member);
        std::vector<HRESULT> injected;
        HRESULT undisturbed = S_OK;
        for (long budget = 0;; ++budget) {
            ASSERT_LT(budget, 2000) << "the member never got through";
            std::function<HRESULT()> call = c.arrange();
            HRESULT hr = E_UNEXPECTED;
            bool escaped = false;
            failing_allocation::Arm(budget);
            try {
                hr = call();
            } catch (...) {
                escaped = true;
            }
            failing_allocation::Disarm();
            ASSERT_FALSE(escaped) << "an exception left the member with " << budget << " allocations allowed";
            if (failing_allocation::refused == 0) {
                undisturbed = hr;
                break;
            }
            injected.push_back(hr);
        }
        ASSERT_FALSE(injected.empty()) << "no allocation of the member was ever refused";
        bool outOfMemory = false;
        for (size_t budget = 0; budget < injected.size(); ++budget) {
            outOfMemory = outOfMemory || injected[budget] == E_OUTOFMEMORY;
            EXPECT_TRUE(injected[budget] == E_OUTOFMEMORY || injected[budget] == undisturbed)
                << "with " << budget << " allocations allowed: 0x" << std::hex << injected[budget];
        }
        EXPECT_TRUE(outOfMemory) << "no run answered E_OUTOFMEMORY";
    }

    DWORD cookie_ = 0;
};

template <class T>
com::ComPtr<T> New() {
    com::ComPtr<T> object;
    EXPECT_EQ(com::CreateObject(object), S_OK);
    return object;
}

TEST_F(Barrier, EveryKindOfMemberAnswersOutOfMemory) {
    const std::wstring longName = L"Software\\Microsoft\\Windows\\CurrentVersion";
    const Case cases[] = {
        {"Registry.Open",
         [&] {
             auto r = New<kestrine::Registry>();
             auto hive = std::make_shared<com::Variant>(com::Variant::FromString(L"HKLM"));
             auto name = std::make_shared<com::Bstr>(longName);
             return [r, hive, name] { return r->Open(*hive, name->Get(), static_cast<RegistrySAM>(KEY_READ)); };
         }},
        {"Registry.Value",
         [&] {
             auto r = New<kestrine::Registry>();
             r->Open(com::Variant::FromString(L"HKLM"), com::Bstr(longName).Get(), static_cast<RegistrySAM>(KEY_READ));
             auto name = std::make_shared<com::Bstr>(L"KestrineNoSuchValueHere");
             auto value = std::make_shared<com::Variant>();
             return [r, name, value] { return r->get_Value(name->Get(), value.get()); };
         }},
        {"Registry.ComputerName",
         [&] {
             auto r = New<kestrine::Registry>();
             auto name = std::make_shared<com::Bstr>(L"SOME-OTHER-COMPUTER");
             return [r, name] { return r->put_ComputerName(name->Get()); };
         }},
        {"EventLog.Report",
         [&] {
             auto log = New<kestrine::EventLog>();
             auto empty = std::make_shared<com::Bstr>(L"");
             auto source = std::make_shared<com::Bstr>(L"KestrineBarrierTestSource");
             auto message = std::make_shared<com::Bstr>(std::wstring(100, L'm'));
             return [log, empty, source, message] {
                 BOOL result = FALSE;
                 return log->Report(empty->Get(), source->Get(), etInformation, 0, 0, nullptr, message->Get(), TRUE,
                                    &result);
             };
         }},
        {"NTUser.Name",
         [&] {
             auto user = New<kestrine::NTUser>();
             return [user] {
                 com::Bstr name;
                 return user->get_Name(name.Put());
             };
         }},
        {"NTUser.HasAccess",
         [&] {
             auto user = New<kestrine::NTUser>();
             auto path = std::make_shared<com::Bstr>(L"C:\\windows\\system32\\kernel32.dll");
             return [user, path] {
                 VARIANT_BOOL result;
                 return user->HasAccess(path->Get(), &result);
             };
         }},
        {"NTGroup.Users",
         [&] {
             auto group = New<kestrine::NTGroup>();
             auto domain = std::make_shared<com::Bstr>(std::wstring(70, L'D'));
             auto name = std::make_shared<com::Bstr>(L"Staff");
             return [group, domain, name] {
                 com::ComPtr<IList> users;
                 return group->get_Users(domain->Get(), name->Get(), users.Put());
             };
         }},
        {"Creator.QueryInterface",
         [&] {
             auto creator = New<kestrine::Creator>();
             auto target = New<kestrine::Registry>();
             auto iid = std::make_shared<com::Bstr>(L"{A392B273-F1CF-11D2-A02C-0008C73B5D91}");
             return [creator, target, iid] {
                 com::ComPtr<IDispatch> dispatch;
                 target->QueryInterface(IID_IDispatch, dispatch.PutVoid());
                 com::ComPtr<IDispatch> result;
                 return creator->QueryInterface(dispatch.Get(), iid->Get(), result.Put());
             };
         }},
    };
    for (const Case& c : cases) Sweep(c);
}

}  // namespace

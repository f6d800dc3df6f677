#include "ServiceManager.h"

#include "ResourceEntry.h"

#include "win/CriticalSection.h"

#include <new>

namespace cluster {
namespace {
win::SlimLock managerLock;
SC_HANDLE manager = nullptr;

// A call on the service handle: it keeps the handle open until it has returned.
class ServiceCall : public HandedOffCall {
protected:
    explicit ServiceCall(SharedService& service) : service_(service) { service_.AddRef(); }
    ~ServiceCall() override { service_.Release(); }

    SharedService& service_;
};

class ControlCall final : public ServiceCall {
public:
    ControlCall(SharedService& service, DWORD control) : ServiceCall(service), control_(control) {}
    void Run() override {
        succeeded = ControlService(service_.Get(), control_, &status) != FALSE;
        error = succeeded ? ERROR_SUCCESS : GetLastError();
    }

    bool succeeded = false;
    SERVICE_STATUS status{};
    DWORD error = ERROR_SUCCESS;

private:
    const DWORD control_;
};

class StartCall final : public ServiceCall {
public:
    explicit StartCall(SharedService& service) : ServiceCall(service) {}
    void Run() override { error = StartServiceW(service_.Get(), 0, nullptr) ? ERROR_SUCCESS : GetLastError(); }

    DWORD error = ERROR_SUCCESS;
};

// A call on the service by name, with its own copy of the name: the entry may be closed
// before the call returns.
class NamedServiceCall : public HandedOffCall {
public:
    bool Ready() const { return serviceName_ != nullptr; }

protected:
    explicit NamedServiceCall(const wchar_t* serviceName) : serviceName_(CopyText(serviceName)) {}
    ~NamedServiceCall() override { LocalFree(serviceName_); }

    wchar_t* const serviceName_;
};

class StopResourceCall final : public NamedServiceCall {
public:
    explicit StopResourceCall(const wchar_t* serviceName) : NamedServiceCall(serviceName) {}
    void Run() override { error = ResUtilStopResourceService(serviceName_); }

    DWORD error = ERROR_SUCCESS;
};

// The service's status through a handle of its own, opened for this query: a call on a
// service handle waits for the calls under way on that same handle (a held control or
// start), calls on another handle do not.
class StatusCall final : public NamedServiceCall {
public:
    explicit StatusCall(const wchar_t* serviceName) : NamedServiceCall(serviceName) {}
    void Run() override {
        SC_HANDLE manager = SharedServiceManager(error);
        if (manager == nullptr) return;
        SC_HANDLE service = OpenServiceW(manager, serviceName_, SERVICE_QUERY_STATUS);
        if (service == nullptr) {
            error = GetLastError();
            return;
        }
        DWORD needed = 0;
        error = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                     &needed)
                    ? ERROR_SUCCESS
                    : GetLastError();
        CloseServiceHandle(service);
    }

    SERVICE_STATUS_PROCESS status{};
    DWORD error = ERROR_SUCCESS;
};

// A named call, null when it or its copy of the name could not be allocated.
template <class Call>
Call* NamedCall(const wchar_t* serviceName) {
    auto* call = new (std::nothrow) Call(serviceName);
    if (call != nullptr && !call->Ready()) {
        call->Release();
        call = nullptr;
    }
    return call;
}

// Hands `call` off (null: it could not be allocated) and lets go of it; an answered
// call's results are taken by `read` first.
template <class Call, class Read>
Handoff Perform(Call* call, const WaitLimit& limit, DWORD& error, Read read) {
    if (call == nullptr) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return Handoff::kNoThread;
    }
    const Handoff outcome = RunHandedOff(*call, limit, error);
    if (outcome == Handoff::kAnswered) read(*call);
    call->Release();
    return outcome;
}

bool IsGone(DWORD error) {
    return error == ERROR_SERVICE_NOT_ACTIVE || error == ERROR_EXCEPTION_IN_SERVICE || error == ERROR_PROCESS_ABORTED;
}

// The manager's answer within `limit`; false when it gave none.
bool QueryWithin(const wchar_t* serviceName, const WaitLimit& limit, SERVICE_STATUS_PROCESS& status) {
    DWORD error = ERROR_SUCCESS;
    const Handoff outcome = Perform(NamedCall<StatusCall>(serviceName), limit, error,
                                    [&](const StatusCall& answered) {
                                        error = answered.error;
                                        status = answered.status;
                                    });
    return outcome == Handoff::kAnswered && error == ERROR_SUCCESS;
}

}  // namespace

HANDLE OpenReportedProcess(const wchar_t* serviceName, const WaitLimit& limit, DWORD& processId) {
    processId = 0;
    SERVICE_STATUS_PROCESS before{};
    if (!QueryWithin(serviceName, limit, before) || !OwnProcess(before) || before.dwProcessId == GetCurrentProcessId())
        return nullptr;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, before.dwProcessId);
    if (process == nullptr) return nullptr;
    SERVICE_STATUS_PROCESS after{};
    const bool confirmed = QueryWithin(serviceName, limit, after) &&
                           SameServiceProcess(before, after, WaitForSingleObject(process, 0) == WAIT_TIMEOUT);
    if (!confirmed) {
        CloseHandle(process);
        return nullptr;
    }
    processId = before.dwProcessId;
    return process;
}

SC_HANDLE SharedServiceManager(DWORD& error) {
    win::SlimGuard guard(managerLock);
    if (manager == nullptr) {
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager == nullptr) {
            error = GetLastError();
            return nullptr;
        }
    }
    error = ERROR_SUCCESS;
    return manager;
}

void CloseSharedServiceManager() {
    win::SlimGuard guard(managerLock);
    if (manager != nullptr) CloseServiceHandle(manager);
    manager = nullptr;
}

StopRound ControlServiceTowardsStop(SharedService& service, bool& controlSucceeded, const WaitLimit& limit) {
    const DWORD control = controlSucceeded ? SERVICE_CONTROL_INTERROGATE : SERVICE_CONTROL_STOP;
    StopRound round;
    const Handoff outcome =
        Perform(new (std::nothrow) ControlCall(service, control), limit, round.error, [&](const ControlCall& call) {
            if (call.succeeded) {
                controlSucceeded = true;
                round.stopped = call.status.dwCurrentState == SERVICE_STOPPED;
            } else {
                round.error = call.error;
                round.died = IsGone(call.error);
            }
        });
    if (outcome == Handoff::kGivenUp) {
        round.givenUp = true;
        round.error = ERROR_TIMEOUT;
    }
    return round;
}

Handoff StopResourceServiceWithin(const wchar_t* serviceName, const WaitLimit& limit, DWORD& error) {
    return Perform(NamedCall<StopResourceCall>(serviceName), limit, error,
                   [&](const StopResourceCall& answered) { error = answered.error; });
}

Handoff StartServiceWithin(SharedService& service, const WaitLimit& limit, DWORD& error) {
    return Perform(new (std::nothrow) StartCall(service), limit, error,
                   [&](const StartCall& answered) { error = answered.error; });
}

}  // namespace cluster

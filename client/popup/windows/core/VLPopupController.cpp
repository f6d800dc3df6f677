#include "VLPopupController.h"

#include <winsock2.h>

#include <cstdio>

WinSockLibrary::~WinSockLibrary() {
    if (started_) WSACleanup();
}

int WinSockLibrary::Start() {
    WSADATA data;
    const int result = WSAStartup(0x0101, &data);
    if (result != 0) {
        char line[128];
        snprintf(line, sizeof line,
                 "WinSock call failed with error %X, make sure Networking components are installed!", result);
        logger_->WriteErrorLine(line);
        return result;
    }
    started_ = true;
    return 0;
}

VLPopupController::VLPopupController()
    : log_(".vlwebclient.log"),
      winsock_(&log_),
      connector_(std::make_unique<ZTRConnector>(&log_)),
      stopEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

VLPopupController::~VLPopupController() {
    if (pollThread_) {
        SetEvent(stopEvent_);
        WaitForSingleObject(pollThread_, INFINITE);
        CloseHandle(pollThread_);
    }
    CloseHandle(stopEvent_);
    connector_.reset();
}

int VLPopupController::StartWinSock() { return winsock_.Start(); }

void VLPopupController::NotifyPageChanged() {
    if (listener_) listener_->OnPageChanged();
}

void VLPopupController::SetReceiveTimeoutMsForTesting(DWORD ms) {
    receiveTimeoutMs_ = ms;
    connector_ = std::make_unique<ZTRConnector>(&log_, ms);
}

void VLPopupController::PassUserFields(ZTRConnector* connector, const UserInfo& info) {
    connector->SetUser(info.GetUser());
    connector->SetWorkstation(info.GetComputer());
    connector->SetLocationId(model_.GetLocationId());
    connector->SetMyPCName(info.GetMyPCName());
    connector->SetEnvisionwareName(info.GetEnvisionwareName());
    connector->SetCompriseCardNo(info.GetCompriseCardNo());
    connector->SetCompriseSmartCardId(info.GetCompriseSmartCardId());
    connector->SetNetloanUserName(info.GetNetloanUserName());
    connector->SetLibkiUserName(info.GetLibkiUserName());
}

bool VLPopupController::SaveSettings() {
    const bool saved = model_.SaveSettings();
    if (model_.AutoStartRefused()) {
        log_.WriteErrorLine("The program's path or command line holds a character that the system code page cannot "
                            "represent: the auto-start command is not written");
    }
    return saved;
}

void VLPopupController::Start() {
    connector_->SetTrustFile(model_.GetTrustFile());
    if (connector_->SetURL(model_.GetServer())) connector_->Open();
    const UserInfo info(model_.GetUserInfo());
    if (info.UserRefused()) {
        log_.WriteErrorLine(
            "The Windows user name holds a character that the system code page cannot represent: no user is sent");
    }
    if (info.ComputerRefused()) {
        log_.WriteErrorLine("The computer name holds a character that the system code page cannot represent: "
                            "no workstation is sent");
    }
    PassUserFields(connector_.get(), info);
    registeredAtStart_ = connector_->IsOpen() && connector_->RegisterClient();

    pollThread_ = CreateThread(nullptr, 0, PollThreadProc, this, 0, &pollThreadId_);
}

void VLPopupController::ApplyServer(const char* url) {
    if (unregistered_) return;
    std::unique_lock<std::mutex> exchange(exchangeLock_, std::try_to_lock);
    if (exchange.owns_lock()) {
        {
            // A server queued earlier is older than this one: it must not follow it.
            std::lock_guard<std::mutex> pending(pendingLock_);
            hasPendingServer_ = false;
        }
        connector_->Close();
        if (connector_->SetURL(url)) connector_->Open();
        return;
    }
    // An exchange is running: stop further requests now, re-configure after it.
    connector_->CloseFromOtherThread();
    std::lock_guard<std::mutex> pending(pendingLock_);
    pendingServer_ = url ? url : "";
    hasPendingServer_ = true;
}

void VLPopupController::ApplyPendingServer() {
    std::string url;
    {
        std::lock_guard<std::mutex> pending(pendingLock_);
        if (!hasPendingServer_) return;
        hasPendingServer_ = false;
        url = pendingServer_;
    }
    if (unregistered_) return;
    connector_->Close();
    if (connector_->SetURL(url.c_str())) connector_->Open();
}

bool VLPopupController::Unregister() {
    unregistered_ = true;
    // First, and for good: the exchange the poll thread may be running sends nothing it
    // has not sent yet (no retry, no re-registration), and no later cycle sends anything.
    connector_->Retire();
    // Then wait for that exchange to end. A request it already wrote may still be unread
    // at the server: only its reply (or its own time-outs, which bound the wait as they
    // bound the unregistration's own exchange) says that the server is done with it, so
    // that "unregister" is the last request the server sees from this client. Held until
    // the unregistration is done, so no cycle runs meanwhile.
    std::lock_guard<std::mutex> exchange(exchangeLock_);
    connector_->Close();
    // The exit request on a connector of its own, sharing no buffers with the poll thread.
    ZTRConnector leaving(&log_, receiveTimeoutMs_);
    leaving.SetTrustFile(model_.GetTrustFile());
    bool unregistered = false;
    if (leaving.SetURL(model_.GetServer())) {
        const UserInfo info(model_.GetUserInfo());
        PassUserFields(&leaving, info);
        leaving.SetClientId(connector_->GetClientId().c_str());
        if (leaving.Open()) {
            unregistered = leaving.UnregisterClient();
            leaving.Close();
        }
    }
    return unregistered;
}

void VLPopupController::RefreshKioskNames() {
    char value[256];
    ReadMyPCName(value, sizeof value);
    connector_->SetMyPCName(value);  // also when empty: the patron signed out
    if (ReadLibkiName(value, sizeof value)) connector_->SetLibkiUserName(value);
    if (ReadSam11SmartCardId(value, sizeof value)) connector_->SetCompriseSmartCardId(value);
}

void VLPopupController::PollCycle() {
    bool newJobs;
    {
        std::lock_guard<std::mutex> exchange(exchangeLock_);
        ApplyPendingServer();
        RefreshKioskNames();
        newJobs = connector_->PollForJobs();
        if (connector_->LastPollAnswered()) ++answeredPolls_;
    }
    if (newJobs && listener_) listener_->OnNewJobs();
    ++cycles_;
}

DWORD VLPopupController::PollIntervalMs() const {
    return testIntervalMs_ ? testIntervalMs_ : static_cast<DWORD>(model_.GetPollInterval()) * 1000;
}

DWORD WINAPI VLPopupController::PollThreadProc(void* parameter) {
    auto* controller = static_cast<VLPopupController*>(parameter);
    do {
        controller->PollCycle();
    } while (WaitForSingleObject(controller->stopEvent_, controller->PollIntervalMs()) == WAIT_TIMEOUT);
    return 0;
}

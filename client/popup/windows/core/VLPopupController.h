// The web client's core: settings, the connection to the ZTR server, the log and the
// poll thread that tells one listener when the user has new print jobs.
#pragma once

#include "ClientLogger.h"
#include "IVLPopupListener.h"
#include "VLPopupModel.h"
#include "ZTRConnector.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// Starts WinSock when asked and cleans it up when destroyed.
class WinSockLibrary {
public:
    explicit WinSockLibrary(ClientLogger* logger) : logger_(logger) {}
    ~WinSockLibrary();
    int Start();

private:
    ClientLogger* logger_;
    bool started_ = false;
};

class VLPopupController {
public:
    VLPopupController();
    virtual ~VLPopupController();

    VLPopupController(const VLPopupController&) = delete;
    VLPopupController& operator=(const VLPopupController&) = delete;

    int StartWinSock();
    VLPopupModel& GetModel() { return model_; }
    ZTRConnector* GetConnector() { return connector_.get(); }
    IVLPopupListener* GetListener() { return listener_; }
    ClientLogger* GetLogger() { return &log_; }
    void SetListener(IVLPopupListener* listener) { listener_ = listener; }
    void SetTrayIcon(bool show) { showTrayIcon_ = show; }
    bool HasTrayIcon() const { return showTrayIcon_; }
    void NotifyPageChanged();
    // Saves the model's settings (see VLPopupModel::SaveSettings) and logs an auto-start
    // command that could not be written.
    bool SaveSettings();

    // Prepares the connector, registers the client and starts the poll thread.
    void Start();
    // Whether the registration sent by Start was answered with success.
    bool RegisteredAtStart() const { return registeredAtStart_; }
    // Points the running connector at a new server URL (after the Preferences dialog).
    // Never waits for an exchange in progress: then the connector is marked closed at
    // once and the poll thread applies the change before its next poll, unless a newer
    // server has been applied directly by then.
    void ApplyServer(const char* url);
    // Closes the running connector for good, waits for the poll thread's exchange in
    // progress to end (it is bounded by the connector's time-outs), then sends
    // "unregister" on a fresh connector, so that nothing reaches the server after it;
    // answers whether the server took the unregistration.
    bool Unregister();

    // The client id the server knows this client by (for the page addresses).
    std::string GetClientId() const { return connector_->GetClientId(); }
    // Completed poll cycles since Start, and those whose poll the server answered.
    unsigned GetCycleCount() const { return cycles_; }
    unsigned GetAnsweredPollCount() const { return answeredPolls_; }
    // Tests only: a shorter pause between poll cycles. The product waits the model's
    // poll interval (10 seconds).
    void SetPollIntervalMsForTesting(DWORD ms) { testIntervalMs_ = ms; }
    // Tests only: a shorter receive time-out for the connectors (90 s in the product).
    void SetReceiveTimeoutMsForTesting(DWORD ms);

private:
    static DWORD WINAPI PollThreadProc(void* parameter);
    void PollCycle();
    void ApplyPendingServer();  // with the exchange lock held
    void RefreshKioskNames();
    void PassUserFields(ZTRConnector* connector, const UserInfo& info);
    DWORD PollIntervalMs() const;

    ClientLogger log_;  // first, so the members below can write to it
    WinSockLibrary winsock_;
    VLPopupModel model_;
    std::unique_ptr<ZTRConnector> connector_;
    IVLPopupListener* listener_ = nullptr;
    bool showTrayIcon_ = true;
    DWORD pollThreadId_ = 0xFFFFFFFF;
    HANDLE pollThread_ = nullptr;
    // The product never destroys its controller; the event lets a destroyed one (in a
    // test, or a harness) end its poll thread first instead of leaving it running.
    HANDLE stopEvent_ = nullptr;

    // Held by the poll thread for each cycle's exchanges, by the UI thread for a
    // re-configuration (only when free) and for the unregistration (waiting for the
    // exchange in progress): they never overlap.
    std::mutex exchangeLock_;
    std::mutex pendingLock_;
    bool hasPendingServer_ = false;
    std::string pendingServer_;
    std::atomic<bool> unregistered_{false};
    std::atomic<unsigned> cycles_{0};
    std::atomic<unsigned> answeredPolls_{0};
    std::atomic<bool> registeredAtStart_{false};
    DWORD testIntervalMs_ = 0;
    DWORD receiveTimeoutMs_ = TCPSocket::kDefaultReceiveTimeoutMs;
};

// The web client's side of the poll protocol with the ZTR server: the commands
// take, register and unregister, each one exchange on the Connector underneath.
#pragma once

#include "Connector.h"

#include <atomic>
#include <mutex>
#include <string>

class ZTRConnector : public Connector {
public:
    explicit ZTRConnector(ClientLogger* logger, DWORD receiveTimeoutMs = TCPSocket::kDefaultReceiveTimeoutMs);
    ~ZTRConnector() override;

    // A refused URL leaves the connector closed and unable to open, so no request can
    // reach a previously configured host.
    bool SetURL(const char* url) override;
    // A copy: the poll thread may apply a new URL while another thread reads it.
    std::string GetURL() const override;
    bool Open() override;
    void Close() override;
    // Marks the connector closed without waiting for an exchange another thread runs;
    // that exchange disconnects at its end and no further request is sent.
    void CloseFromOtherThread();

    void SetUser(const char* user);
    void SetWorkstation(const char* workstation);
    void SetLocationId(const char* locationId);
    void SetMyPCName(const char* name);
    void SetEnvisionwareName(const char* name);
    void SetCompriseCardNo(const char* number);
    void SetCompriseSmartCardId(const char* id);
    void SetNetloanUserName(const char* name);
    void SetLibkiUserName(const char* name);
    void SetClientId(const char* clientId);
    // A copy: the poll thread may replace the id while another thread reads it.
    std::string GetClientId() const;

    bool PollForJobs();
    // Whether the last PollForJobs got an answer from the server (a status from 0 to
    // 299), jobs or not; false when it sent nothing.
    bool LastPollAnswered() const { return lastPollAnswered_; }
    bool RegisterClient();
    bool UnregisterClient();

    // The form body and request of the last command, and the reply of the last exchange.
    const std::string& GetBody() const { return body_; }
    const std::string& GetRequest() const { return request_; }
    const char* GetReply() const { return reply_; }

private:
    int Send(const char* command);
    void WriteUrlLine(const char* format);

    mutable std::mutex urlLock_;  // url_ and urlAccepted_ are read and set on both threads
    char url_[256] = {};
    bool urlAccepted_ = false;
    char user_[256] = {};
    char workstation_[256] = {};
    char locationId_[512] = {};
    int clientNumber_;
    char clientId_[64] = {};
    mutable std::mutex clientIdLock_;
    char mypcname_[256] = {};
    char envisionwarename_[256] = {};
    char comprisecardno_[256] = {};
    char comprisesmartcardid_[256] = {};
    char netloanusername_[256] = {};
    char libkiusername_[256] = {};
    std::string body_;
    std::string request_;
    char reply_[1024] = {};
    std::atomic<bool> lastPollAnswered_{false};
};

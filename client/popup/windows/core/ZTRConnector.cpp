/*
 * Sends the poll commands over the Connector base and reads the reply text for waiting jobs or a
 * lost registration. SetURL has to accept an address before Open will connect, and PollForJobs
 * registers again by itself when the server no longer knows the client. The URL and the client id
 * have a mutex each because threads share them. The other text fields and the request and reply
 * buffers have none, so setters and commands must not run at the same time.
 */
#include "ZTRConnector.h"

#include "ClientLogger.h"
#include "HttpStatus.h"
#include "PollProtocol.h"
#include "SafeString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kAttempts = 3;
}

// The number is at least 1 and stays within an int; the largest value of rand() may limit it
// further.
ZTRConnector::ZTRConnector(ClientLogger* logger, DWORD receiveTimeoutMs)
    : Connector(logger, receiveTimeoutMs), clientNumber_(rand() % 2000000000 + 1) {}

ZTRConnector::~ZTRConnector() = default;

bool ZTRConnector::SetURL(const char* url) {
    ServerAddress address;
    const bool accepted = ParseServerURL(url, &address);
    {
        // The lock covers just the text and its flag and is released before the base class is
        // called.
        std::lock_guard<std::mutex> guard(urlLock_);
        urlAccepted_ = accepted;
        if (accepted) {
            // The parser's form of the URL is stored, not the text passed in.
            SafeStrCopy(url_, sizeof url_, address.url.c_str());
        } else {
            // When ServerSchemeLength gives 0 the old text stays for GetURL, and urlAccepted_
            // alone keeps Open from using it.
            bool secure;
            if (ServerSchemeLength(url, &secure) != 0) url_[0] = '\0';  // a bad authority empties the URL
        }
    }
    if (!accepted) {
        MarkClosed();
        return false;
    }
    SetEndpoint(address.host.c_str(), address.port, address.secure);
    return true;
}

std::string ZTRConnector::GetURL() const {
    std::lock_guard<std::mutex> guard(urlLock_);
    return url_;
}

// `format` needs exactly one %s. The caller must not hold urlLock_, since GetURL takes it and a
// std::mutex cannot be locked twice by one thread.
void ZTRConnector::WriteUrlLine(const char* format) {
    char line[512];
    snprintf(line, sizeof line, format, GetURL().c_str());
    Logger()->WriteLine(line);
}

bool ZTRConnector::Open() {
    {
        std::lock_guard<std::mutex> guard(urlLock_);
        if (!urlAccepted_) return false;
    }
    WriteUrlLine("Connecting to server: %s");
    return Connector::Open();
}

void ZTRConnector::Close() {
    WriteUrlLine("Disconnecting from %s");
    Connector::Close();
}

void ZTRConnector::CloseFromOtherThread() {
    WriteUrlLine("Disconnecting from %s");
    MarkClosed();
}

// Builds the provisional id from number and name: 17 and "ann" give "17ann", cut to 63 characters.
// It also replaces an id the server assigned, so it belongs before RegisterClient.
void ZTRConnector::SetUser(const char* user) {
    SafeStrCopy(user_, sizeof user_, user);
    char id[sizeof clientId_];
    snprintf(id, sizeof id, "%d%s", clientNumber_, user_);
    SetClientId(id);
}

void ZTRConnector::SetWorkstation(const char* v) { SafeStrCopy(workstation_, sizeof workstation_, v); }
void ZTRConnector::SetLocationId(const char* v) { SafeStrCopy(locationId_, sizeof locationId_, v); }
void ZTRConnector::SetMyPCName(const char* v) { SafeStrCopy(mypcname_, sizeof mypcname_, v); }
void ZTRConnector::SetEnvisionwareName(const char* v) { SafeStrCopy(envisionwarename_, sizeof envisionwarename_, v); }
void ZTRConnector::SetCompriseCardNo(const char* v) { SafeStrCopy(comprisecardno_, sizeof comprisecardno_, v); }
void ZTRConnector::SetCompriseSmartCardId(const char* v) {
    SafeStrCopy(comprisesmartcardid_, sizeof comprisesmartcardid_, v);
}
void ZTRConnector::SetNetloanUserName(const char* v) { SafeStrCopy(netloanusername_, sizeof netloanusername_, v); }
void ZTRConnector::SetLibkiUserName(const char* v) { SafeStrCopy(libkiusername_, sizeof libkiusername_, v); }

void ZTRConnector::SetClientId(const char* clientId) {
    std::lock_guard<std::mutex> guard(clientIdLock_);
    SafeStrCopy(clientId_, sizeof clientId_, clientId);
}

std::string ZTRConnector::GetClientId() const {
    std::lock_guard<std::mutex> guard(clientIdLock_);
    return clientId_;
}

int ZTRConnector::Send(const char* command) {
    // A local copy keeps the text behind `fields` alive and frees the lock before the exchange,
    // which may take long.
    const std::string clientId = GetClientId();
    PollFields fields{command,          user_,          workstation_,        clientId.c_str(),
                      locationId_,      mypcname_,      envisionwarename_,   comprisecardno_,
                      comprisesmartcardid_, netloanusername_, libkiusername_};
    body_ = BuildPollBody(fields);
    request_ = BuildPollRequest(body_);
    return SendRequest(request_.c_str(), static_cast<int>(request_.size()), reply_, sizeof reply_);
}

bool ZTRConnector::PollForJobs() {
    // Cleared first, so that every early return counts as unanswered.
    lastPollAnswered_ = false;
    if (!IsOpen()) return false;
    Logger()->WriteDebugLine("Checking for new print jobs");
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Closed meanwhile (exit or new settings): no further request.
        if (!IsOpen()) return false;
        if (attempt > 1) Logger()->WriteFormattedLine("Retry %d...", attempt - 1);
        // At most three "take" commands go out per poll. If the first is refused as not
        // registered, the client registers and the second attempt, logged as "Retry 1...", uses
        // the new id.
        const int status = Send("take");
        if (IsSuccessStatus(status)) {
            lastPollAnswered_ = true;
            // False here means an answer without jobs; LastPollAnswered tells it apart from a
            // failed poll.
            return strstr(reply_, "PrintJobsFound=true") != nullptr;
        }
        // A connector closed meanwhile sends nothing more, not even this registration.
        if (strstr(reply_, "Client not registered") != nullptr && IsOpen()) RegisterClient();
    }
    return false;
}

bool ZTRConnector::RegisterClient() {
    if (!IsSuccessStatus(Send("register"))) return false;
    std::string assigned;
    // Without an id in the reply the current one stays in use and the registration still succeeds.
    if (FindClientIdHeader(reply_, &assigned)) SetClientId(assigned.c_str());
    return true;
}

bool ZTRConnector::UnregisterClient() { return IsSuccessStatus(Send("unregister")); }

// One request text in, one reply text and a status out: a new TCP connection per
// request (with TLS for https), one write, the reply read until the server closes,
// the buffer is full or the receive time-out, then the connection is closed.
#pragma once

#include "OpenSSLContext.h"
#include "OpenSSLSession.h"
#include "OpenSSLSocket.h"
#include "TCPSocket.h"

#include <atomic>
#include <mutex>
#include <string>

class ClientLogger;

class Connector {
public:
    explicit Connector(ClientLogger* logger, DWORD receiveTimeoutMs = TCPSocket::kDefaultReceiveTimeoutMs);
    virtual ~Connector();

    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    virtual bool SetURL(const char* url) = 0;
    virtual std::string GetURL() const = 0;
    virtual bool Open();
    virtual bool IsOpen() const { return opened_; }
    virtual void Close();

    bool IsSecure() const { return secure_; }
    int GetPort() const { return port_; }
    const char* GetHost() const { return host_; }

    // The file of certificate authorities that server certificates must chain to;
    // empty means the system's store. Takes effect when the TLS context is created.
    void SetTrustFile(const std::string& path) { trustFile_ = path; }

    // Closes the connector for good: no later Open succeeds and no request is written,
    // also by an exchange another thread is running.
    void Retire();

    // Fails without opening when the connector was closed since its last Open: a close
    // from another thread stays closed.
    bool Connect();
    // Runs one exchange; `reply` (of `replySize` bytes, 1024 for the poll protocol)
    // receives at most replySize - 1 bytes and a NUL. Answers the status.
    int SendRequest(const char* request, int length, char* reply, int replySize);
    int Write(const char* data, int length);
    int Read(char* buffer, int size);
    void Disconnect();

protected:
    void SetEndpoint(const char* host, int port, bool secure);
    ClientLogger* Logger() const { return logger_; }
    // Marks the connector closed at once, without touching a connection another thread
    // may be using; the exchange in progress, if any, still disconnects at its end and
    // writes nothing that it has not begun to write.
    void MarkClosed();

private:
    int ReadOnce(char* buffer, int size, bool replyStarted);
    // Writes the request unless the connector was closed meanwhile (false: nothing sent).
    bool WriteWhileOpen(const char* request, int length, int* written);

    char host_[256] = {};
    int port_ = -1;
    bool secure_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<bool> closed_{false};   // Close or MarkClosed ran since the last Open
    std::atomic<bool> retired_{false};  // Retire ran: never open again
    // Taken to mark the connector closed and around the check before each write, so that
    // once a close from another thread returns no request bytes leave.
    std::mutex writeGate_;
    TCPSocket socket_;
    OpenSSLContext context_;
    OpenSSLSession session_;
    OpenSSLSocket tls_;
    std::atomic<bool> inRequest_{false};
    ClientLogger* logger_;
    std::string trustFile_;
};

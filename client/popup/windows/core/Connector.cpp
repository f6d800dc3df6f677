#include "Connector.h"

#include "ClientLogger.h"
#include "HttpStatus.h"
#include "OpenSSLLibrary.h"
#include "SafeString.h"

Connector::Connector(ClientLogger* logger, DWORD receiveTimeoutMs)
    : socket_(logger, receiveTimeoutMs), context_(logger), tls_(&context_, logger), logger_(logger) {}

Connector::~Connector() {
    tls_.Release();
    // The session and the context are released by their own destructors, in that order,
    // after the TLS socket; the TCP socket closes last.
    socket_.Close();
}

void Connector::SetEndpoint(const char* host, int port, bool secure) {
    SafeStrCopy(host_, sizeof host_, host);
    port_ = port;
    secure_ = secure;
}

bool Connector::Open() {
    logger_->WriteDebugLine("Open");
    if (retired_) return false;
    if (!socket_.Resolve(host_, port_)) return false;
    if (secure_) {
        OpenSSLLibrary::Initialize();
        if (!context_.Get() && context_.Create()) context_.SetVerify(trustFile_.c_str());
    }
    std::lock_guard<std::mutex> gate(writeGate_);
    if (retired_) return false;  // retired while the host was looked up
    closed_ = false;
    opened_ = true;
    return true;
}

void Connector::Close() {
    logger_->WriteDebugLine("Close");
    if (!inRequest_) {
        Disconnect();
        if (secure_) tls_.Release();
    }
    MarkClosed();
}

void Connector::MarkClosed() {
    std::lock_guard<std::mutex> gate(writeGate_);
    opened_ = false;
    closed_ = true;
}

void Connector::Retire() {
    std::lock_guard<std::mutex> gate(writeGate_);
    retired_ = true;
    opened_ = false;
    closed_ = true;
}

bool Connector::Connect() {
    if (!opened_ && (closed_ || !Open())) return false;
    logger_->WriteDebugLine("Connect");
    if (!socket_.Connect()) {
        socket_.Close();
        return false;
    }
    if (!secure_) return true;

    bool ok = tls_.Attach(socket_, host_);
    if (ok) {
        context_.ApplyOptions();
        session_.Offer(tls_);
        ok = tls_.Connect() && tls_.VerifyPeer();
    }
    if (!ok) {
        tls_.Release();
        socket_.Close();
    }
    return ok;
}

int Connector::SendRequest(const char* request, int length, char* reply, int replySize) {
    reply[0] = '\0';
    if (!Connect()) return kStatusNoConnection;

    inRequest_ = true;
    int status = 0;
    int received = 0;
    int written = 0;
    if (!WriteWhileOpen(request, length, &written)) {
        status = kStatusNoConnection;  // closed meanwhile: nothing was sent
    } else if (written < length) {
        status = kStatusShortWrite;
    } else {
        received = Read(reply, replySize);
        if (received > 0) {
            logger_->WriteDebugLine("Received response:");
            logger_->WriteDebugLine(reply);
        } else {
            status = kStatusNoReply;
            reply[0] = '\0';
        }
    }
    inRequest_ = false;
    Disconnect();

    if (status < 0) return status;
    return ParseStatusLine(reply, received);
}

bool Connector::WriteWhileOpen(const char* request, int length, int* written) {
    std::lock_guard<std::mutex> gate(writeGate_);
    if (!opened_) return false;
    logger_->WriteDebugLine("Sending request:");
    logger_->WriteDebugLine(request);
    *written = Write(request, length);
    return true;
}

int Connector::Write(const char* data, int length) {
    if (length == 0) return 0;
    if (secure_) {
        const int result = tls_.Write(data, length);
        if (result <= 0) {
            tls_.ReportError(result, "SSL write");
            return -1;
        }
        return result;
    }
    const int result = socket_.Send(data, length);
    return socket_.ReportError(result, "write") ? -1 : result;
}

int Connector::ReadOnce(char* buffer, int size, bool replyStarted) {
    if (secure_) {
        const int result = tls_.Read(buffer, size);
        if (result > 0) return result;
        // After the first bytes the end of the stream (a close_notify, or with
        // SSL_OP_IGNORE_UNEXPECTED_EOF a bare TCP close) ends the reply, as a closed
        // plain connection does; before them it is a failed read.
        if (replyStarted && SSL_get_error(tls_.Handle(), result) == SSL_ERROR_ZERO_RETURN) return 0;
        tls_.ReportError(result, "SSL read");
        return -1;
    }
    const int result = socket_.Receive(buffer, size);
    return socket_.ReportError(result, "read") ? -1 : result;
}

int Connector::Read(char* buffer, int size) {
    logger_->WriteDebugLine("Reading data");
    // Servers often send headers and body apart: read until the peer closes, the
    // buffer is full or a read fails (the receive time-out among others).
    int total = 0;
    while (total < size - 1) {
        const int result = ReadOnce(buffer + total, size - 1 - total, total > 0);
        if (result < 0) {
            if (total == 0) return -1;
            break;  // keep what arrived before the failure
        }
        if (result == 0) break;
        total += result;
    }
    buffer[total] = '\0';
    logger_->WriteDebugLine("Finished reading data");
    return total;
}

void Connector::Disconnect() {
    logger_->WriteDebugLine("Disconnect");
    if (secure_ && tls_.IsConnected()) {
        session_.Keep(tls_);
        tls_.Shutdown();
    }
    socket_.Close();
}

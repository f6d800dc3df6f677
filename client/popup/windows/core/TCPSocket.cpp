/*
 * Resolve stores the address and port that Connect then uses, so it has to succeed before the
 * first Connect; later connections can reuse them. Send and Receive hand back the raw WinSock
 * result without logging, and ReportError turns a failed one into a log line. A socket_ of 0 means
 * that no socket is held.
 */
#include "TCPSocket.h"

#include "ClientLogger.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t kLineChars = 1024;

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10059, "Too many references."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Cannot translate name."},
    {10063, "Name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
};

}  // namespace

const char* SocketErrorText(int code) {
    for (const auto& entry : kErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    return nullptr;
}

TCPSocket::TCPSocket(ClientLogger* logger, DWORD receiveTimeoutMs)
    : logger_(logger), receiveTimeoutMs_(receiveTimeoutMs) {}

TCPSocket::~TCPSocket() { Close(); }

bool TCPSocket::Resolve(const char* host, int port) {
    const hostent* entry = gethostbyname(host);
    // A failed lookup leaves the previous address and port in place.
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        char line[kLineChars];
        snprintf(line, sizeof line, "Lookup of hostname %s failed: %ld", host, static_cast<long>(WSAGetLastError()));
        logger_->WriteErrorLine(line);
        return false;
    }
    // A copy: the lookup result belongs to WinSock and changes with the next lookup.
    memcpy(&address_, entry->h_addr_list[0], sizeof address_);
    port_ = port;
    return true;
}

bool TCPSocket::Connect() {
    // Releases the socket of an earlier exchange, whose handle would otherwise be lost.
    Close();
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        // INVALID_SOCKET is not 0, so without this reset IsConnected would answer true and Close
        // would try to close it.
        socket_ = 0;
        ReportError(SOCKET_ERROR, "connect");
        return false;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr = address_;
    target.sin_port = htons(static_cast<u_short>(port_ & 0xFFFF));
    if (ReportError(connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target), "connect")) {
        return false;
    }
    const BOOL keepAlive = TRUE;
    setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&keepAlive), sizeof keepAlive);
    // WinSock takes this time-out as a DWORD in milliseconds. When it expires, recv fails with
    // 10060, which ReportError logs as "Connection timed out."
    const DWORD timeout = receiveTimeoutMs_;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    return true;
}

int TCPSocket::Send(const char* data, int length) { return send(socket_, data, length, 0); }

// A result of 0 means the peer closed the connection in an orderly way; ReportError does not count
// that as a failure.
int TCPSocket::Receive(char* buffer, int length) { return recv(socket_, buffer, length, 0); }

bool TCPSocket::ReportError(int result, const char* operation) {
    // Only SOCKET_ERROR is a failure; a stale last error after a successful call is not.
    if (result != SOCKET_ERROR) return false;
    // Read before formatting and logging, since later calls can change the thread's last error.
    const int code = WSAGetLastError();
    errno = code;
    char line[kLineChars];
    // Code 10061 from "connect" gives "Failed to connect: Connection refused."; code 10004, not in
    // the table, gives "Failed to connect: Socket error -1, errno 10004".
    if (const char* text = SocketErrorText(code)) {
        snprintf(line, sizeof line, "Failed to %s: %s", operation, text);
    } else {
        snprintf(line, sizeof line, "Failed to %s: Socket error %d, errno %d", operation, result, code);
    }
    logger_->WriteErrorLine(line);
    return true;
}

void TCPSocket::Close() {
    if (socket_ != 0) {
        closesocket(socket_);
        // Makes a repeated Close harmless, such as the destructor's after an explicit one.
        socket_ = 0;
    }
}

/*
 * Runs a request-and-reply dialogue over a non-blocking IPv4 stream socket. Connect drops the
 * earlier socket, sets deadline_, then resolves the host and connects; Send and ReadReply try the
 * socket first and call WaitReady when it would block. WaitReady turns what is left until
 * deadline_ into a select time-out, so time spent in one step is gone for the later ones. Incoming
 * bytes gather in received_ until a final line is found, and what follows that line stays for the
 * next ReadReply.
 */
#include "SocketConnection.h"

#include "SmtpMessage.h"

#include <ws2tcpip.h>

#include <climits>

namespace kestrine {

SocketConnection::SocketConnection() {
    WSADATA data;
    // The outcome is kept because the destructor may undo only a start that succeeded, and Connect
    // refuses to go on without one.
    started_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

SocketConnection::~SocketConnection() {
    // The socket has to be closed while Winsock is still started.
    Close();
    if (started_) WSACleanup();
}

bool SocketConnection::Connect(std::string_view host, std::uint16_t port) {
    Close();
    deadline_ = GetTickCount64() + kDialogueTimeoutMs;
    while (!host.empty() && host.front() == ' ') host.remove_prefix(1);
    if (!started_ || host.empty() || port == 0) return false;
    const std::string name(host);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (name[0] >= '0' && name[0] <= '9') {
        address.sin_addr.s_addr = inet_addr(name.c_str());
    } else {
        const hostent* found = gethostbyname(name.c_str());
        if (!found || found->h_addrtype != AF_INET || !found->h_addr_list[0]) return false;
        // The hostent belongs to Winsock and a later lookup may overwrite it, so the address is
        // copied out at once.
        memcpy(&address.sin_addr, found->h_addr_list[0], sizeof address.sin_addr);
    }
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return false;
    // The socket never blocks: every wait is a select bounded by the dialogue's deadline,
    // which a per-call time-out of the socket cannot give (nor has a connect one).
    u_long nonBlocking = 1;
    if (ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0 || !ConnectBefore(address)) {
        Close();
        return false;
    }
    return true;
}

bool SocketConnection::ConnectBefore(const sockaddr_in& address) const {
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    // WSAEWOULDBLOCK is the usual answer here: the connect is under way and its end shows as the
    // socket turning writable.
    if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady(true)) return false;
    // The wait alone does not settle the outcome; SO_ERROR holds the connect's own result, 0 for
    // success.
    int error = 0;
    int length = sizeof error;
    return getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}

void SocketConnection::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    // A failed send and leftover reply bytes belong to the old connection and must not carry over
    // to the next.
    sendFailed_ = false;
    received_.clear();
}

bool SocketConnection::WaitReady(bool forWriting) const {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline_) return false;
    const ULONGLONG left = deadline_ - now;
    // Seconds and microseconds: 1500 ms left gives 1 and 500000.
    timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket_, &ready);
    FD_SET(socket_, &failed);
    // A connect that failed shows in the exception set alone.
    return select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, forWriting ? &failed : nullptr,
                  &wait) > 0 &&
           FD_ISSET(socket_, &ready);
}

bool SocketConnection::Send(std::string_view bytes) {
    if (socket_ == INVALID_SOCKET || sendFailed_) return false;
    while (!bytes.empty()) {
        // Bounded pieces: no call hands the socket layer a whole large message at once.
        const int chunk = static_cast<int>(bytes.size() < kSendChunk ? bytes.size() : kSendChunk);
        // The call may take less than the piece offered; only what it took is removed, and the
        // loop offers the rest again.
        const int sent = send(socket_, bytes.data(), chunk, 0);
        if (sent > 0) bytes.remove_prefix(static_cast<std::size_t>(sent));
        // A peer that takes a little now and then still has the one deadline.
        const bool inTime = sent > 0 ? bytes.empty() || GetTickCount64() < deadline_
                                     : sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK && WaitReady(true);
        // When the last bytes are taken the send succeeds even if the deadline has just passed, as
        // nothing is left to wait for.
        if (!inTime) {
            sendFailed_ = true;
            return false;
        }
    }
    return true;
}

bool SocketConnection::SendLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return Send(line);
}

int SocketConnection::ReadReply() {
    if (socket_ == INVALID_SOCKET) return 0;
    char buffer[1024];
    for (;;) {
        // The buffer is searched before any recv, since an earlier one may have brought this reply
        // along with the last.
        if (const auto line = smtp::FindFinalLine(received_)) {
            const int digit = smtp::ReplyDigit(received_, *line);
            received_.erase(0, line->end);
            return digit;
        }
        if (received_.size() > kMaxReplyBytes) break;
        const int got = recv(socket_, buffer, sizeof buffer, 0);
        if (got > 0) {
            received_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Closed, failed, or not whole by the deadline.
        if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady(false)) break;
    }
    // Part of a reply must not be read as the start of the next one.
    received_.clear();
    return 0;
}

}  // namespace kestrine

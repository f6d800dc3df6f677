// A TCP connection for a line-based dialogue (the mailer's SMTP session): one Winsock
// session per object, replies read up to their final line. One deadline, set when the
// connection is asked for, covers the whole dialogue (name lookup, connect, every
// command and reply), so that a peer that drops the connection's SYNs, or trickles a
// byte now and then across many replies, cannot hold the caller for longer than that.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrine {

class SocketConnection {
public:
    // How long the whole dialogue may take, from the name lookup to the reply to the
    // message data; a reply that has not arrived whole by then counts as failed, and a
    // send not taken whole by then fails.
    static constexpr DWORD kDialogueTimeoutMs = 60000;
    static constexpr std::size_t kSendChunk = 64 * 1024;
    // The most bytes one reply may take; a longer one counts as failed.
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;

    SocketConnection();
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Leading spaces of the host are skipped; a host that starts with a digit is a dotted
    // IPv4 address, any other a name to look up. Starts the dialogue's deadline: the
    // lookup's time counts against it, and the connect waits no longer than it.
    bool Connect(std::string_view host, std::uint16_t port);
    void Close();
    // All the bytes, however many send calls they take, before the deadline. After a
    // failed or timed-out send the connection sends nothing more (the peer may hold part
    // of the bytes).
    bool Send(std::string_view bytes);
    bool SendLine(std::string_view text);
    // The first digit of the reply's final line (1 to 9), or 0 for a failed, overlong or
    // non-numeric reply, and for one that has not arrived whole by the deadline.
    int ReadReply();

private:
    // Waits until the socket can be read (or written, a connect ended) without blocking;
    // false once the deadline has passed, the wait fails or a connect failed.
    bool WaitReady(bool forWriting) const;
    // Connects the non-blocking socket, waiting no longer than the deadline.
    bool ConnectBefore(const sockaddr_in& address) const;

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    bool sendFailed_ = false;
    ULONGLONG deadline_ = 0;  // a GetTickCount64 value
    std::string received_;  // bytes after the last reply's final line
};

}  // namespace kestrine

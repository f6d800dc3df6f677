// One blocking IPv4 TCP connection per exchange with the server, with the host
// address resolved once and reused until the next lookup. Failures become log lines.
#pragma once

#include <winsock2.h>

class ClientLogger;

// The fixed English text of a WinSock error code, or null for codes outside the table.
const char* SocketErrorText(int code);

class TCPSocket {
public:
    static constexpr DWORD kDefaultReceiveTimeoutMs = 90000;

    explicit TCPSocket(ClientLogger* logger, DWORD receiveTimeoutMs = kDefaultReceiveTimeoutMs);
    ~TCPSocket();

    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    bool Resolve(const char* host, int port);
    bool Connect();
    int Send(const char* data, int length);
    int Receive(char* buffer, int length);
    // True when `result` is a failed socket call (SOCKET_ERROR), after writing a line.
    bool ReportError(int result, const char* operation);
    void Close();

    SOCKET Handle() const { return socket_; }
    int Port() const { return port_; }
    bool IsConnected() const { return socket_ != 0; }

private:
    ClientLogger* logger_;
    SOCKET socket_ = 0;
    in_addr address_{};
    int port_ = 0;
    DWORD receiveTimeoutMs_;
};

// Console check of the web client's transport: one HTTPS exchange with a server,
// verified against a CA file, through the client's log, TCP and TLS layers.
//   vlconncheck <host> <port> <ca-file>
#include "ClientLogger.h"
#include "OpenSSLContext.h"
#include "OpenSSLLibrary.h"
#include "OpenSSLSession.h"
#include "OpenSSLSocket.h"
#include "TCPSocket.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: vlconncheck <host> <port> <ca-file>\n");
        return 2;
    }
    const char* host = argv[1];
    const int port = atoi(argv[2]);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;

    // Declared first, so it is destroyed last, after the objects that were given its address.
    ClientLogger logger(".vlwebclient.log");
    TCPSocket tcp(&logger);
    OpenSSLLibrary::Initialize();
    OpenSSLContext context(&logger);
    OpenSSLSession session;
    OpenSSLSocket tls(&context, &logger);
    context.Create();
    context.SetVerify(argv[3]);

    int failures = 0;
    const std::string url = std::string("https://") + host + ":" + std::to_string(port);
    logger.WriteLine(("Connecting to server: " + url).c_str());
    // Both rounds share the context and session: the first has nothing kept to offer, the second
    // offers what the first kept and so shows whether the server resumes.
    for (int round = 1; round <= 2; ++round) {
        logger.WriteDebugLine("Connect");
        // The chain stops at the first failure, so TLS is attached only to a connected socket.
        bool ok = tcp.Resolve(host, port) && tcp.Connect() && tls.Attach(tcp, host);
        if (ok) {
            context.ApplyOptions();
            // Has to precede the handshake, because a client offers its old session in its first
            // handshake message.
            session.Offer(tls);
            ok = tls.Connect() && tls.VerifyPeer();
        }
        if (!ok) {
            tls.Release();
            tcp.Close();
            printf("connection %d to %s:%d failed (see the log)\n", round, host, port);
            ++failures;
            // A failed round is counted, and the next one still runs.
            continue;
        }
        const std::string request = "POST /clientpopupmessage/poll HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
        tls.Write(request.data(), static_cast<int>(request.size()));
        // Zero-filled and read to at most 1023 bytes, so the reply stays terminated and can be
        // logged as a C string.
        char reply[1024] = {};
        const int n = tls.Read(reply, sizeof reply - 1);
        if (n <= 0) tls.ReportError(n, "SSL read");
        const bool resumed = SSL_session_reused(tls.Handle()) == 1;
        // Kept after the read because TLS 1.3 servers send session tickets after the handshake,
        // and the client takes them in while reading.
        session.Keep(tls);
        tls.Shutdown();
        tcp.Close();
        // A failed read can return a negative n, which as a length would become huge, so it counts
        // as 0.
        const std::string text(reply, n > 0 ? n : 0);
        if (n > 0) {
            logger.WriteDebugLine("Received response:");
            logger.WriteDebugLine(reply);
        }
        logger.WriteDebugLine("Disconnect");
        // Prints just the status line: "HTTP/1.0 200 OK\r\n..." is cut at the first \r, and a text
        // without one is printed whole.
        printf("connection %d: %s, %s: %s\n", round, resumed ? "resumed session" : "full handshake",
               n > 0 ? "reply" : "no reply", text.substr(0, text.find('\r')).c_str());
        if (n <= 0) ++failures;
    }
    logger.WriteLine(("Disconnecting from " + url).c_str());
    WSACleanup();
    return failures == 0 ? 0 : 1;
}

// A stand-in for the QI service in tests: creates the pipe "\\.\Pipe\commapp" in message
// mode, serves one client at a time and plays what its driver (a test) says on standard
// input, one command a line:
//
//   send TEXT      one message to the client (queued until one is connected)
//   hold           reads nothing more from the client: its next write stays unfinished
//                  (the pipe buffers nothing on the way in), and its text is reported
//                  as "waiting TEXT"
//   release        reads again, the held message first
//   disconnect     drops the client; the next one may connect
//   quit           ends (so does the end of standard input)
//
// and reports on standard output, one line each: "listening", "connected",
// "waiting TEXT", "received TEXT", "disconnected". In TEXT a line feed is written \n
// and a backslash \\.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>

namespace {

constexpr char kPipeName[] = "\\\\.\\Pipe\\commapp";

CRITICAL_SECTION queueLock;
std::deque<std::string> commands;

void Report(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

std::string Unescape(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            plain += text[i] == 'n' ? '\n' : text[i];
        } else {
            plain += text[i];
        }
    }
    return plain;
}

DWORD WINAPI ReadCommands(void*) {
    char line[8192];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
        if (command == "quit") break;
        EnterCriticalSection(&queueLock);
        commands.push_back(command);
        LeaveCriticalSection(&queueLock);
    }
    std::fflush(stdout);
    ExitProcess(0);
}

bool NextCommand(std::string& command) {
    EnterCriticalSection(&queueLock);
    const bool any = !commands.empty();
    if (any) {
        command = commands.front();
        commands.pop_front();
    }
    LeaveCriticalSection(&queueLock);
    return any;
}

// Serves one connected client until it goes or a command drops it.
void Serve(HANDLE pipe) {
    bool holding = false;
    bool heldReported = false;  // the message now held was reported as waiting
    for (;;) {
        DWORD waiting = 0;
        char buffer[4096];
        DWORD got = 0;
        if (holding) {
            // Peeking leaves the message in the pipe, and the client's write unfinished.
            if (!PeekNamedPipe(pipe, buffer, sizeof buffer, &got, &waiting, nullptr)) return;
            if (waiting > 0 && !heldReported) {
                Report("waiting " + Escape(std::string(buffer, got)));
                heldReported = true;
            }
        } else {
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return;
            if (waiting > 0) {
                std::string message;
                BOOL read;
                do {
                    read = ReadFile(pipe, buffer, sizeof buffer, &got, nullptr);
                    message.append(buffer, got);
                } while (!read && GetLastError() == ERROR_MORE_DATA);
                if (!read) return;
                heldReported = false;
                Report("received " + Escape(message));
            }
        }
        std::string command;
        while (NextCommand(command)) {
            if (command == "disconnect") return;
            if (command == "hold") holding = true;
            if (command == "release") holding = false;
            if (command.rfind("send ", 0) == 0) {
                const std::string message = Unescape(command.substr(5));
                DWORD written = 0;
                if (!WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)) return;
            }
        }
        Sleep(5);
    }
}

}  // namespace

int main() {
    InitializeCriticalSection(&queueLock);
    // No inbound buffer: a client's write finishes only when it is read, so that "hold"
    // keeps the client inside its write.
    HANDLE pipe = CreateNamedPipeA(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                   1, 4096, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qi-pipe-service: cannot create %s (error %lu)\n", kPipeName, GetLastError());
        return 1;
    }
    CloseHandle(CreateThread(nullptr, 0, &ReadCommands, nullptr, 0, nullptr));
    Report("listening");
    for (;;) {
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            Sleep(20);
            continue;
        }
        Report("connected");
        Serve(pipe);
        FlushFileBuffers(pipe);
        DisconnectNamedPipe(pipe);
        Report("disconnected");
    }
}

// Creates a local mailslot and copies every message it receives to standard output, as
// it arrived (the trace lines of Kestrine.Trace, for tests and for watching a script).
//
//   mailslot-reader NAME [COUNT] [IDLE_MS]
//
// Prints "listening on \\.\mailslot\NAME" to standard error once the mailslot exists,
// and ends after COUNT messages (default: no limit) or when none arrived for IDLE_MS
// milliseconds (default 10000). Exit code 0, or 1 when the mailslot cannot be created.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mailslot-reader NAME [COUNT] [IDLE_MS]\n");
        return 2;
    }
    const std::string path = std::string("\\\\.\\mailslot\\") + argv[1];
    const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    const DWORD idleMs = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10000;

    HANDLE slot = CreateMailslotA(path.c_str(), 0, idleMs, nullptr);
    if (slot == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "mailslot-reader: cannot create %s (error %lu)\n", path.c_str(), GetLastError());
        return 1;
    }
    std::fprintf(stderr, "listening on %s\n", path.c_str());
    std::fflush(stderr);

    _setmode(_fileno(stdout), _O_BINARY);  // the lines' own CR LF, unchanged
    std::vector<char> message(64 * 1024);
    for (long received = 0; count <= 0 || received < count; ++received) {
        DWORD size = 0;
        if (!ReadFile(slot, message.data(), static_cast<DWORD>(message.size()), &size, nullptr)) break;
        std::fwrite(message.data(), 1, size, stdout);
        std::fflush(stdout);
    }
    CloseHandle(slot);
    return 0;
}

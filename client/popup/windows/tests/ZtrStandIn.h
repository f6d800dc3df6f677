// The test's view of the stand-in ZTR server (testing/peers/ztr_server.py), started
// around the test program by run_with_peers.py --ztr: script its next replies, read
// the requests it received.
#pragma once

#include "Peers.h"
#include "TestFiles.h"

#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

struct ReceivedRequest {
    std::string body;
    std::string head;  // line ends written as the two characters \r\n
    bool reused = false;  // the TLS connection resumed a session
    std::map<std::string, std::string> fields;
    std::string Field(const std::string& name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string("<absent>") : it->second;
    }
};

class ZtrStandIn {
public:
    explicit ZtrStandIn(bool secure = false) : prefix_(secure ? "ztr_https" : "ztr_http"), secure_(secure) {
        Clear();
    }

    bool Available() const { return peers_.Available() && !peers_.Value(prefix_).empty(); }
    int Port() const { return peers_.Port(prefix_); }
    std::string Url() const { return std::string(secure_ ? "https" : "http") + "://localhost:" + peers_.Value(prefix_); }
    std::string TrustFile() const { return peers_.Value("ca"); }

    // The reply modes of the next requests, in order (see ztr_server.py).
    void Script(const std::vector<std::string>& modes) {
        std::string text;
        for (const auto& mode : modes) text += mode + "\n";
        Write(peers_.Value(prefix_ + "_script"), text);
    }
    // Whether every scripted reply mode has been taken by a request (which the stand-in
    // recorded before it took the mode).
    bool ScriptUsed() const { return testing_support::ReadWholeFile(peers_.Value(prefix_ + "_script")).empty(); }
    void Clear() {
        if (!Available()) return;
        Write(peers_.Value(prefix_ + "_script"), "");
        Write(peers_.Value(prefix_ + "_requests"), "");
        DeleteFileA(StallFile().c_str());
        DeleteFileA((StallFile() + "ed").c_str());
        DeleteFileA(GateFile().c_str());
    }
    // The next connection waits before its handshake (before its request is read, for
    // plain HTTP) until another request arrives, or for `ms` milliseconds when given.
    void StallNextConnection(int ms = 0) { Write(StallFile(), ms ? std::to_string(ms) : std::string()); }
    // The same, until the test opens the gate.
    void StallNextConnectionAtGate() { Write(StallFile(), "gate"); }
    // Lets a stall or a "gate:" reply go on.
    void OpenGate() { Write(GateFile(), ""); }
    // Whether the stalled connection's first bytes have arrived (and wait unread).
    bool ConnectionStalled() const { return GetFileAttributesA((StallFile() + "ed").c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::vector<ReceivedRequest> Requests() const {
        std::vector<ReceivedRequest> requests;
        std::istringstream lines(testing_support::ReadWholeFile(peers_.Value(prefix_ + "_requests")));
        std::string line;
        while (std::getline(lines, line)) {
            ReceivedRequest request;
            const auto tab = line.find('\t');
            request.body = line.substr(0, tab);
            request.head = tab == std::string::npos ? "" : line.substr(tab + 1);
            request.reused = request.head.find("\treused=1") != std::string::npos;
            request.head = request.head.substr(0, request.head.find('\t'));
            std::istringstream pairs(request.body);
            std::string pair;
            while (std::getline(pairs, pair, '&')) {
                const auto eq = pair.find('=');
                request.fields[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
            }
            requests.push_back(request);
        }
        return requests;
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const auto& r : Requests()) commands.push_back(r.Field("command"));
        return commands;
    }

private:
    std::string StallFile() const { return peers_.Value(prefix_ + "_script") + ".stall"; }
    std::string GateFile() const { return peers_.Value(prefix_ + "_script") + ".gate"; }
    static void Write(const std::string& path, const std::string& text) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    testing_support::Peers peers_;
    std::string prefix_;
    bool secure_;
};

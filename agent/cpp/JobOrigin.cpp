#include "JobOrigin.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

namespace agent {

namespace {

std::string Cut(const char* text) {
    if (text == nullptr) return {};
    return std::string(text, strnlen(text, kJobOriginTextLimit));
}

// "user (10.1.2.3)" and "(user)" forms of the spooler's user text.
void SplitUserAndAddress(JobOrigin& origin) {
    const size_t open = origin.userName.find('(');
    if (open == std::string::npos) return;
    // The character just before "(" is the separating blank and is dropped.
    const std::string before = open >= 2 ? origin.userName.substr(0, open - 1) : std::string();
    std::string inside = origin.userName.substr(open + 1);
    if (!inside.empty() && inside.back() == ')') inside.pop_back();
    if (before.size() >= 2) {
        origin.userName = before;
        if (!inside.empty()) origin.machineIP = inside;
    } else if (!inside.empty()) {
        origin.userName = inside;
    }
}

// A machine text with three or more dots before its first letter is an IPv4 address.
bool LooksLikeAddress(const std::string& machine) {
    int dots = 0;
    for (const char c : machine) {
        if (IsCharAlphaA(c)) break;
        if (c == '.') ++dots;
    }
    return dots >= 3;
}

void LookupHostName(JobOrigin& origin) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, origin.machineName.c_str(), &address.sin_addr) != 1) return;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        return;
    }
    std::string name(host);
    name = name.substr(0, name.find('.'));
    origin.machineName = name.substr(0, kJobOriginTextLimit);
}

void LookupAddress(JobOrigin& origin) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // An empty name asks for the local computer's own addresses.
    if (getaddrinfo(origin.machineName.c_str(), nullptr, &hints, &found) != 0) return;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        origin.machineIP = text;
        // A loopback address only stands when nothing better comes.
        if (std::strncmp(text, "127", 3) != 0) break;
    }
    freeaddrinfo(found);
}

}  // namespace

JobOrigin DeriveJobOrigin(const char* machine, const char* user, bool lookupHostName, bool lookupAddress) {
    JobOrigin origin;
    origin.machineName = Cut(machine);
    origin.userName = Cut(user);
    // "\\PC7" names the host PC7.
    origin.machineName.erase(std::remove(origin.machineName.begin(), origin.machineName.end(), '\\'),
                             origin.machineName.end());
    SplitUserAndAddress(origin);

    if (!origin.machineName.empty() && LooksLikeAddress(origin.machineName)) {
        origin.machineIP = origin.machineName;
        if (lookupHostName) LookupHostName(origin);
    } else if (origin.machineIP.empty() && lookupAddress) {
        LookupAddress(origin);
    }

    if (machine == nullptr) origin.machineName = origin.userName;
    return origin;
}

}  // namespace agent

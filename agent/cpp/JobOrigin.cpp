#include "JobOrigin.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace agent {

namespace {

std::wstring Cut(const wchar_t* text) {
    if (text == nullptr) return {};
    return std::wstring(text, wcsnlen(text, kJobOriginTextLimit));
}

// "user (10.1.2.3)" and "(user)" forms of the spooler's user text.
void SplitUserAndAddress(JobOrigin& origin) {
    const size_t open = origin.userName.find(L'(');
    if (open == std::wstring::npos) return;
    // The character just before "(" is the separating blank and is dropped.
    const std::wstring before = open >= 2 ? origin.userName.substr(0, open - 1) : std::wstring();
    std::wstring inside = origin.userName.substr(open + 1);
    if (!inside.empty() && inside.back() == L')') inside.pop_back();
    if (before.size() >= 2) {
        origin.userName = before;
        if (!inside.empty()) origin.machineIP = inside;
    } else if (!inside.empty()) {
        origin.userName = inside;
    }
}

// A machine text with three or more dots before its first letter is an IPv4 address.
bool LooksLikeAddress(const std::wstring& machine) {
    int dots = 0;
    for (const wchar_t c : machine) {
        if (IsCharAlphaW(c)) break;
        if (c == L'.') ++dots;
    }
    return dots >= 3;
}

void LookupHostName(JobOrigin& origin) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (InetPtonW(AF_INET, origin.machineName.c_str(), &address.sin_addr) != 1) return;
    wchar_t host[NI_MAXHOST] = {};
    if (GetNameInfoW(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, NI_MAXHOST, nullptr, 0,
                     NI_NAMEREQD) != 0) {
        return;
    }
    std::wstring name(host);
    name = name.substr(0, name.find(L'.'));
    origin.machineName = name.substr(0, kJobOriginTextLimit);
}

void LookupAddress(JobOrigin& origin) {
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    ADDRINFOW* found = nullptr;
    // An empty name asks for the local computer's own addresses.
    if (GetAddrInfoW(origin.machineName.c_str(), nullptr, &hints, &found) != 0) return;
    for (const ADDRINFOW* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        wchar_t text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (!InetNtopW(AF_INET, &in->sin_addr, text, INET_ADDRSTRLEN)) continue;
        origin.machineIP = text;
        // A loopback address only stands when nothing better comes.
        if (std::wcsncmp(text, L"127", 3) != 0) break;
    }
    FreeAddrInfoW(found);
}

}  // namespace

JobOrigin DeriveJobOrigin(const wchar_t* machine, const wchar_t* user, bool lookupHostName, bool lookupAddress) {
    JobOrigin origin;
    origin.machineName = Cut(machine);
    origin.userName = Cut(user);
    // "\\PC7" names the host PC7.
    origin.machineName.erase(std::remove(origin.machineName.begin(), origin.machineName.end(), L'\\'),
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

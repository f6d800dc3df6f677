// The byte-level pieces of the poll protocol: the server URL, the form body and the
// request text. Pure functions, so tables of cases test them directly.
#pragma once

#include <string>

// application/x-www-form-urlencoded: ASCII letters, digits, "*-._" stay, a blank
// becomes "+", every other byte "%XX".
std::string FormEncode(const char* value);

struct ServerAddress {
    bool secure = false;
    std::string url;   // scheme "://" authority
    std::string host;
    int port = 0;
};

// The length of the "http://" or "https://" that begins `text` (case-sensitive), or 0.
size_t ServerSchemeLength(const char* text, bool* secure);

// Accepts "http://" or "https://" URLs with a non-empty authority that does not begin
// with ":"; the port follows the first ":" (7773 for https and 7768 for http without
// one). Path and query are dropped.
bool ParseServerURL(const char* text, ServerAddress* address);

struct PollFields {
    const char* command;
    const char* user;
    const char* workstation;
    const char* client;
    const char* locationId;  // the field is left out when empty
    const char* mypcname;
    const char* envisionwarename;
    const char* comprisecardno;
    const char* comprisesmartcardid;
    const char* netloanusername;
    const char* libkiusername;
};

std::string BuildPollBody(const PollFields& fields);
std::string BuildPollRequest(const std::string& body);

// The value of the "X-client: " header line of a register reply, cut to 63 characters;
// false when the reply has none.
bool FindClientIdHeader(const char* reply, std::string* clientId);

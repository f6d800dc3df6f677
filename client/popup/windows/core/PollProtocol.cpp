/*
 * Splits a server URL into its parts, builds the text of a poll request and picks the client id
 * out of a reply. ParseServerURL uses ServerSchemeLength both to recognise the scheme and to find
 * where the authority starts. BuildPollBody passes each value through FormEncode, and
 * BuildPollRequest puts the header before the finished body. No state is kept between calls:
 * results are returned or written through the caller's pointers.
 */
#include "PollProtocol.h"

#include "SafeString.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHttpsPort = 7773;
constexpr int kHttpPort = 7768;
constexpr size_t kMaxClientId = 63;

// Explicit ranges keep the result independent of the locale, which isalnum would not.
bool StaysUnencoded(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string FormEncode(const char* value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Null encodes like an empty string. The bytes are read as unsigned because a negative char
    // would give a negative index into kHex.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value ? value : ""); *p; ++p) {
        if (StaysUnencoded(*p)) {
            encoded += static_cast<char>(*p);
        } else if (*p == ' ') {
            encoded += '+';
        } else {
            // The high half comes first: "&" is 0x26 and becomes "%26".
            encoded += '%';
            encoded += kHex[*p >> 4];
            encoded += kHex[*p & 0x0F];
        }
    }
    return encoded;
}

size_t ServerSchemeLength(const char* text, bool* secure) {
    static const char kHttp[] = "http://";
    static const char kHttps[] = "https://";
    // The text must hold the whole prefix: "http" alone compares equal to "http://".
    const size_t length = SafeStrLen(text, 16);
    if (length >= strlen(kHttp) && PrefixCompare(text, kHttp, strlen(kHttp)) == 0) {
        *secure = false;
        return strlen(kHttp);
    }
    if (length >= strlen(kHttps) && PrefixCompare(text, kHttps, strlen(kHttps)) == 0) {
        *secure = true;
        return strlen(kHttps);
    }
    return 0;
}

bool ParseServerURL(const char* text, ServerAddress* address) {
    bool secure = false;
    const size_t schemeLength = ServerSchemeLength(text, &secure);
    if (schemeLength == 0) return false;

    std::string url(text, SafeStrLen(text, 255));
    std::string authority = url.substr(schemeLength);
    authority = authority.substr(0, authority.find('/'));
    authority = authority.substr(0, authority.find('?'));
    if (authority.empty() || authority[0] == ':') return false;

    // Nothing is stored before this point, so a refused URL leaves `address` unchanged.
    address->secure = secure;
    address->url = url.substr(0, schemeLength) + authority;
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        address->host = authority.substr(0, colon);
        address->port = static_cast<int>(strtol(authority.c_str() + colon + 1, nullptr, 10));
    } else {
        address->host = authority;
        address->port = secure ? kHttpsPort : kHttpPort;
    }
    return true;
}

std::string BuildPollBody(const PollFields& f) {
    std::string body = "command=" + FormEncode(f.command);
    body += "&user=" + FormEncode(f.user);
    body += "&workstation=" + FormEncode(f.workstation);
    body += "&client=" + FormEncode(f.client);
    // Null counts as empty here; the other fields are sent even without a value, as in "&user=".
    if (f.locationId && *f.locationId) body += "&locationId=" + FormEncode(f.locationId);
    body += "&mypcname=" + FormEncode(f.mypcname);
    body += "&envisionwarename=" + FormEncode(f.envisionwarename);
    body += "&comprisecardno=" + FormEncode(f.comprisecardno);
    body += "&comprisesmartcardid=" + FormEncode(f.comprisesmartcardid);
    body += "&netloanusername=" + FormEncode(f.netloanusername);
    body += "&libkiusername=" + FormEncode(f.libkiusername);
    return body;
}

// Content-Length counts the encoded body's bytes. The server needs it to know where the body ends,
// because the connection stays open for the reply.
std::string BuildPollRequest(const std::string& body) {
    return "POST /clientpopupmessage/poll HTTP/1.0\r\n"
           "User-Agent: WebClient (Windows; ; 25.01.31)\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool FindClientIdHeader(const char* reply, std::string* clientId) {
    static const char kHeader[] = "X-client: ";
    const char* found = strstr(reply, kHeader);
    if (!found) return false;
    const char* value = found + strlen(kHeader);
    // strcspn also stops at the terminating NUL, so a header line that ends the reply still yields
    // its value.
    const size_t length = strcspn(value, "\r\n");
    clientId->assign(value, length < kMaxClientId ? length : kMaxClientId);
    return true;
}

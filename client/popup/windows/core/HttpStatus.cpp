/*
 * Takes an exchange's status from the first line of its reply, which ends at CR, LF or `length`.
 */
#include "HttpStatus.h"

#include <cstdlib>
#include <cstring>
#include <string>

int ParseStatusLine(const char* reply, int length) {
    int end = 0;
    while (end < length && reply[end] != '\r' && reply[end] != '\n') ++end;
    if (end > 255) return kStatusNoReply;
    if (end == 0) return 0;
    const std::string line(reply, end);
    const size_t first = line.find(' ');
    if (first == std::string::npos) return kStatusMalformedLine;
    const size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) return kStatusMalformedLine;
    // "HTTP/1.0 200 OK" has blanks at 8 and 12, so 3 characters from 9 give "200".
    const std::string code = line.substr(first + 1, second - first - 1);
    return static_cast<int>(strtol(code.c_str(), nullptr, 10));
}

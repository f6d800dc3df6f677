// Reading the status of one HTTP reply from its first line.
#pragma once

// Exchange statuses besides the server's own code.
enum ExchangeStatus {
    kStatusNoConnection = -1,   // host not opened, TCP connect, TLS handshake or peer check failed
    kStatusShortWrite = -2,     // the request was not written in full
    kStatusNoReply = -3,        // nothing read, the read failed, or the first line is too long
    kStatusMalformedLine = 505  // no code between the first two blanks of the first line
};

// The status of a reply of `length` bytes: 0 for an empty first line, the number
// between the first and second blank, 505 without them, -3 for a first line longer
// than 255 characters.
int ParseStatusLine(const char* reply, int length);

inline bool IsSuccessStatus(int status) { return status >= 0 && status <= 299; }

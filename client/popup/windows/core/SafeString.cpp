/*
 * Copying and appending share one bounded loop, CopyBounded, which the public functions reach
 * after checking the destination and its size. The versions without a count pass kMaxChars as the
 * count, so only the buffer or the source's end stops them. A null source is handled as empty
 * text.
 */
#include "SafeString.h"

#include <windows.h>

namespace {

// Same limit as STRSAFE_MAX_CCH.
constexpr size_t kMaxChars = 2147483647;

// Zero must be refused because CopyBounded writes a NUL even when it copies nothing.
bool ValidSize(size_t size) { return size != 0 && size <= kMaxChars; }

// Copies at most `count` characters of source to destination (which has room for
// `room` characters including the NUL); answers false when the text was cut.
bool CopyBounded(char* destination, size_t room, const char* source, size_t count) {
    size_t n = 0;
    // The count is tested before the source is read, so a source of exactly `count` characters
    // needs no NUL.
    while (n + 1 < room && n < count && source[n] != '\0') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
    // With room 4, "abcd" leaves "abc" and gives false, but a count of 3 gives true.
    return n == count || source[n] == '\0';
}

}  // namespace

size_t SafeStrLen(const char* text, size_t maximum) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (n < maximum && text[n] != '\0') ++n;
    return n;
}

char* SafeStrCopyN(char* destination, size_t destinationSize, const char* source, size_t count) {
    if (destination == nullptr || !ValidSize(destinationSize)) return nullptr;
    if (source == nullptr) source = "";
    return CopyBounded(destination, destinationSize, source, count) ? destination : nullptr;
}

char* SafeStrCopy(char* destination, size_t destinationSize, const char* source) {
    return SafeStrCopyN(destination, destinationSize, source, kMaxChars);
}

char* SafeStrCatN(char* destination, size_t destinationSize, const char* source, size_t count) {
    if (destination == nullptr || !ValidSize(destinationSize)) return nullptr;
    const size_t used = SafeStrLen(destination, destinationSize);
    if (used == destinationSize) return nullptr;  // destination not terminated: left alone
    if (source == nullptr) source = "";
    // With size 8 and 5 characters used, room is 3: two more characters and the NUL.
    return CopyBounded(destination + used, destinationSize - used, source, count) ? destination : nullptr;
}

char* SafeStrCat(char* destination, size_t destinationSize, const char* source) {
    return SafeStrCatN(destination, destinationSize, source, kMaxChars);
}

int PrefixCompare(const char* a, const char* b, size_t count) {
    const size_t lengthA = SafeStrLen(a, kMaxChars);
    const size_t lengthB = SafeStrLen(b, kMaxChars);
    if (lengthA == 0 && lengthB != 0) return -1;
    if (lengthA != 0 && lengthB == 0) return 1;
    size_t n = count;
    if (lengthA < n) n = lengthA;
    if (lengthB < n) n = lengthB;
    // Two null or empty texts end here, before CompareStringA.
    if (n == 0) return 0;
    // Both lengths stop at kMaxChars, so the casts to int cannot overflow.
    switch (CompareStringA(LOCALE_SYSTEM_DEFAULT, 0, a, static_cast<int>(n), b, static_cast<int>(n))) {
    case CSTR_LESS_THAN: return -1;
    case CSTR_GREATER_THAN: return 1;
    default: return 0;  // equal, or the comparison failed
    }
}

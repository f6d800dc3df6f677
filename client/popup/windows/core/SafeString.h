// Bounded string helpers for the web client's fixed-size character buffers.
// They follow the rules of the Windows StringCch*A functions: a too-long text is cut
// at the buffer's size less one, the buffer always ends with a NUL, and the answer is
// the destination, or null when the text was cut or the arguments were invalid.
#pragma once

#include <cstddef>

size_t SafeStrLen(const char* text, size_t maximum);
char* SafeStrCopy(char* destination, size_t destinationSize, const char* source);
char* SafeStrCat(char* destination, size_t destinationSize, const char* source);
char* SafeStrCopyN(char* destination, size_t destinationSize, const char* source, size_t count);
char* SafeStrCatN(char* destination, size_t destinationSize, const char* source, size_t count);

// Compares the first `count` characters of a and b (count cut to the shorter text)
// with the system locale's case-sensitive comparison: -1, 0 or 1. An empty text sorts
// before a non-empty one whatever the count.
int PrefixCompare(const char* a, const char* b, size_t count);

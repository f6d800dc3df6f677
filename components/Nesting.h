// A limit on how deeply collections nest while their text forms are written or parsed.
// Nested collections are reached through COM calls on the same thread, so the depth is
// counted per thread: a collection that contains itself, or a text with thousands of
// nested braces, ends in an error instead of a stack overflow in the host.
#pragma once

#include <windows.h>

namespace kestrine {

constexpr int kMaxNesting = 100;
constexpr HRESULT kNestingTooDeep = HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW);
extern const wchar_t kNestingTooDeepText[];

// One level of nesting for this object's scope. Once any level on the thread went too
// deep, every enclosing level sees TooDeep() too, until the outermost one ends, so the
// error reaches the caller even through conversions that would skip a failed item.
class NestingLevel {
public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

    bool TooDeep() const;
};

}  // namespace kestrine

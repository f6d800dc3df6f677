/*
 * Counts the NestingLevel objects alive on each thread and latches a flag when they exceed
 * kMaxNesting, until the count returns to zero.
 */
#include "Nesting.h"

namespace kestrine {
namespace {
thread_local int depth = 0;
thread_local bool exceeded = false;
}  // namespace

const wchar_t kNestingTooDeepText[] = L"Collections are nested more than 100 levels deep";

NestingLevel::NestingLevel() {
    // Level 100 still passes; level 101 sets the flag.
    if (++depth > kMaxNesting) exceeded = true;
}

NestingLevel::~NestingLevel() {
    if (--depth == 0) exceeded = false;
}

bool NestingLevel::TooDeep() const { return exceeded; }

}  // namespace kestrine

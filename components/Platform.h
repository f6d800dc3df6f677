// What the library knows about the system it runs on, read once per process.
#pragma once

namespace kestrine {

// True on the Windows NT family (the account and event-log classes need it).
bool IsWindowsNt();

// The text of the error that those classes' creation fails with elsewhere.
extern const wchar_t kRequiresNt[];

}  // namespace kestrine

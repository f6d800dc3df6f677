/*
 * Keeps the module's lock count, with the one callback that runs when it falls to 0, and finds the
 * module's own handle and path.
 */
#include "Module.h"

#include "../win/SystemError.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace com {
namespace {
LONG lockCount = 0;
void (*volatile lastUnlockHandler)() = nullptr;
}

// The linker puts __ImageBase at the module's load address, which is its HINSTANCE, so a DLL gets
// its own handle and not the program's.
HINSTANCE Module::Instance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

const std::wstring& Module::FilePath() {
    static const std::wstring path = win::ModuleFilePath(Instance());
    return path;
}

void Module::Lock() { InterlockedIncrement(&lockCount); }
void Module::Unlock() {
    if (InterlockedDecrement(&lockCount) == 0 && lastUnlockHandler) lastUnlockHandler();
}
void Module::SetLastUnlockHandler(void (*handler)()) { lastUnlockHandler = handler; }
// Swapping 0 for 0 changes nothing; it serves as an interlocked read.
LONG Module::LockCount() { return InterlockedCompareExchange(&lockCount, 0, 0); }

}  // namespace com

// The module (DLL or EXE) that this code is linked into: its instance, its file and the
// lock count that tells COM whether the module may be unloaded.
#pragma once

#include <windows.h>

#include <string>

namespace com {

class Module {
public:
    static HINSTANCE Instance();
    static const std::wstring& FilePath();

    // Every living object, outstanding server lock and externally held class object
    // counts once; the module may unload when the count is 0.
    static void Lock();
    static void Unlock();
    static LONG LockCount();
    // Called (on the unlocking thread) each time the count drops to 0; a local server
    // starts its shutdown wait there.
    static void SetLastUnlockHandler(void (*handler)());
};

// Keeps the module loaded for this owner's life.
class ModuleLock {
public:
    ModuleLock() { Module::Lock(); }
    ~ModuleLock() { Module::Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace com

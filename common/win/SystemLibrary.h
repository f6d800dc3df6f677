// A system DLL that only some members need, loaded from the system folder (never from
// the search path) on the first call that asks for one of its functions, and kept until
// the module that uses it unloads. A missing DLL or function gives a null function; a
// DLL that could not be loaded is tried again on the next call (it may have been
// installed since).
#pragma once

#include "CriticalSection.h"
#include "Handle.h"

#include <windows.h>

namespace win {

class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* fileName) : fileName_(fileName) {}
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    template <class Function>
    Function Find(const char* name) {
        const HMODULE module = Module();
        return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }

private:
    HMODULE Module();

    const wchar_t* fileName_;
    // Not std::call_once: with this toolchain a once-function that throws (out of memory)
    // leaves every later call waiting for ever.
    SlimLock section_;
    UniqueModule module_;
};

}  // namespace win

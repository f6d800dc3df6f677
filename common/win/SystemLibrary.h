// A system DLL that only some members need, loaded from the system folder (never from
// the search path) on the first call that asks for one of its functions, and kept until
// the module that uses it unloads. A missing DLL or function gives a null function.
#pragma once

#include "Handle.h"

#include <windows.h>

#include <mutex>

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
    std::once_flag loaded_;
    UniqueModule module_;
};

}  // namespace win

// A test program's own import slots, for routing its calls of a system DLL through
// replacements that fail or count them.
#pragma once

#include <windows.h>

#include <cstring>

namespace testing_support {

// Calls visit(name, slot) for every function that `module` imports by name from `dll`.
template <class Visit>
void ForEachImportSlot(HMODULE module, const char* dll, Visit&& visit) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name; ++entry) {
        if (_stricmp(reinterpret_cast<char*>(base + entry->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            visit(name, reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
}

// Points an import slot at `replacement` and answers what it pointed at before.
inline void* ReplaceImportSlot(void** slot, void* replacement) {
    void* before = *slot;
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return before;
}

// Routes this program's import of one function of `dll` to `replacement` while it
// lives; Routed() tells whether the program imports it at all.
class RoutedImport {
public:
    RoutedImport(const char* dll, const char* function, void* replacement) {
        ForEachImportSlot(GetModuleHandleW(nullptr), dll, [&](const char* name, void** slot) {
            if (!slot_ && std::strcmp(name, function) == 0) {
                slot_ = slot;
                before_ = ReplaceImportSlot(slot, replacement);
            }
        });
    }
    ~RoutedImport() {
        if (slot_) ReplaceImportSlot(slot_, before_);
    }
    RoutedImport(const RoutedImport&) = delete;
    RoutedImport& operator=(const RoutedImport&) = delete;
    bool Routed() const { return slot_ != nullptr; }

private:
    void** slot_ = nullptr;
    void* before_ = nullptr;
};

}  // namespace testing_support

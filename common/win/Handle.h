// Owners for Win32 handles, registry keys, modules and LocalAlloc'd memory: each
// resource is closed exactly once, by the owner that took it on its first line.
#pragma once

#include <windows.h>

#include <utility>

namespace win {

// Traits give the resource type, its empty value and how to close it.
template <class Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type value) : value_(value) {}
    ~UniqueResource() { Reset(); }

    UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Type Get() const { return value_; }
    bool IsValid() const { return Traits::IsValid(value_); }
    explicit operator bool() const { return IsValid(); }

    // The address to hand to a function that fills in a new resource; drops the old one.
    Type* Put() {
        Reset();
        return &value_;
    }
    Type Release() { return std::exchange(value_, Traits::Empty()); }
    void Reset(Type value = Traits::Empty()) {
        if (Traits::IsValid(value_)) Traits::Close(value_);
        value_ = value;
    }

private:
    Type value_ = Traits::Empty();
};

// Kernel handles: both null and INVALID_HANDLE_VALUE mean "none", since the Win32 API
// uses either depending on the function.
struct HandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};

struct KeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type k) { return k != nullptr; }
    static void Close(Type k) { RegCloseKey(k); }
};

struct ModuleTraits {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type m) { return m != nullptr; }
    static void Close(Type m) { FreeLibrary(m); }
};

template <class T>
struct LocalMemoryTraits {
    using Type = T*;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type p) { return p != nullptr; }
    static void Close(Type p) { LocalFree(p); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueKey = UniqueResource<KeyTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
template <class T>
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits<T>>;

}  // namespace win

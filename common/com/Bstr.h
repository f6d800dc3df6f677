// Owners for BSTR and VARIANT values.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace com {

// A BSTR that this scope owns. A null BSTR and an empty one are distinct values
// (several properties tell them apart), so both are kept as they are. A copy that cannot
// be allocated throws std::bad_alloc, as the standard library's strings do: it never
// stands in as a null string for the text it lost.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text)
        : s_(Allocated(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))) {}
    Bstr(const Bstr& other) : s_(other.s_ ? Allocated(CopyBstr(other.s_)) : nullptr) {}  // NULs kept
    Bstr(Bstr&& other) noexcept : s_(other.Detach()) {}
    ~Bstr() { SysFreeString(s_); }

    Bstr& operator=(Bstr other) noexcept {
        std::swap(s_, other.s_);
        return *this;
    }

    // A copy of `s` (null stays null).
    static Bstr CopyOf(const wchar_t* s) { return Attach(Copy(s)); }
    static Bstr CopyOfBstr(BSTR s) { return Attach(s ? Allocated(CopyBstr(s)) : nullptr); }
    static Bstr Attach(BSTR s) {
        Bstr result;
        result.s_ = s;
        return result;
    }

    BSTR Get() const { return s_; }
    BSTR Detach() { return std::exchange(s_, nullptr); }
    BSTR* Put() {
        Reset();
        return &s_;
    }
    void Reset() { SysFreeString(std::exchange(s_, nullptr)); }

    bool IsNull() const { return s_ == nullptr; }
    UINT Length() const { return SysStringLen(s_); }
    bool IsEmpty() const { return Length() == 0; }
    std::wstring_view View() const { return s_ ? std::wstring_view(s_, SysStringLen(s_)) : std::wstring_view(); }

    // A new copy for an out parameter; the copy of a null BSTR is null.
    HRESULT CopyTo(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = CopyBstr(s_);
        return (*out || !s_) ? S_OK : E_OUTOFMEMORY;
    }

private:
    static BSTR Allocated(BSTR s) {
        if (!s) throw std::bad_alloc();
        return s;
    }
    static BSTR Copy(const wchar_t* s) { return s ? Allocated(SysAllocString(s)) : nullptr; }
    static BSTR CopyBstr(BSTR s) { return s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr; }

    BSTR s_ = nullptr;
};

// The length of a BSTR that may be null.
inline std::wstring_view View(BSTR s) {
    return s ? std::wstring_view(s, SysStringLen(s)) : std::wstring_view();
}

}  // namespace com

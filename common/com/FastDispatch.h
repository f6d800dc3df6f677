// Late-bound calls answered without walking the type library, for the members that
// scripts call in loops (a dictionary's Item, Add, Remove, ...). A script engine asks
// GetIDsOfNames for every call and Invoke with VARIANT arguments; the type library
// answers both generically, which costs more than the member's own work. Here:
//
// - names: every member name of an interface, read once from the type library, is
//   looked up in a small table;
// - calls: a class lists its hot members with their signatures and a function that
//   calls the member directly (FastMember). A call takes this path only when it is one
//   that the type library would answer without converting anything: the right number
//   of arguments, no named ones but the value of a property put, and arguments of the
//   member's own types (strings, 32-bit or 16-bit integers, by value or by reference).
//   Everything else (missing optional arguments, conversions, wrong counts or types,
//   named arguments) goes to the type library, so its answers stay the only ones.
//
// The table is checked against the type library on first use (identifiers, kinds,
// parameter types, and every kind of an identifier listed in its order); a table that
// does not match is not used.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace com {

// What a fast call answers when an argument is not of the member's own type as it is:
// the call goes to the type library instead. Not an HRESULT any member returns.
constexpr HRESULT kNotFast = static_cast<HRESULT>(0x2EAD0001);

// The arguments of one call, by parameter position from the left (a property put's
// value is its last parameter).
class FastArguments {
public:
    explicit FastArguments(const DISPPARAMS& params) : params_(params) {}

    // A string argument (VT_BSTR, directly or by reference).
    bool String(UINT position, BSTR* out) const;
    // A 32-bit integer argument (VT_I4 or VT_I2, directly or by reference).
    bool Long(UINT position, LONG* out) const;
    // A VARIANT argument, passed on as the caller gave it.
    const VARIANT& Value(UINT position) const { return At(position); }

private:
    const VARIANT& At(UINT position) const { return params_.rgvarg[params_.cArgs - 1 - position]; }

    const DISPPARAMS& params_;
};

// One member of a dual interface with its type-library description: identifier, kind
// (DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT or _PROPERTYPUTREF), the types of its
// [in] parameters (VT_BSTR, VT_I4, VT_BOOL, VT_VARIANT), the type of its [retval]
// (VT_EMPTY for none; VT_DISPATCH for any dispatch interface), and the call, which
// stores the [retval] in `result` (an Empty VARIANT) and answers the member's HRESULT,
// or kNotFast before it calls anything.
struct FastMember {
    static constexpr UINT kMaxParameters = 3;
    using Call = HRESULT (*)(IDispatch* self, const FastArguments& arguments, VARIANT* result);

    DISPID id;
    WORD kind;
    UINT count;
    VARTYPE parameters[kMaxParameters];
    VARTYPE retval;
    Call call;
};

// A class's list of fast members (none by default).
struct FastMembers {
    const FastMember* members = nullptr;
    size_t count = 0;
};

template <size_t N>
constexpr FastMembers ListOf(const FastMember (&members)[N]) {
    return FastMembers{members, N};
}

// The fast answers for one interface: its member names, read once from the type
// library, and the class's fast members once they matched the type library.
class DispatchTable {
public:
    DispatchTable(REFIID iid, const FastMembers& members);
    DispatchTable(const DispatchTable&) = delete;
    DispatchTable& operator=(const DispatchTable&) = delete;

    // GetIDsOfNames for one name: true with the identifier when the interface itself
    // declares a member of that name (compared without regard to ASCII case).
    bool FindName(const OLECHAR* name, DISPID* id) const;

    // Invoke: kNotFast when the type library must answer. `self` is the object's dual
    // interface.
    HRESULT Invoke(IDispatch* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception) const;

    // Whether the class's fast members matched the type library (and so are used).
    bool MembersMatch() const { return members_.count != 0; }

    // How many calls a fast member has answered so far, in the whole process: what shows
    // that a call took this path and not the type library's.
    unsigned long FastCalls() const { return fastCalls_.load(std::memory_order_relaxed); }

private:
    struct Name {
        std::wstring text;
        DISPID id;
    };

    const FastMember* Find(DISPID id, WORD flags) const;

    std::vector<Name> names_;
    FastMembers members_;
    mutable std::atomic<unsigned long> fastCalls_{0};
};

}  // namespace com

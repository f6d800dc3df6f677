#include "FastDispatch.h"

#include "ComPtr.h"
#include "TypeLibrary.h"

#include <oleauto.h>

namespace com {
namespace {

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Member names are ASCII; a name with anything else in it is left to the type library,
// whose comparison rules for other letters are its own.
bool SameAsciiName(const std::wstring& declared, const OLECHAR* asked) {
    size_t i = 0;
    for (; asked[i] != 0; ++i) {
        if (asked[i] > 0x7F || i >= declared.size()) return false;
        if (AsciiUpper(asked[i]) != AsciiUpper(declared[i])) return false;
    }
    return i == declared.size();
}

// The type of a function's [retval] as a VARIANT carries it: VT_DISPATCH for any
// dispatch interface, VT_EMPTY for none.
VARTYPE RetvalType(const FUNCDESC& function) {
    for (SHORT i = 0; i < function.cParams; ++i) {
        const ELEMDESC& parameter = function.lprgelemdescParam[i];
        if (!(parameter.paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) continue;
        const TYPEDESC* pointee = parameter.tdesc.vt == VT_PTR ? parameter.tdesc.lptdesc : nullptr;
        if (!pointee) return VT_ILLEGAL;
        if (pointee->vt == VT_PTR && pointee->lptdesc &&
            (pointee->lptdesc->vt == VT_USERDEFINED || pointee->lptdesc->vt == VT_DISPATCH))
            return VT_DISPATCH;
        return pointee->vt;
    }
    return VT_EMPTY;
}

bool Matches(const FUNCDESC& function, const FastMember& member) {
    if (function.memid != member.id || function.invkind != static_cast<INVOKEKIND>(member.kind)) return false;
    if (function.funckind != FUNC_PUREVIRTUAL && function.funckind != FUNC_DISPATCH) return false;
    if (function.elemdescFunc.tdesc.vt != VT_HRESULT || function.cParamsOpt < 0) return false;
    const VARTYPE retval = RetvalType(function);
    if (retval != member.retval) return false;
    const UINT inputs = static_cast<UINT>(function.cParams) - (retval == VT_EMPTY ? 0 : 1);
    if (inputs != member.count || member.count > FastMember::kMaxParameters) return false;
    for (UINT i = 0; i < inputs; ++i) {
        const ELEMDESC& parameter = function.lprgelemdescParam[i];
        if (parameter.tdesc.vt != member.parameters[i]) return false;
        if (parameter.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FLCID)) return false;
    }
    return true;
}

struct Described {
    MEMBERID id;
    INVOKEKIND kind;
};

// The class's list matches when each member matches its function, and every function
// whose identifier the list names appears in it, in the type library's order: the
// type library answers a call with the first function of the identifier whose kind
// the call allows, and so must the list.
bool ListMatches(ITypeInfo* info, const TYPEATTR& attributes, const FastMembers& members) {
    std::vector<Described> functions;
    for (UINT i = 0; i < attributes.cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) return false;
        functions.push_back({function->memid, function->invkind});
        bool matched = true;
        for (size_t m = 0; m < members.count; ++m) {
            const FastMember& member = members.members[m];
            if (member.id == function->memid && member.kind == static_cast<WORD>(function->invkind))
                matched = Matches(*function, member);
            if (!matched) break;
        }
        info->ReleaseFuncDesc(function);
        if (!matched) return false;
    }
    for (size_t m = 0; m < members.count; ++m) {
        // The functions of this identifier, in order, against the list's members of it.
        std::vector<WORD> declared;
        for (const Described& f : functions)
            if (f.id == members.members[m].id) declared.push_back(static_cast<WORD>(f.kind));
        std::vector<WORD> listed;
        for (size_t n = 0; n < members.count; ++n)
            if (members.members[n].id == members.members[m].id) listed.push_back(members.members[n].kind);
        if (declared != listed) return false;
    }
    return true;
}

}  // namespace

bool FastArguments::String(UINT position, BSTR* out) const {
    const VARIANT* v = &At(position);
    if (v->vt == (VT_VARIANT | VT_BYREF)) {
        if (!v->pvarVal) return false;
        v = v->pvarVal;
    }
    if (v->vt == VT_BSTR) {
        *out = v->bstrVal;
        return true;
    }
    if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal) {
        *out = *v->pbstrVal;
        return true;
    }
    return false;
}

bool FastArguments::Long(UINT position, LONG* out) const {
    const VARIANT* v = &At(position);
    if (v->vt == (VT_VARIANT | VT_BYREF)) {
        if (!v->pvarVal) return false;
        v = v->pvarVal;
    }
    switch (v->vt) {
        case VT_I4: *out = v->lVal; return true;
        case VT_I2: *out = v->iVal; return true;
        case VT_I4 | VT_BYREF: if (!v->plVal) return false; *out = *v->plVal; return true;
        case VT_I2 | VT_BYREF: if (!v->piVal) return false; *out = *v->piVal; return true;
        default: return false;
    }
}

DispatchTable::DispatchTable(REFIID iid, const FastMembers& members) {
    ITypeInfo* info = nullptr;
    if (FAILED(TypeLibrary::InterfaceInfo(iid, &info))) return;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return;
    try {
        for (UINT i = 0; i < attributes->cFuncs; ++i) {
            FUNCDESC* function = nullptr;
            if (FAILED(info->GetFuncDesc(i, &function))) continue;
            const MEMBERID id = function->memid;
            info->ReleaseFuncDesc(function);
            BSTR name = nullptr;
            if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr)) || !name) continue;
            std::wstring text(name, SysStringLen(name));
            SysFreeString(name);
            bool known = false;
            for (const Name& n : names_) known = known || n.id == id;
            if (!known) names_.push_back({std::move(text), id});
        }
        if (ListMatches(info, *attributes, members)) members_ = members;
    } catch (...) {  // out of memory: whatever is missing goes the type library's way
    }
    info->ReleaseTypeAttr(attributes);
    if (members.count != 0 && members_.count == 0)
        OutputDebugStringW(L"FastDispatch: a class's fast members do not match its type library\n");
}

bool DispatchTable::FindName(const OLECHAR* name, DISPID* id) const {
    if (!name) return false;
    for (const Name& n : names_) {
        if (SameAsciiName(n.text, name)) {
            *id = n.id;
            return true;
        }
    }
    return false;
}

const FastMember* DispatchTable::Find(DISPID id, WORD flags) const {
    const FastMember* getter = nullptr;
    const FastMember* putter = nullptr;
    bool known = false;
    for (size_t i = 0; i < members_.count; ++i) {
        const FastMember& member = members_.members[i];
        if (member.id != id) continue;
        if (member.kind & flags) return &member;
        known = true;
        if (member.kind == DISPATCH_PROPERTYGET && !getter) getter = &member;
        if (member.kind == DISPATCH_PROPERTYPUT && !putter) putter = &member;
    }
    if (!known) return nullptr;
    // As the type-library path retries them: a property read as a method call, and a
    // put-by-reference of a property that only has a put.
    if (flags == DISPATCH_METHOD) return getter;
    if (flags == DISPATCH_PROPERTYPUTREF) return putter;
    return nullptr;
}

HRESULT DispatchTable::Invoke(IDispatch* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception) const {
    if (!params || members_.count == 0) return kNotFast;
    const FastMember* member = Find(id, flags);
    if (!member) return kNotFast;
    const bool put = (member->kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    const bool namedRight = put ? params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                                      params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT
                                : params->cNamedArgs == 0;
    if (!namedRight || params->cArgs != member->count || (params->cArgs != 0 && !params->rgvarg)) return kNotFast;

    VARIANT returned;
    VariantInit(&returned);
    const HRESULT hr = member->call(self, FastArguments(*params), &returned);
    if (hr == kNotFast) return kNotFast;
    fastCalls_.fetch_add(1, std::memory_order_relaxed);
    // The [retval] reaches the caller whatever the member answered, as from the type
    // library; a member without one leaves the caller's result as it was.
    if (member->retval != VT_EMPTY) {
        if (result) {
            VariantInit(result);
            *result = returned;
        } else {
            VariantClear(&returned);
        }
    }
    if (SUCCEEDED(hr)) return S_OK;
    if (exception) {
        exception->scode = hr;
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.Put()) == S_OK && info) {
            info->GetDescription(&exception->bstrDescription);
            info->GetHelpFile(&exception->bstrHelpFile);
            info->GetSource(&exception->bstrSource);
            info->GetHelpContext(&exception->dwHelpContext);
        }
    }
    return DISP_E_EXCEPTION;
}

}  // namespace com

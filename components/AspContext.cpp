/*
 * Reaches the ASP page's intrinsic objects through the MTS object context and uses its Server
 * object to map paths. The constructor takes the context, GetIntrinsics fills the requested fields
 * from the context's properties, and the destructor casts a pending vote before letting go of
 * everything. MapPhysicalPath runs that sequence on a stack object for one mapping, and
 * MapPathOrKeep wraps it for callers that want a path in either case.
 */
#include "AspContext.h"

#include <com/Bstr.h>
#include <com/Variant.h>
#include <win/SystemLibrary.h>

namespace kestrine {
namespace {

// The platform's published interface identifiers (in no import library).
constexpr IID kGetContextProperties = {0x51372AF4, 0xCAE7, 0x11CF, {0xBE, 0x81, 0x00, 0xAA, 0x00, 0xA2, 0xFA, 0x25}};
constexpr IID kRequest = {0xD97A6DA0, 0xA861, 0x11CF, {0x93, 0xAE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
constexpr IID kResponse = {0xD97A6DA0, 0xA864, 0x11CF, {0x83, 0xBE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
constexpr IID kSession = {0xD97A6DA0, 0xA865, 0x11CF, {0x83, 0xAF, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
constexpr IID kServer = {0xD97A6DA0, 0xA867, 0x11CF, {0x83, 0xAE, 0x01, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
constexpr IID kApplication = {0xD97A6DA0, 0xA866, 0x11CF, {0x83, 0xAE, 0x10, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};

using GetObjectContextFunction = HRESULT(__cdecl*)(IObjectContext**);

// The MTS executive: only the members that run inside a page need it, so the library
// loads on machines without it; without it there is no object context.
win::SystemLibrary& MtsExecutive() {
    // Constructed on the first call and shared by later ones, so separate AspContext objects do
    // not each load the DLL.
    static win::SystemLibrary library(L"mtxex.dll");
    return library;
}

// One property of the context as the intrinsic's own interface.
HRESULT FetchIntrinsic(IGetContextProperties* properties, const wchar_t* name, REFIID iid, void** out) {
    com::Bstr property(name);
    com::Variant value;
    const HRESULT hr = properties->GetProperty(property.Get(), &value);
    // A failed read, a value that is not an object and a null object all become E_FAIL;
    // GetProperty's own code is not passed on.
    if (FAILED(hr) || value.vt != VT_DISPATCH || !value.pdispVal) return E_FAIL;
    // The pointer put into `out` has the reference QueryInterface adds, independent of the one in
    // `value`.
    return value.pdispVal->QueryInterface(iid, out);
}

}  // namespace

AspContext::AspContext() {
    if (auto getObjectContext = MtsExecutive().Find<GetObjectContextFunction>("GetObjectContext")) {
        IObjectContext* context = nullptr;
        getObjectContext(&context);  // outside a context it leaves nothing
        // Attach takes over the reference the export handed out without adding another; a null
        // pointer leaves `context_` empty.
        context_ = com::ComPtr<IObjectContext>::Attach(context);
    }
}

// The pending vote comes first because both vote methods need `context_`, which is released last,
// after the intrinsics obtained through it.
AspContext::~AspContext() {
    if (!voted_) {
        if (voteMode_ == Vote::Complete) VoteComplete();
        else if (voteMode_ == Vote::Abort) VoteAbort();
    }
    application_.Reset();
    server_.Reset();
    session_.Reset();
    response_.Reset();
    request_.Reset();
    context_.Reset();
}

void AspContext::VoteComplete() {
    if (!context_) return;
    context_->SetComplete();
    // Set only once a context has received the vote; it keeps the destructor from adding the
    // default vote to an explicit one.
    voted_ = true;
}

void AspContext::VoteAbort() {
    if (!context_) return;
    context_->SetAbort();
    voted_ = true;
}

HRESULT AspContext::GetIntrinsics(DWORD flags) {
    if (!context_) return E_POINTER;
    com::ComPtr<IGetContextProperties> properties;
    context_->QueryInterface(kGetContextProperties, properties.PutVoid());
    if (!properties) return S_OK;
    const struct {
        DWORD flag;
        const wchar_t* name;
        const IID& iid;
        com::ComPtr<IUnknown>* field;
    } walk[] = {
        {kAspRequest, L"Request", kRequest, &request_},
        {kAspResponse, L"Response", kResponse, &response_},
        {kAspSession, L"Session", kSession, &session_},
        {kAspServer, L"Server", kServer, &server_},
        {kAspApplication, L"Application", kApplication, &application_},
    };
    // The order of the table decides, not the flag values: flags 5 (kAspServer | kAspRequest)
    // fetch Request first, then Server. Intrinsics fetched before a failure stay in their fields.
    for (const auto& intrinsic : walk) {
        if (!(flags & intrinsic.flag)) continue;
        const HRESULT hr = FetchIntrinsic(properties.Get(), intrinsic.name, intrinsic.iid, intrinsic.field->PutVoid());
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT MapPhysicalPath(BSTR path, BSTR* physical) {
    *physical = nullptr;
    AspContext context;
    // The result can be ignored: whatever went wrong, Server() is then null and the path is copied
    // instead.
    context.GetIntrinsics(kAspServer);
    if (IServer* server = context.Server()) {
        BSTR mapped = nullptr;
        const HRESULT hr = server->MapPath(path, &mapped);
        if (SUCCEEDED(hr) && mapped) {
            *physical = mapped;
            return S_OK;
        }
        // Reached on a failure or on success without a string; SysFreeString accepts null. The
        // second case has no failure code of its own and answers E_FAIL.
        SysFreeString(mapped);
        SetErrorInfo(0, nullptr);
        return FAILED(hr) ? hr : E_FAIL;
    }
    *physical = com::Bstr::CopyOfBstr(path).Detach();
    return S_OK;
}

BSTR MapPathOrKeep(BSTR path) {
    BSTR physical = nullptr;
    // On failure `physical` is still null, so there is nothing to free before the copy is made.
    if (SUCCEEDED(MapPhysicalPath(path, &physical))) return physical;
    return com::Bstr::CopyOfBstr(path).Detach();
}

}  // namespace kestrine

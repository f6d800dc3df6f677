// The MTS/COM+ object context of the current call and the ASP page's intrinsic objects
// reached through it. Lives on the stack of one member call; outside an object context
// (a plain script host, a compiled client) it holds nothing.
#pragma once

#include <com/ComPtr.h>

#include <windows.h>
#include <oaidl.h>
#include <comsvcs.h>
#include <asptlb.h>
#undef GetObjectContext  // the MTS executive's export is bound by name instead

namespace kestrine {

// The intrinsics that GetIntrinsics can fetch (combinable).
enum AspIntrinsic : DWORD {
    kAspServer = 1,
    kAspResponse = 2,
    kAspRequest = 4,
    kAspSession = 8,
    kAspApplication = 16,
};

class AspContext {
public:
    enum class Vote { None, Complete, Abort };

    AspContext();
    ~AspContext();
    AspContext(const AspContext&) = delete;
    AspContext& operator=(const AspContext&) = delete;

    // Fetches the intrinsics named by `flags`, in the order Request, Response, Session,
    // Server, Application, stopping at the first that fails. E_POINTER without a context;
    // S_OK with nothing fetched when the context offers no properties.
    HRESULT GetIntrinsics(DWORD flags);

    // A new reference to the object context, or an empty one.
    com::ComPtr<IObjectContext> ObjectContext() const { return context_; }
    // Each intrinsic field holds the pointer of the intrinsic's own interface.
    IServer* Server() const { return static_cast<IServer*>(static_cast<void*>(server_.Get())); }

    // The vote cast at destruction unless one was cast before; none by default.
    void SetVoteMode(Vote mode) { voteMode_ = mode; }
    void VoteComplete();
    void VoteAbort();

private:
    com::ComPtr<IObjectContext> context_;
    Vote voteMode_ = Vote::None;
    bool voted_ = false;
    com::ComPtr<IUnknown> request_;
    com::ComPtr<IUnknown> response_;
    com::ComPtr<IUnknown> session_;
    com::ComPtr<IUnknown> server_;
    com::ComPtr<IUnknown> application_;
};

// The physical path that the page's Server object maps `path` to, or `path` itself
// outside ASP or when the mapping fails (its error info is then dropped). Throws
// std::bad_alloc when the copy of `path` cannot be made.
BSTR MapPathOrKeep(BSTR path);

// The physical path that the page's Server object maps `path` to, or a copy of `path`
// outside ASP; the mapping's failure (its error info dropped) when the page's Server
// cannot map it. Throws std::bad_alloc when the copy cannot be made.
HRESULT MapPhysicalPath(BSTR path, BSTR* physical);

}  // namespace kestrine

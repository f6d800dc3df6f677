// Where a print job comes from, as the Java agent wants it: the submitting machine's
// name and IPv4 address and the user, derived from the spooler's machine and user texts
// (which carry the address in several forms) and, when allowed, from host lookups.
#pragma once

#include <string>

namespace agent {

struct JobOrigin {
    std::wstring machineName;
    std::wstring machineIP;
    std::wstring userName;
};

// Job texts longer than this are cut before the derivation.
constexpr size_t kJobOriginTextLimit = 80;

// machine and user may be null; they are the spooler's texts as it holds them (UTF-16),
// so that the lookups ask for the host the job names, never for a look-alike of it. The lookups block on the platform's resolver; Winsock
// must already be started by the host process (a lookup that cannot run counts as
// failed and changes nothing).
JobOrigin DeriveJobOrigin(const wchar_t* machine, const wchar_t* user, bool lookupHostName, bool lookupAddress);

}  // namespace agent

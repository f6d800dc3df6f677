// The stand-in netapi32's whole state: groups, the controller lookup's answer, injected
// failures, buffers handed out and the log of calls, under one lock.
#pragma once

#include "StandInNetApi.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace standin_net {

struct Group {
    std::vector<std::wstring> members;  // names (global) or SID texts (local)
};

struct State {
    void Reset();
    // Logs the call; the status to answer instead of the real one (0: none). Throws when
    // the test asked for the call to throw.
    NET_API_STATUS Enter(const StandInNetCall& call);
    // A buffer of the given size for the caller, to be freed with NetApiBufferFree.
    BYTE* NewBuffer(size_t size);

    NET_API_STATUS controllerStatus = ERROR_NO_SUCH_DOMAIN;  // a computer outside any domain
    std::wstring controllerName;
    std::map<std::wstring, Group> globalGroups;  // by name, letter case ignored by the caller
    std::map<std::wstring, Group> localGroups;
    std::map<std::string, NET_API_STATUS> failures;
    std::set<std::string> throws;
    std::set<void*> buffers;
    DWORD badFrees = 0;
    std::vector<StandInNetCall> calls;
};

// The state, locked for as long as the holder lives.
class Locked {
public:
    Locked();
    State* operator->() { return &state_; }

private:
    std::lock_guard<std::recursive_mutex> guard_;
    State& state_;
};

StandInNetCall CallRecord(const char* function, const WCHAR* server, const WCHAR* name);
void CopyText(WCHAR (&to)[100], const WCHAR* from);

}  // namespace standin_net

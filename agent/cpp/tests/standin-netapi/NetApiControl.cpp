// The control functions of the stand-in netapi32.dll (see StandInNetApi.h).
#include "NetApiState.h"

#include <cstring>

using namespace standin_net;

extern "C" {

// Buffers still handed out are freed here as well, so pointers a caller got before the reset must
// not be used or freed afterwards.
void StandInNetReset(void) {
    Locked state;
    state->Reset();
}

void StandInNetAnswerDomainController(NET_API_STATUS status, const WCHAR* controllerName) {
    Locked state;
    state->controllerStatus = status;
    state->controllerName = controllerName ? controllerName : L"";
}

void StandInNetAddGlobalMember(const WCHAR* group, const WCHAR* member) {
    Locked state;
    // Keys are compared exactly here, so "Staff" and "staff" become two groups even though the
    // queries ignore case.
    Group& found = state->globalGroups[group];
    if (member) found.members.push_back(member);
}

void StandInNetAddLocalMember(const WCHAR* group, const char* sidText) {
    Locked state;
    Group& found = state->localGroups[group];
    // The text is widened character by character, which suits the ASCII of a SID text, and is
    // turned into a SID when NetLocalGroupGetMembers runs.
    if (sidText) found.members.push_back(std::wstring(sidText, sidText + strlen(sidText)));
}

void StandInNetFail(const char* function, NET_API_STATUS status) {
    Locked state;
    // One status is kept per function: a second call before it is used replaces the first.
    state->failures[function] = status;
}

void StandInNetThrowFrom(const char* function) {
    Locked state;
    // Enter removes the name as it throws, so naming a function twice beforehand still gives one
    // exception.
    state->throws.insert(function);
}

DWORD StandInNetCallCount(void) {
    Locked state;
    return static_cast<DWORD>(state->calls.size());
}

BOOL StandInNetGetCall(DWORD index, StandInNetCall* call) {
    Locked state;
    // Past the end of the log, *call is left as it was.
    if (index >= state->calls.size()) return FALSE;
    *call = state->calls[index];
    return TRUE;
}

DWORD StandInNetOutstandingBuffers(void) {
    Locked state;
    return static_cast<DWORD>(state->buffers.size());
}

DWORD StandInNetBadFrees(void) {
    Locked state;
    return state->badFrees;
}

}  // extern "C"

// Control side of the stand-in netapi32.dll that the bridge's tests load in place of
// Wine's (whose group-member and message calls abort the process). The test program
// imports these next to the network management functions from the same module: it
// defines groups and the domain controller lookup's answer, injects failures and reads
// back what the bridge asked for.
#pragma once

#include <windows.h>
#include <lmcons.h>
#include <lmerr.h>

#ifdef __cplusplus
extern "C" {
#endif

// One network management call as the stand-in received it.
typedef struct StandInNetCall {
    char function[40];
    BOOL serverIsNull;
    WCHAR server[100];
    WCHAR name[100];     // domain, group or recipient
    WCHAR sender[100];   // NetMessageBufferSend's sender; empty with senderIsNull
    BOOL senderIsNull;
    DWORD level;
    DWORD preferredLength;
    DWORD byteCount;     // NetMessageBufferSend: the length it was given
    WCHAR text[300];     // NetMessageBufferSend: the message, as many units as given
} StandInNetCall;

void StandInNetReset(void);

// What NetGetDCName answers from now on: the status and, on success, the name (until
// then ERROR_NO_SUCH_DOMAIN, as on a computer outside any domain).
void StandInNetAnswerDomainController(NET_API_STATUS status, const WCHAR* controllerName);

// Adds a member to a global group (created when absent; a null member only creates it).
void StandInNetAddGlobalMember(const WCHAR* group, const WCHAR* member);
// Adds a member, as a SID in its text form, to a local group (likewise).
void StandInNetAddLocalMember(const WCHAR* group, const char* sidText);

// The next call of the named function answers this status (and no list).
void StandInNetFail(const char* function, NET_API_STATUS status);
// The next call of the named function throws a C++ exception from inside the library,
// the way an allocation failure there would reach its caller.
void StandInNetThrowFrom(const char* function);

DWORD StandInNetCallCount(void);
BOOL StandInNetGetCall(DWORD index, StandInNetCall* call);
// Buffers handed out and not yet freed with NetApiBufferFree, and frees of others.
DWORD StandInNetOutstandingBuffers(void);
DWORD StandInNetBadFrees(void);

#ifdef __cplusplus
}
#endif

// The library's two services in Wine's service control manager, run by the test service
// program in the behaviour a test asks for.
#pragma once

#include <windows.h>
#include <winsvc.h>

#include <string>
#include <vector>

namespace testservices {

constexpr wchar_t kZtr[] = L"Velmora4";
constexpr wchar_t kAgent[] = L"Velmora4_Remote";

// Stops the service if it runs (killing a process that ignores STOP) and (re)registers
// it with `mode` (see TestService.cpp); forgets the controls it received.
void Install(const wchar_t* name, const wchar_t* mode);
// The controls the service's handler received, in order ("stop", "interrogate").
std::vector<std::string> Controls(const wchar_t* name);
void Start(const wchar_t* name);
// SERVICE_STOPPED, SERVICE_RUNNING, ... (0 when it cannot be queried); the process id too.
DWORD State(const wchar_t* name, DWORD* processId = nullptr);
// Waits until the service reaches `state`; false after `timeoutMs`.
bool WaitForState(const wchar_t* name, DWORD state, DWORD timeoutMs);
// Stops (or kills) and deletes the service.
void Remove(const wchar_t* name);

}  // namespace testservices

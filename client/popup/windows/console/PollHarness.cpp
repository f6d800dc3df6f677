// Console harness of the web client's core: the same controller as the tray client,
// with a listener that prints one line per notification.
//
//   vlpoll <server-url> [/LocationID <id>] [/CAFile <file>] [/Cycles <n>]
//
// Loads the settings, lets the command line override the server and Location ID,
// registers, polls every 10 seconds and unregisters on Ctrl+C or after <n> cycles.
// Prints what each step came to; exits with 1 when the registration failed or no poll
// was answered (the client's log says why), 2 on a bad command line (also a value that
// the system code page cannot represent).
#include "PollProtocol.h"
#include "VLPopupController.h"

#include <win/Text.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <optional>
#include <string>

namespace {

HANDLE stopRequested = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(stopRequested);
    return TRUE;
}

class PrintingListener : public IVLPopupListener {
public:
    explicit PrintingListener(VLPopupController* controller) : controller_(controller) {}
    bool IsExiting() override { return false; }
    void OnNewJobs() override {
        printf("new print jobs waiting for %s (client %s)\n", controller_->GetModel().GetUserInfo().GetUser(),
               controller_->GetClientId().c_str());
        fflush(stdout);
    }
    void OnPageChanged() override {}
    void OnQuit() override {}

private:
    VLPopupController* controller_;
};

int Usage() {
    fprintf(stderr, "usage: vlpoll <server-url> [/LocationID <id>] [/CAFile <file>] [/Cycles <n>]\n");
    return 2;
}

}  // namespace

int main() {
    // Read wide: the C runtime's argv would hand over a look-alike of a character that
    // the code page lacks (another server, another location).
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return Usage();
    std::optional<std::string> server, locationId, trustFile;
    long cycles = 0;  // 0: until Ctrl+C
    const auto exact = [&](int i, const char* name, std::optional<std::string>* value) {
        *value = win::ToMultiByteExact(argv[i]);
        if (!*value) {
            fprintf(stderr, "vlpoll: the %s holds a character that the system code page cannot represent\n", name);
        }
        return value->has_value();
    };
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (win::EqualIgnoringAsciiCase(argv[i], L"/LocationID") && hasValue) {
            if (!exact(++i, "Location ID", &locationId)) return 2;
        } else if (win::EqualIgnoringAsciiCase(argv[i], L"/CAFile") && hasValue) {
            if (!exact(++i, "CA file", &trustFile)) return 2;
        } else if (win::EqualIgnoringAsciiCase(argv[i], L"/Cycles") && hasValue) {
            wchar_t* end = nullptr;
            cycles = wcstol(argv[++i], &end, 10);
            if (*end != L'\0' || cycles < 0) return Usage();
        } else if (argv[i][0] != L'/' && !server) {
            if (!exact(i, "server URL", &server)) return 2;
        } else {
            return Usage();
        }
    }
    LocalFree(argv);

    srand(static_cast<unsigned>(time(nullptr)));
    stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    VLPopupController controller;
    VLPopupModel& model = controller.GetModel();
    model.LoadSettings();
    if (server) model.SetServer(server->c_str());
    if (locationId) model.SetLocationId(locationId->c_str());
    if (trustFile) model.SetTrustFile(trustFile->c_str());
    if (!*model.GetServer()) {
        fprintf(stderr, "vlpoll: no server URL given or configured\n");
        return Usage();
    }
    if (const int result = controller.StartWinSock()) return result;

    PrintingListener listener(&controller);
    controller.SetListener(&listener);
    printf("server %s, user %s, workstation %s\n", model.GetServer(), model.GetUserInfo().GetUser(),
           model.GetUserInfo().GetComputer());
    controller.Start();
    if (controller.RegisteredAtStart()) {
        printf("registered as client %s; polling every %d seconds\n", controller.GetClientId().c_str(),
               model.GetPollInterval());
    } else if (!controller.GetConnector()->IsOpen()) {
        printf("registration not sent: the server %s could not be opened (see the client log)\n",
               model.GetServer());
    } else {
        printf("registration failed (see the client log); polling every %d seconds as client %s\n",
               model.GetPollInterval(), controller.GetClientId().c_str());
    }
    fflush(stdout);

    while (WaitForSingleObject(stopRequested, 200) == WAIT_TIMEOUT) {
        if (cycles > 0 && controller.GetCycleCount() >= static_cast<unsigned>(cycles)) break;
    }
    // Counted before leaving: the poll thread goes on cycling, without traffic, after it.
    const unsigned polled = controller.GetCycleCount();
    const unsigned answered = controller.GetAnsweredPollCount();
    const bool unregistered = controller.Unregister();
    printf("%u poll cycles, %u answered by the server\n", polled, answered);
    ServerAddress address;
    if (unregistered) {
        printf("unregistered client %s\n", controller.GetClientId().c_str());
    } else if (!ParseServerURL(model.GetServer(), &address)) {
        printf("unregistration not sent: the server URL %s is refused\n", model.GetServer());
    } else {
        printf("unregistration of client %s failed (see the client log)\n", controller.GetClientId().c_str());
    }
    fflush(stdout);
    const bool everyPollFailed = polled > 0 && answered == 0;
    return controller.RegisteredAtStart() && !everyPollFailed ? 0 : 1;
}

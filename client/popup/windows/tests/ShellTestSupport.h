// Helpers for tests that run the web client's shell in the test process: the stand-in
// browser control in place of the WebBrowser control, its records and page commands,
// a message pump, and a driver for the modal windows the shell opens.
#pragma once

#include "TestFiles.h"

#include <ui/MessageLoop.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace shell_test {

constexpr const char* kWebBrowserTreatAs = "CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\TreatAs";
constexpr const char* kStandInClassId = "{4C3B9F52-6A1E-4D7B-9E0F-2B8D5A7C1E36}";

// Registers the stand-in browser (vlnbrowser.dll beside the test program) and points
// the WebBrowser class at it for the object's life; its records go to a scratch folder.
class StandInBrowser {
public:
    StandInBrowser() : folderEnv_("VLN_BROWSER_DIR", folder_.Path().c_str()) {
        library_ = LoadLibraryA("vlnbrowser.dll");
        if (!library_) return;
        using Entry = HRESULT(WINAPI*)();
        auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library_, "DllRegisterServer")));
        registered_ = reg && SUCCEEDED(reg());
        PointWebBrowserAtStandIn(true);
    }
    ~StandInBrowser() {
        PointWebBrowserAtStandIn(false);
        if (library_) FreeLibrary(library_);
    }
    bool Available() const { return registered_; }

    static void PointWebBrowserAtStandIn(bool on) {
        if (on) {
            HKEY key;
            if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kWebBrowserTreatAs, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kStandInClassId),
                               static_cast<DWORD>(strlen(kStandInClassId) + 1));
                RegCloseKey(key);
            }
        } else {
            RegDeleteKeyA(HKEY_CLASSES_ROOT, kWebBrowserTreatAs);
        }
    }

    // The control's records, one a line.
    std::vector<std::string> Records() const {
        std::vector<std::string> lines;
        std::istringstream text(testing_support::ReadWholeFile(folder_.File("browser.log")));
        std::string line;
        while (std::getline(text, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // The records that begin with `prefix`, with the prefix removed.
    std::vector<std::string> Records(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& line : Records()) {
            if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
        }
        return found;
    }
    size_t Count(const std::string& prefix) const { return Records(prefix).size(); }

    // What the page does next (see testing/win/StandInBrowser.cpp).
    void Page(const std::vector<std::string>& commands) const {
        std::string text;
        for (const auto& command : commands) text += command + "\n";
        const std::string finished = folder_.File("commands.tmp");
        HANDLE file = CreateFileA(finished.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        MoveFileExA(finished.c_str(), folder_.File("commands.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
    }

private:
    testing_support::ScratchDir folder_;
    testing_support::ScopedEnv folderEnv_;
    HMODULE library_ = nullptr;
    bool registered_ = false;
};

// Runs the UI thread's messages (through the loop's filters, as the product's loop
// does) until `condition` holds or `seconds` pass; answers the condition.
inline bool PumpUntil(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    ui::MessageLoop* loop = ui::MessageLoop::ForCurrentThread();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (loop && loop->PreTranslateMessage(&message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline void Pump(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, 60);
}

inline std::string WindowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Handles a top-level window of this process with the given title from a second
// thread while the test's thread runs it modally (a dialog, a message box, a menu).
class WindowDriver {
public:
    // `act` runs on the driver's thread with the window once it exists; it must end the
    // modal state (press a button, post a key).
    WindowDriver(const char* className, const char* title, std::function<void(HWND)> act)
        : thread_([=] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (std::chrono::steady_clock::now() < deadline) {
                  HWND window = FindWindowA(className, title);
                  if (window && IsWindowVisible(window)) {
                      Sleep(100);  // let the dialog finish its initialisation
                      act(window);
                      found_ = true;
                      break;
                  }
                  Sleep(20);
              }
              done_ = true;
          }) {}
    ~WindowDriver() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Whether the window came and was handled; Done once handled or given up. Neither
    // waits: the window needs the test's thread running its messages.
    bool Found() const { return found_; }
    bool Done() const { return done_; }

private:
    std::atomic<bool> found_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Clicks a dialog's button the way a user does (the dialog gets BN_CLICKED).
inline void Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace shell_test

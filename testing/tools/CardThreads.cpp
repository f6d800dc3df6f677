// Debits a card through several driver objects of one process at once, as tills that
// share a process would: every debit runs on a thread of its own, with an object of its
// own (each thread an apartment of its own). Commands on standard input, one a line:
//
//   debit NAME AMOUNT   on a new thread: creates PROGID and calls Debit(AMOUNT)
//   value               the Value of the object created at the start
//   quit                waits for every debit, then ends (so does the end of input)
//
// and reports on standard output, one line each: "created" once the first object
// exists, "debited NAME X" or "failed NAME HRESULT" when a debit returns, "value X" (or
// "value failed-HRESULT").
//
//   card-threads PROGID
#include <windows.h>
#include <ole2.h>

#include <initguid.h>

#include "CardInterfaces.h"

#include <com/ComPtr.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex reportLock;

void Report(const std::string& line) {
    std::lock_guard<std::mutex> guard(reportLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(hr));
    return text;
}

HRESULT Create(const std::wstring& progId, com::ComPtr<ICardAccess>& card) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICardAccess, card.PutVoid());
    return hr;
}

void Debit(const std::wstring& progId, const std::string& name, double amount) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        Report("failed " + name + " " + Hex(hr));
        return;
    }
    {
        com::ComPtr<ICardAccess> card;
        double debited = 0;
        hr = Create(progId, card);
        if (SUCCEEDED(hr)) hr = card->Debit(amount, &debited);
        Report(SUCCEEDED(hr) ? "debited " + name + " " + Number(debited) : "failed " + name + " " + Hex(hr));
    }
    CoUninitialize();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: card-threads PROGID\n");
        return 2;
    }
    const std::wstring progId(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int status = 0;
    {
        com::ComPtr<ICardAccess> card;
        const HRESULT hr = Create(progId, card);
        if (FAILED(hr)) {
            std::fprintf(stderr, "card-threads: cannot create the driver (%s)\n", Hex(hr).c_str());
            status = 1;
        } else {
            Report("created");
            std::vector<std::thread> debits;
            std::string line;
            while (std::getline(std::cin, line)) {
                std::istringstream words(line);
                std::string command, name;
                double amount = 0;
                words >> command;
                if (command == "quit") break;
                if (command == "debit" && words >> name >> amount) {
                    debits.emplace_back(Debit, progId, name, amount);
                } else if (command == "value") {
                    double value = 0;
                    const HRESULT got = card->get_Value(&value);
                    Report("value " + (SUCCEEDED(got) ? Number(value) : "failed-" + Hex(got)));
                }
            }
            for (std::thread& debit : debits) debit.join();
        }
    }
    CoUninitialize();
    return status;
}

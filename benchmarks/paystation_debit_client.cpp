// Times full debit transactions of a kxCard driver, as a pay station makes them: by
// default IsReady, Value, StartTran(1), Debit(amount), EndTran(1); STEPS names another
// order (comma-separated: ready, hasvalue, value, start, debit, end; a leading "await"
// waits, before the first transaction and untimed, up to 10 seconds for IsReady, as for
// a reader whose card is announced). One driver object makes every transaction. Prints one line per transaction:
// "transaction <n> <milliseconds> <debited>".
//
//   paystation-debit-client PROGID PARAMETERS AMOUNT COUNT [STEPS]
#include <windows.h>
#include <ole2.h>

#include <initguid.h>

#include "CardInterfaces.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/Text.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one transaction; false when a step failed or nothing was debited.
bool Transaction(ICardAccess* card, const std::vector<std::string>& steps, double amount, double& debited) {
    bool ok = true;
    for (const std::string& step : steps) {
        VARIANT_BOOL flag = VARIANT_FALSE;
        double value = 0;
        if (step == "ready") {
            ok = SUCCEEDED(card->get_IsReady(&flag)) && flag == VARIANT_TRUE && ok;
        } else if (step == "hasvalue") {
            ok = SUCCEEDED(card->get_HasValue(&flag)) && flag == VARIANT_TRUE && ok;
        } else if (step == "value") {
            ok = SUCCEEDED(card->get_Value(&value)) && ok;
        } else if (step == "start") {
            ok = SUCCEEDED(card->StartTran(1)) && ok;
        } else if (step == "debit") {
            ok = SUCCEEDED(card->Debit(amount, &debited)) && debited > 0 && ok;
        } else if (step == "end") {
            ok = SUCCEEDED(card->EndTran(1)) && ok;
        } else {
            return false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: paystation-debit-client PROGID PARAMETERS AMOUNT COUNT [STEPS]\n");
        return 2;
    }
    const double amount = std::atof(argv[3]);
    const int count = std::atoi(argv[4]);
    std::vector<std::string> steps;
    std::istringstream named(argc == 6 ? argv[5] : "ready,value,start,debit,end");
    for (std::string step; std::getline(named, step, ',');) steps.push_back(step);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int status = 0;
    {
        CLSID clsid{};
        com::ComPtr<ICardAccess> card;
        const std::wstring progId = win::ToWide(argv[1]);
        if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICardAccess, card.PutVoid()))) {
            std::fprintf(stderr, "cannot create %s\n", argv[1]);
            CoUninitialize();
            return 1;
        }
        com::Bstr parameters(win::ToWide(argv[2]));
        card->put_AllParameters(parameters.Get());
        if (!steps.empty() && steps.front() == "await") {
            steps.erase(steps.begin());
            VARIANT_BOOL ready = VARIANT_FALSE;
            for (int poll = 0; poll < 100 && ready != VARIANT_TRUE; ++poll) {
                if (SUCCEEDED(card->get_IsReady(&ready)) && ready == VARIANT_TRUE) break;
                Sleep(100);
            }
        }
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        for (int i = 1; i <= count; ++i) {
            double debited = 0;
            QueryPerformanceCounter(&start);
            const bool ok = Transaction(card.Get(), steps, amount, debited);
            QueryPerformanceCounter(&end);
            const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
            std::printf("transaction %d %.1f %.2f\n", i, ms, debited);
            std::fflush(stdout);
            if (!ok) status = 1;
        }
    }
    CoUninitialize();
    return status;
}

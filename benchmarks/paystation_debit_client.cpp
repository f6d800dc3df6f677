// Times full debit transactions of a kxCard driver, as a pay station makes them:
// IsReady, Value, StartTran(1), Debit(amount), EndTran(1). Prints one line per
// transaction: "transaction <n> <milliseconds> <debited>".
//
//   paystation-debit-client PROGID PARAMETERS AMOUNT COUNT
#include <windows.h>
#include <ole2.h>

#include <initguid.h>

#include "CardInterfaces.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <win/Text.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: paystation-debit-client PROGID PARAMETERS AMOUNT COUNT\n");
        return 2;
    }
    const double amount = std::atof(argv[3]);
    const int count = std::atoi(argv[4]);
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
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        for (int i = 1; i <= count; ++i) {
            VARIANT_BOOL ready = VARIANT_FALSE;
            double value = 0, debited = 0;
            QueryPerformanceCounter(&start);
            card->get_IsReady(&ready);
            card->get_Value(&value);
            card->StartTran(1);
            card->Debit(amount, &debited);
            const HRESULT committed = card->EndTran(1);
            QueryPerformanceCounter(&end);
            const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
            std::printf("transaction %d %.1f %.2f\n", i, ms, debited);
            std::fflush(stdout);
            if (ready != VARIANT_TRUE || debited != amount || FAILED(committed)) status = 1;
        }
    }
    CoUninitialize();
    return status;
}

#include "QiListener.h"

#include "QiMessage.h"

#include "Kestrine.h"

#include <com/Bstr.h>
#include <com/ComPtr.h>
#include <com/Module.h>
#include <win/CriticalSection.h>
#include <win/Text.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace kxcard {
namespace {

constexpr char kPipeName[] = "\\\\.\\Pipe\\commapp";
constexpr DWORD kPollMs = 500;
constexpr DWORD kStopWaitMs = 10000;
constexpr DWORD kMessageBytes = 255;
constexpr DWORD kContextAny = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The card state that the listener and every QI object share. The card-in flag and the
// charged price are read without the lock (a Debit's wait), so they are atomic.
struct CardState {
    win::CriticalSection lock;
    DWORD lastPipeError = 0;
    std::atomic<LONG> cardIn{0};
    int32_t balance = 0;
    int32_t price = 0;
    uint32_t priceId = 0;       // changes with every price queued or dropped
    bool priceSent = false;     // the PRICE line for this price was prepared
    bool priceWritten = false;  // ... and written: only then can a SUCCESS answer it
    std::atomic<LONG> charged{0};

    // A new price, or none (0), in place of the queued one (the caller holds the lock).
    void Queue(int32_t cents) {
        price = cents;
        if (++priceId == 0) priceId = 1;  // 0 stands for none
        priceSent = false;
        priceWritten = false;
    }
    // The price that a SUCCESS read now can answer: the one whose PRICE line was
    // written; none (0) while no line was (the caller holds the lock).
    uint32_t Answerable() const { return priceWritten ? priceId : 0; }

    // A card came in or went: no price from before it stands (the caller holds the lock).
    void CardChanged(bool in) {
        cardIn = in ? 1 : 0;
        balance = 0;
        Queue(0);
        if (in) charged = 0;
    }

    void Clear() {
        lastPipeError = 0;
        CardChanged(false);
        charged = 0;
    }
};

// Who runs the listener: the members' count and the thread.
struct Membership {
    win::CriticalSection lock;
    LONG members = 0;
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;  // set to end the thread's loop
};

CardState& State() {
    static CardState state;
    return state;
}

Membership& Members() {
    static Membership membership;
    return membership;
}


// What one listener thread owns: the module it runs in, pinned until the thread's last
// instruction, and its own handle of its stop event.
struct Run {
    HMODULE module = nullptr;
    HANDLE stop = nullptr;
};

class Listener {
public:
    explicit Listener(HANDLE stop) : stop_(stop) {
        CoCreateInstance(CLSID_Trace, nullptr, kContextAny, IID_ITrace, trace_.PutVoid());
    }
    ~Listener() {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void Serve() {
        if (!Connect()) return;
        while (WaitForSingleObject(stop_, 0) == WAIT_TIMEOUT) {
            const std::string send = PreparedPrice();
            if (send.size() > 1) Trace("Send: " + send);
            // A SUCCESS in the message read now answers only a price whose line went out
            // before this read: not the one written just after it.
            const uint32_t answerable = Answerable();
            std::string message;
            const bool received = Receive(message);
            if (!send.empty()) Write(send);
            if (received) Apply(message, answerable);
            WaitForSingleObject(stop_, kPollMs);
        }
    }

private:
    void Trace(const std::string& line) const {
        if (!trace_) return;
        com::Bstr text(win::ToWide(line));
        trace_->Write(text.Get());
    }

    void PipeError(DWORD error) {
        {
            win::Lock guard(State().lock);
            State().lastPipeError = error;
        }
        char line[64];
        std::snprintf(line, sizeof line, "Error %ld on call #1 to named pipe", static_cast<long>(error));
        Trace(line);
    }

    bool Connect() {
        if (!WaitNamedPipeA(kPipeName, NMPWAIT_USE_DEFAULT_WAIT)) {
            Trace("Wait for QI service named pipe failed");
            return false;
        }
        pipe_ = CreateFileA(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE) {
            Trace("Failed to open named pipe for QI service");
            return false;
        }
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(pipe_, &mode, nullptr, nullptr);
        Trace("Succeeded in opening named pipe for QI service");
        return true;
    }

    static uint32_t Answerable() {
        win::Lock guard(State().lock);
        return State().Answerable();
    }

    static std::string PreparedPrice() {
        CardState& state = State();
        win::Lock guard(state.lock);
        if (state.price <= 0 || state.priceSent) return {};
        state.priceSent = true;
        char line[32];
        std::snprintf(line, sizeof line, "PRICE=%ld\n", static_cast<long>(state.price));
        return line;
    }

    // One waiting message, at most 255 bytes of it; the rest of a longer one is drained.
    bool Receive(std::string& message) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return false;
        char buffer[kMessageBytes];
        DWORD got = 0;
        bool read = ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr);
        if (!read && GetLastError() == ERROR_MORE_DATA) {
            read = true;
            char rest[kMessageBytes];
            DWORD drained = 0;
            while (!ReadFile(pipe_, rest, sizeof rest, &drained, nullptr) && GetLastError() == ERROR_MORE_DATA) {
            }
        }
        if (!read) PipeError(GetLastError());
        message.assign(buffer, read ? got : 0);
        Trace("Got a message: " + message);
        return read;
    }

    void Write(const std::string& line) {
        DWORD written = 0;
        if (!WriteFile(pipe_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
            PipeError(GetLastError());
            return;
        }
        CardState& state = State();
        win::Lock guard(state.lock);
        if (state.priceSent) state.priceWritten = true;
    }

    void Apply(const std::string& message, uint32_t answerable) {
        CardState& state = State();
        for (const QiToken& token : QiTokens(message)) {
            Trace("Rcv: " + std::string(token.text));
            switch (token.kind) {
            case QiToken::Kind::Inserted: {
                Trace("Got a card");
                win::Lock guard(state.lock);
                state.CardChanged(true);
                break;
            }
            case QiToken::Kind::Balance: {
                {
                    win::Lock guard(state.lock);
                    state.balance = token.cents;
                }
                char line[48];
                std::snprintf(line, sizeof line, "Got balance of %ld", static_cast<long>(token.cents));
                Trace(line);
                break;
            }
            case QiToken::Kind::Removed: {
                Trace("Card removed, resetting balance and state");
                win::Lock guard(state.lock);
                state.CardChanged(false);
                break;
            }
            case QiToken::Kind::Success: {
                win::Lock guard(state.lock);
                // Only a price the service was sent before this message can be confirmed
                // by it; a price queued or dropped since is another one. The line goes
                // out before a waiting Debit can see the charge.
                if (answerable == 0 || state.Answerable() != answerable) {
                    Trace("Ignoring SUCCESS: no price was sent before it");
                    break;
                }
                Trace("Committing charge");
                state.balance -= state.price;
                state.charged = state.price;
                state.Queue(0);
                break;
            }
            case QiToken::Kind::Other:
                break;
            }
        }
    }

    HANDLE stop_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    com::ComPtr<ITrace> trace_;
};

DWORD WINAPI Listen(void* parameter) {
    Run* run = static_cast<Run*>(parameter);
    const HMODULE module = run->module;
    const HANDLE stop = run->stop;
    delete run;
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        {
            Listener listener(stop);
            listener.Serve();
        }
        CoUninitialize();
    }
    CloseHandle(stop);
    com::Module::Unlock();
    // The module stays loaded until this thread is gone: its code is what the thread runs.
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

// Starts a listener with a fresh card state; false when no thread could be made.
bool StartListener(Membership& members) {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop) return false;
    Run* run = new Run;
    if (!DuplicateHandle(GetCurrentProcess(), stop, GetCurrentProcess(), &run->stop, 0, FALSE,
                         DUPLICATE_SAME_ACCESS) ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Listen),
                            &run->module)) {
        if (run->stop) CloseHandle(run->stop);
        delete run;
        CloseHandle(stop);
        return false;
    }
    {
        win::Lock guard(State().lock);
        State().Clear();
    }
    com::Module::Lock();
    HANDLE thread = CreateThread(nullptr, 0, &Listen, run, 0, nullptr);
    if (!thread) {
        com::Module::Unlock();
        FreeLibrary(run->module);
        CloseHandle(run->stop);
        delete run;
        CloseHandle(stop);
        return false;
    }
    members.thread = thread;
    members.stop = stop;
    return true;
}

void StopListener(Membership& members) {
    if (!members.thread) return;
    SetEvent(members.stop);
    WaitForSingleObject(members.thread, kStopWaitMs);
    CloseHandle(members.thread);
    CloseHandle(members.stop);
    members.thread = nullptr;
    members.stop = nullptr;
}

}  // namespace

void QiListener::Join(const std::function<void()>& starting) {
    Membership& members = Members();
    win::Lock guard(members.lock);
    ++members.members;
    if (members.thread && WaitForSingleObject(members.thread, 0) == WAIT_TIMEOUT) return;
    StopListener(members);  // one that ended by itself (no service): its handles go
    starting();
    StartListener(members);
}

void QiListener::Leave(const std::function<void()>& stopping) {
    Membership& members = Members();
    win::Lock guard(members.lock);
    if (members.members == 0 || --members.members > 0) return;
    stopping();
    StopListener(members);
}

bool QiListener::CardIn() { return State().cardIn != 0; }

std::optional<int32_t> QiListener::Balance() {
    CardState& state = State();
    win::Lock guard(state.lock);
    if (!state.cardIn) return std::nullopt;
    return state.balance;
}

int32_t QiListener::Charged() { return State().charged; }

QiListener::Queued QiListener::QueuePrice(int32_t cents) {
    CardState& state = State();
    win::Lock guard(state.lock);
    if (!state.cardIn) return Queued::NoCard;
    if (cents > state.balance) return Queued::OverBalance;
    state.Queue(cents);
    state.charged = 0;
    return Queued::Yes;
}

}  // namespace kxcard

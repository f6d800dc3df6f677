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
#include <map>
#include <string>

namespace kxcard {
namespace {

constexpr char kPipeName[] = "\\\\.\\Pipe\\commapp";
constexpr DWORD kPollMs = 500;
constexpr DWORD kStopWaitMs = 10000;
constexpr DWORD kMessageBytes = 255;
constexpr DWORD kContextAny = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// A price in cents and the ticket of the Debit that queued it (0: no price).
struct Price {
    uint32_t ticket = 0;
    int32_t cents = 0;
};

// The card state that the listener and every QI object share. The card-in flag is read
// without the lock (IsReady), so it is atomic.
//
// A price moves from queued (a Debit put it there) to outgoing (its PRICE line is being
// written) to sent (the line went out). A SUCCESS names no price: it confirms the last
// price sent before the message holding it was read, once, and only for the card it was
// sent for. So a queued price is held while another is outgoing or sent: with two out,
// a SUCCESS could be either's. A sent price whose Debit stopped waiting stays sent until
// a SUCCESS or a new card ends it.
struct CardState {
    win::CriticalSection lock;
    DWORD lastPipeError = 0;
    std::atomic<LONG> cardIn{0};
    int32_t balance = 0;
    Price queued;
    Price outgoing;
    Price sent;  // while no SUCCESS answered it
    uint32_t lastTicket = 0;
    // The tickets of the Debits that wait, with the cents confirmed for each (0: none yet).
    std::map<uint32_t, int32_t> waiting;

    uint32_t NewTicket() {
        if (++lastTicket == 0) lastTicket = 1;  // 0 stands for none
        return lastTicket;
    }

    // A card came in or went: no price of the card before stands (the caller holds the lock).
    void CardChanged(bool in) {
        cardIn = in ? 1 : 0;
        balance = 0;
        queued = {};
        sent = {};
    }

    // The service charged the price sent (the caller holds the lock).
    void ConfirmSent() {
        balance -= sent.cents;
        const auto debit = waiting.find(sent.ticket);
        if (debit != waiting.end()) debit->second = sent.cents;
        sent = {};
    }

    // Whether a price is out that a SUCCESS may still answer.
    bool PriceOut() const { return outgoing.ticket != 0 || sent.ticket != 0; }

    bool Pending(uint32_t ticket) const {
        const auto debit = waiting.find(ticket);
        if (debit == waiting.end() || debit->second > 0) return false;
        return queued.ticket == ticket || outgoing.ticket == ticket || sent.ticket == ticket;
    }

    // A new listener starts from no card; the Debits that wait keep their tickets.
    void Clear() {
        lastPipeError = 0;
        CardChanged(false);
        outgoing = {};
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
            const Price price = TakeQueuedPrice();
            const std::string send = price.ticket ? PriceLine(price) : std::string();
            if (send.size() > 1) Trace("Send: " + send);
            std::string message;
            const bool received = Receive(message);
            const bool wrote = price.ticket && Write(send);
            // The message was read before this round's line went out: a SUCCESS in it
            // answers the price sent before, so the line counts as sent only after it.
            if (received) Apply(message);
            if (price.ticket) LineDone(price, wrote);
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

    // The queued price, now outgoing; none when no price is queued, or while one sent
    // before is unconfirmed. One that the balance no longer covers (the price sent before
    // took it) is dropped, unsent.
    static Price TakeQueuedPrice() {
        CardState& state = State();
        win::Lock guard(state.lock);
        if (state.queued.cents <= 0 || state.PriceOut()) return {};
        if (state.queued.cents > state.balance) {
            state.queued = {};
            return {};
        }
        state.outgoing = state.queued;
        state.queued = {};
        return state.outgoing;
    }

    static std::string PriceLine(const Price& price) {
        char line[32];
        std::snprintf(line, sizeof line, "PRICE=%ld\n", static_cast<long>(price.cents));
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

    bool Write(const std::string& line) {
        DWORD written = 0;
        if (WriteFile(pipe_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return true;
        PipeError(GetLastError());
        return false;
    }

    // The outgoing price's line went out (`wrote`), after the message read in its round:
    // it is the price sent to the card that message left in, whatever was queued
    // meanwhile. A line that did not go out, or went to no card, nothing can confirm.
    static void LineDone(const Price& price, bool wrote) {
        CardState& state = State();
        win::Lock guard(state.lock);
        state.outgoing = {};
        if (wrote && state.cardIn) state.sent = price;
    }

    // The message's tokens in order, under the lock as one: a waiting Debit sees the
    // state before the message or after it.
    void Apply(const std::string& message) {
        CardState& state = State();
        win::Lock guard(state.lock);
        for (const QiToken& token : QiTokens(message)) {
            Trace("Rcv: " + std::string(token.text));
            switch (token.kind) {
            case QiToken::Kind::Inserted:
                Trace("Got a card");
                state.CardChanged(true);
                break;
            case QiToken::Kind::Balance: {
                state.balance = token.cents;
                char line[48];
                std::snprintf(line, sizeof line, "Got balance of %ld", static_cast<long>(token.cents));
                Trace(line);
                break;
            }
            case QiToken::Kind::Removed:
                Trace("Card removed, resetting balance and state");
                state.CardChanged(false);
                break;
            case QiToken::Kind::Success:
                if (!state.sent.ticket) {
                    Trace("Ignoring SUCCESS: no price was sent before it");
                    break;
                }
                Trace("Committing charge");
                state.ConfirmSent();
                break;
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

QiListener::Queued QiListener::QueuePrice(int32_t cents, uint32_t& ticket) {
    CardState& state = State();
    win::Lock guard(state.lock);
    if (!state.cardIn) return Queued::NoCard;
    if (cents > state.balance) return Queued::OverBalance;
    ticket = state.NewTicket();
    state.queued = {ticket, cents};
    state.waiting[ticket] = 0;
    return Queued::Yes;
}

bool QiListener::Pending(uint32_t ticket) {
    CardState& state = State();
    win::Lock guard(state.lock);
    return state.Pending(ticket);
}

QiListener::Settled QiListener::Settle(uint32_t ticket) {
    CardState& state = State();
    win::Lock guard(state.lock);
    Settled settled;
    const auto debit = state.waiting.find(ticket);
    if (debit == state.waiting.end()) return settled;
    if (debit->second > 0) {
        settled = {Outcome::Charged, debit->second};
    } else if (state.queued.ticket == ticket) {
        state.queued = {};  // withdrawn before it went out
    } else if (state.outgoing.ticket == ticket || state.sent.ticket == ticket) {
        settled.outcome = Outcome::Unknown;
    }
    state.waiting.erase(debit);
    return settled;
}

}  // namespace kxcard

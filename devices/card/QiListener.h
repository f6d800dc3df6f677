// The process's one link to the QI service: a listener thread on the service's named
// pipe and the card state it keeps (card in, balance, the prices on their way to be
// charged, each with the ticket of the Debit that queued it).
// Every QI object joins the listener while it lives; the first starts it, the last one
// to leave stops it and waits for its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kxcard {

class QiListener {
public:
    // `starting` runs before a listener starts (none runs yet, or the last one ended).
    static void Join(const std::function<void()>& starting);
    // `stopping` runs before the last member's leave stops the listener.
    static void Leave(const std::function<void()>& stopping);

    static bool CardIn();
    // The balance in cents while a card is in.
    static std::optional<int32_t> Balance();

    enum class Queued { NoCard, OverBalance, Yes };
    // Queues `cents` as the price for the listener to send, in place of a price still
    // waiting to be sent; nothing when no card is in or the price exceeds the balance.
    // The listener holds it while a price sent before is unconfirmed: a SUCCESS names no
    // price, so only one price at a time may be out for it to answer.
    // On Yes, `ticket` names this price until Settle.
    static Queued QueuePrice(int32_t cents, uint32_t& ticket);
    // Whether a SUCCESS may still confirm the price of `ticket`: none did yet, and the
    // price waits to be sent, is being sent, or is the last one sent (to the same card).
    static bool Pending(uint32_t ticket);

    enum class Outcome {
        Charged,     // a SUCCESS confirmed the price
        NotCharged,  // the price never went out, or its card went without a SUCCESS
        Unknown,     // the price went out (or is going out) and no SUCCESS answered it yet
    };
    struct Settled {
        Outcome outcome = Outcome::NotCharged;
        int32_t cents = 0;  // Charged: what the SUCCESS confirmed
    };
    // How the price of `ticket` ended; the ticket ends here. A price not yet sent is
    // withdrawn. One whose outcome is unknown stays out: until a SUCCESS answers it or
    // its card goes, no other price is sent, so that its late SUCCESS confirms no other.
    static Settled Settle(uint32_t ticket);
};

}  // namespace kxcard

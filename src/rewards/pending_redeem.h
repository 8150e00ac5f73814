#pragma once
// A redeem whose answer can be lost: the game may die while the server's answer is on its way,
// after the server has counted the use. So the code and a request id are kept in the key-value
// store before the request goes out, and the same request (same id) is sent again at the next
// start or retry; the server answers a repeated id with its first answer. The credit itself is
// made once: the answer's amount and the balance before it are kept first, so after a kill the
// balance tells whether the credit was made.
//
//   PendingRedeem pending("gift_code_pending");
//   const auto entry = pending.Begin(code);          // before sending, with entry.requestId
//   pending.Settle(amount, balance, credit);         // the answer came: credit once, forget it
//   if (auto left = pending.Recover(balance, credit)) resend(left->code, left->requestId);
//
// Main thread only, like the store.

#include <functional>
#include <optional>
#include <string>

namespace Tessary::Glyphfall {

class PendingRedeem {
public:
    struct Entry {
        std::string code;
        std::string requestId;
        bool answered = false;  // the amount came and the credit may be under way
        int amount = 0;
        int balanceBefore = 0;
    };
    using Balance = std::function<int()>;
    using Credit = std::function<void(int)>;

    explicit PendingRedeem(std::string key) : key_(std::move(key)) {}

    std::optional<Entry> Load() const;  // none when nothing is pending (or the entry is damaged)
    // Kept before sending; a pending request for the same code keeps its id.
    Entry Begin(const std::string& code);
    // The server's answer: a positive amount is credited exactly once; then nothing is pending.
    void Settle(int amount, const Balance& balance, const Credit& credit);
    // At a start: finishes a credit a kill interrupted; returns a request still to be sent.
    std::optional<Entry> Recover(const Balance& balance, const Credit& credit);
    void Clear();

private:
    void Store(const Entry& entry);
    std::string key_;
};

}  // namespace Tessary::Glyphfall

#pragma once
// The game backend as the game sees it: login by a custom id, the player's inventory and
// virtual-currency balances, currency adds, server functions, display name, events. One small
// interface so game code never knows who answers:
//
//   BackendJsonClient      builds every call's JSON body and reads every answer; what carries
//                          them is left to Send
//   DesktopBackendClient   speaks glyphfall-server's /backend/ role over WebRequest, so every
//                          answer arrives on the main thread ("backend_url", "backend_title_id",
//                          "backend_timeout_seconds")
//   FakeBackendClient      records each call and lets a test answer it (tests)
//
// The access ticket from login lives only in the client's memory; it goes out in the header
// "X-Ticket" and never into a log line. Exactly one of a call's two callbacks runs, once.
// Every write (currency add, function, events) carries a request id in "X-Request-Id": the
// server answers a repeat of it with its first answer and counts it once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/web_request.h"

namespace Tessary {

// What a failed call reports: the status (0 without an answer), the error's name and message
// and any details.
struct BackendError {
    int httpStatus = 0;
    std::string error;
    std::string errorMessage;
    std::vector<std::string> details;

    // "HTTP:{status}\n ERROR:{error} -- {message}\n {detail \n...}\n"
    std::string Report() const;
};

struct BackendItem {
    std::string itemId;
    std::string displayName;
};

struct BackendLogin {
    std::string playerId;
    bool newlyCreated = false;
};

struct BackendInventory {
    std::vector<BackendItem> items;
    std::map<std::string, std::int32_t> virtualCurrency;
    std::int32_t Balance(const std::string& code) const;  // 0 when missing
};

struct BackendCurrencyChange {
    std::string currency;
    std::int32_t balance = 0;
    std::int32_t balanceChange = 0;
};

// A server function's outcome: the function's own error (a name and message), or its result.
struct BackendFunctionResult {
    bool hasError = false;
    std::string error;
    std::string errorMessage;
    JsonValue result;  // null when the answer held none
};

class BackendClient {
public:
    template <class T>
    using Done = std::function<void(const T&)>;
    using Failed = std::function<void(const BackendError&)>;

    virtual ~BackendClient() = default;

    virtual std::string TitleId() const = 0;
    virtual bool IsClientLoggedIn() const = 0;
    virtual std::size_t InFlight() const = 0;  // calls sent and not yet answered
    virtual void LoginWithCustomId(const std::string& customId, bool createAccount, Done<BackendLogin> done,
                                   Failed failed) = 0;
    virtual void GetUserInventory(Done<BackendInventory> done, Failed failed) = 0;
    virtual void AddUserVirtualCurrency(const std::string& currency, std::int32_t amount,
                                        Done<BackendCurrencyChange> done, Failed failed) = 0;
    virtual void ExecuteFunction(const std::string& name, const JsonValue& parameter, bool generateEvent,
                                 Done<BackendFunctionResult> done, Failed failed) = 0;
    // The same under a request id the caller kept (NewRequestId) before sending: sent again
    // after the game died waiting, it gets the first answer and is counted once.
    virtual void ExecuteFunctionOnce(const std::string& name, const JsonValue& parameter, bool generateEvent,
                                     const std::string& requestId, Done<BackendFunctionResult> done,
                                     Failed failed) = 0;
    virtual void UpdateDisplayName(const std::string& displayName, Done<std::string> done, Failed failed) = 0;
    // Events: a failure is logged and nothing else happens.
    virtual void WritePlayerEvent(const std::string& name, const JsonValue& body) = 0;
    virtual void WriteTitleEvent(const std::string& name, const JsonValue& body) = 0;

    // The ticket of the logged-in client ("" before login), for the studio's other services
    // that count per player (ad events).
    virtual std::string AccessTicket() const { return {}; }
    // 32 random hex digits: an id for "X-Request-Id".
    static std::string NewRequestId();

    static BackendClient& Current();
    static void Install(std::unique_ptr<BackendClient> client);  // null: the desktop default
};

class BackendJsonClient : public BackendClient {
public:
    struct Answer {
        int status = 0;         // 0: no answer
        std::string body;
        std::string transport;  // why there was no answer
    };
    using Reply = std::function<void(const Answer&)>;

    explicit BackendJsonClient(std::string titleId) : titleId_(std::move(titleId)) {}

    std::string TitleId() const override { return titleId_; }
    bool IsClientLoggedIn() const override { return !ticket_.empty(); }
    void LoginWithCustomId(const std::string& customId, bool createAccount, Done<BackendLogin> done,
                           Failed failed) override;
    void GetUserInventory(Done<BackendInventory> done, Failed failed) override;
    void AddUserVirtualCurrency(const std::string& currency, std::int32_t amount, Done<BackendCurrencyChange> done,
                                Failed failed) override;
    void ExecuteFunction(const std::string& name, const JsonValue& parameter, bool generateEvent,
                         Done<BackendFunctionResult> done, Failed failed) override;
    void ExecuteFunctionOnce(const std::string& name, const JsonValue& parameter, bool generateEvent,
                             const std::string& requestId, Done<BackendFunctionResult> done, Failed failed) override;
    void UpdateDisplayName(const std::string& displayName, Done<std::string> done, Failed failed) override;
    std::string AccessTicket() const override { return ticket_; }
    void WritePlayerEvent(const std::string& name, const JsonValue& body) override;
    void WriteTitleEvent(const std::string& name, const JsonValue& body) override;

protected:
    // Carries one call ("login", "inventory", ...) and hands its answer to `reply` later, on
    // the main thread. `ticket` is empty for login; `requestId` is empty for reads.
    virtual void Send(const std::string& call, std::string body, const std::string& ticket,
                      const std::string& requestId, Reply reply) = 0;

private:
    // Runs `call`; a 2xx answer that reads as a JSON object goes to `ok`, anything else to
    // `failed` (a call that needs a login fails at once without one).
    void Call(const std::string& call, std::string body, bool needsLogin, std::function<void(const JsonValue&)> ok,
              std::function<void(const BackendError&, const JsonValue&)> failed, std::string requestId = {});
    // `kind` is "player" or "title"; a failure is only logged, events are never retried.
    void WriteEvent(const char* kind, const std::string& name, const JsonValue& body);

    std::string titleId_;
    std::string ticket_;  // in memory only
};

class DesktopBackendClient : public BackendJsonClient {
public:
    DesktopBackendClient(std::string baseUrl, std::string titleId, float timeoutSeconds);
    static std::unique_ptr<DesktopBackendClient> FromSettings();
    std::size_t InFlight() const override;

protected:
    void Send(const std::string& call, std::string body, const std::string& ticket, const std::string& requestId,
              Reply reply) override;

private:
    std::string baseUrl_;
    float timeout_;
    std::vector<std::unique_ptr<WebRequest>> requests_;
};

class FakeBackendClient : public BackendJsonClient {
public:
    struct Call {
        std::string call;
        JsonValue body;
        bool withTicket = false;
        std::string requestId;
        Reply reply;
        bool answered = false;
    };
    FakeBackendClient() : BackendJsonClient("test-title") {}
    std::vector<Call> calls;

    // Answers the oldest unanswered call of that name (any name when empty); false if none.
    bool Answer(const std::string& call, int status, const std::string& body);
    // Answers every waiting call as a network failure.
    void FailAll();
    std::size_t Waiting(const std::string& call = "") const;
    std::size_t InFlight() const override { return Waiting(); }
    std::vector<const Call*> Made(const std::string& call) const;

protected:
    void Send(const std::string& call, std::string body, const std::string& ticket, const std::string& requestId,
              Reply reply) override;
};

}  // namespace Tessary

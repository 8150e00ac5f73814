#pragma once
// A backend client that records every call and answers only when a test tells it to.

#include <algorithm>
#include <string>
#include <vector>

#include "online/backend_client.h"

namespace Tessary {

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
    bool Answer(const std::string& call, int status, const std::string& body) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].answered || (!call.empty() && calls[i].call != call)) continue;
            calls[i].answered = true;
            Reply reply = calls[i].reply;  // the reply may make new calls
            reply({status, body, status == 0 ? "network error" : ""});
            return true;
        }
        return false;
    }
    // Answers every waiting call as a network failure.
    void FailAll() {
        while (Answer("", 0, "")) {
        }
    }
    std::size_t Waiting(const std::string& call = "") const {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const Call& c) { return !c.answered && (call.empty() || c.call == call); });
    }
    std::size_t InFlight() const override { return Waiting(); }
    std::vector<const Call*> Made(const std::string& call) const {
        std::vector<const Call*> made;
        for (const Call& c : calls)
            if (c.call == call) made.push_back(&c);
        return made;
    }

protected:
    void Send(const std::string& call, std::string body, const std::string& ticket, const std::string& requestId,
              Reply reply) override {
        auto parsed = JsonReader::Parse(body);
        calls.push_back({call, parsed ? *parsed.document : JsonValue(), !ticket.empty(), requestId, std::move(reply), false});
    }
};

}  // namespace Tessary

/*
 * Tests events and the single-handler slot at the moments when handlers change: a subscription
 * dropped, removed in mid-call or outliving its event, an event destroyed by its own handler, and
 * a slot reassigned while it runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/event.h"

namespace Tessary {
namespace {

TEST(Event, SubscriptionUnsubscribesWhenDropped) {
    Event<int> e;
    int sum = 0;
    {
        auto sub = e.Subscribe([&](int v) { sum += v; });
        e.Invoke(2);
    }
    e.Invoke(5);
    EXPECT_EQ(sum, 2);
    EXPECT_EQ(e.ListenerCount(), 0u);
}

TEST(Event, HandlerRemovedDuringInvokeIsNotCalledAfterwards) {
    Event<> e;
    std::vector<int> calls;
    Subscription second;
    auto first = e.Subscribe([&] {
        calls.push_back(1);
        // The second handler is already due in this same call, yet a removed one must be skipped.
        // Destroying the whole event, tested below, is different: there the later handler still
        // runs.
        second.Reset();
    });
    second = e.Subscribe([&] { calls.push_back(2); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST(Event, SubscriptionOutlivingTheEventIsHarmless) {
    Subscription sub;
    {
        Event<> e;
        sub = e.Subscribe([] {});
    }
    sub.Reset();  // the event is gone: nothing to unsubscribe from
    SUCCEED();
}

TEST(Event, OwnerDestroyedInsideAHandler) {
    auto owner = std::make_unique<Event<>>();
    int later = 0;
    owner->AddListener([&] { owner.reset(); });
    owner->AddListener([&] { ++later; });
    owner->Invoke();
    EXPECT_EQ(later, 1);  // the snapshot keeps the handler list alive for this call
}

TEST(Slot, LastAssignmentWinsAndMayReassignWhileRunning) {
    Slot<int> slot;
    std::vector<int> got;
    slot = [&](int v) { got.push_back(v); };
    slot = [&](int v) {
        got.push_back(v * 10);
        slot = [&](int w) { got.push_back(w * 100); };
    };
    // The first call gives 1 * 10 and swaps the handler, so the second gives 1 * 100. The handler
    // assigned first would have added a plain 1.
    slot.Invoke(1);
    slot.Invoke(1);
    EXPECT_EQ(got, (std::vector<int>{10, 100}));
    slot.Clear();
    slot.Invoke(1);
    EXPECT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace Tessary

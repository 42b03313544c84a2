/*
 * Checks how an event calls its handlers and how a connection object ties one subscription to a
 * scope. The handlers write to local counters and vectors captured by reference, and the tests
 * compare these after the raises. Subscriptions end in two ways: by the id that Add or +=
 * returned, or through the ScopedConnection that Connect returned. Changes made by a handler
 * during a raise must leave that raise as it was, a rule tested for both ways.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Utility/Event.h"

namespace Wrenfel {
namespace {

// The id from += is the one that -= takes. Removing the middle handler leaves the other two in
// their old order, so the second raise gives ay2 and then cy.
TEST(EventTest, SubscribersRunInOrderWithTheArguments) {
  Event<const std::string&, int> event;
  std::vector<std::string> calls;
  event.Add([&](const std::string& s, int n) { calls.push_back("a" + s + std::to_string(n)); });
  int b = event += [&](const std::string& s, int n) { calls.push_back("b" + s + std::to_string(n)); };
  event.Add([&](const std::string& s, int) { calls.push_back("c" + s); });
  event("x", 1);
  event -= b;
  event("y", 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"ax1", "bx1", "cx", "ay2", "cy"}));
  EXPECT_EQ(event.Count(), 2u);
}

// A null handler is not stored and gets the id 0. Raising an empty event and removing an unknown
// id do nothing.
TEST(EventTest, EmptyEventAndEmptyHandlerAndUnknownId) {
  Event<> event;
  event();  // nobody listening
  EXPECT_EQ(event.Add(nullptr), 0);
  event.Remove(42);
  EXPECT_TRUE(event.Empty());
  int calls = 0;
  event.Add([&] { ++calls; });
  event.Clear();
  event();
  EXPECT_EQ(calls, 0);
}

TEST(EventTest, ChangesDuringARaiseCountFromTheNextRaise) {
  Event<> event;
  std::vector<std::string> calls;
  int self = 0;
  // The handler reads self by reference, since the id is known only once Add has returned. It goes
  // on using its captures after removing itself, so the raise must keep a running handler alive.
  self = event.Add([&] {
    calls.push_back("self");
    event.Remove(self);
    event.Add([&] { calls.push_back("late"); });
  });
  event.Add([&] { calls.push_back("second"); });
  event();
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "second"}));
  calls.clear();
  event();
  // The first raise removed the first handler and put the new one at the end, behind the second.
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "late"}));
}

// The exception reaches the code that raised the event, and the handlers behind the throwing one
// are not called.
TEST(EventTest, ThrowingHandlerEndsTheRaise) {
  Event<int> event;
  int after = 0;
  event.Add([](int) { throw std::runtime_error("boom"); });
  event.Add([&](int) { ++after; });
  EXPECT_THROW(event(1), std::runtime_error);
  EXPECT_EQ(after, 0);
}

TEST(EventTest, SubscribingFromManyThreadsWhileRaising) {
  Event<> event;
  std::atomic<int> calls{0};
  std::atomic<bool> done{false};
  std::thread raiser([&] {
    while (!done) event();
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < 4; ++t) {
    adders.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        int id = event.Add([&] { ++calls; });
        // Each thread removes only ids it was given itself. Of its 100 handlers the 50 with an odd
        // index go, so four threads leave 4 * 50 = 200. The number of calls depends on timing and
        // is not checked.
        if (i % 2) event.Remove(id);
      }
    });
  }
  for (auto& t : adders) t.join();
  // Set only after all adders are joined, so that the raises overlap with the whole of their work.
  done = true;
  raiser.join();
  EXPECT_EQ(event.Count(), 200u);
}

TEST(ScopedConnectionTest, TheSubscriptionEndsWithTheConnectionAndMovesWithIt) {
  Event<int> event;
  std::vector<int> got;
  {
    ScopedConnection scoped = event.Connect([&](int n) { got.push_back(n); });
    EXPECT_TRUE(scoped.Connected());
    event(1);
  }
  event(2);  // the connection is gone, and so is the handler
  EXPECT_EQ(got, (std::vector<int>{1}));
  EXPECT_EQ(event.Count(), 0u);

  ScopedConnection first = event.Connect([&](int n) { got.push_back(10 + n); });
  ScopedConnection moved = std::move(first);
  EXPECT_FALSE(first.Connected());
  first.Reset();  // a moved-from connection removes nothing
  event(3);
  moved = event.Connect([&](int n) { got.push_back(20 + n); });  // the old subscription goes
  event(4);
  moved.Reset();
  moved.Reset();
  event(5);
  // The 13 comes from the moved subscription, called once for 3. The assignment replaces it before
  // 4 is raised, which gives 24 alone, and after Reset the 5 reaches nobody. The second Reset has
  // no effect.
  EXPECT_EQ(got, (std::vector<int>{1, 13, 24}));
  EXPECT_FALSE(event.Connect(nullptr).Connected());
}

TEST(ScopedConnectionTest, AConnectionMayOutliveItsEventOrEndDuringARaise) {
  ScopedConnection outliving;
  {
    Event<> event;
    // The connection is declared outside the block and the event inside it, so the event is
    // destroyed first. The connection must notice this by itself.
    outliving = event.Connect([] {});
  }
  EXPECT_FALSE(outliving.Connected());
  outliving.Reset();  // the event is gone: nothing to remove, nothing touched

  Event<> event;
  int calls = 0;
  ScopedConnection self;
  self = event.Connect([&] {
    ++calls;
    self.Reset();  // counts from the next raise
  });
  event();
  event();
  // The handler ended its own subscription in the first raise, so the second finds none.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Wrenfel

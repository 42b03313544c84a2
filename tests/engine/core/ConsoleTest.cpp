/*
 * Adds a console listener that copies what it receives, sends one message of each kind, and checks
 * text, trace and type in sending order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Console.h"

namespace {

struct Seen {
  std::string message;
  std::string trace;
  engine::LogType type;
};

TEST(Console, ListenersSeeEveryMessageInOrderUntilRemoved) {
  engine::Console::SetEcho(false);
  std::vector<Seen> seen;
  // The lambda holds a reference to seen, so the listener has to be removed before seen goes out
  // of scope.
  int h = engine::Console::AddListener([&](const std::string& m, const std::string& t, engine::LogType type) {
    seen.push_back({m, t, type});
  });
  engine::Console::Log("plain");
  engine::Console::Warning("careful");
  engine::Console::Error("broken");
  engine::Console::Exception("thrown", "at somewhere");
  engine::Console::RemoveListener(h);
  engine::Console::Log("unseen");
  // Echo is static state shared with other tests; it comes back on before the ASSERT, which could
  // leave the test early.
  engine::Console::SetEcho(true);

  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, "plain");
  EXPECT_EQ(seen[0].type, engine::LogType::Log);
  EXPECT_EQ(seen[1].type, engine::LogType::Warning);
  EXPECT_EQ(seen[2].type, engine::LogType::Error);
  EXPECT_EQ(seen[3].type, engine::LogType::Exception);
  EXPECT_EQ(seen[3].trace, "at somewhere");
}

}  // namespace

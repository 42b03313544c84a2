/*
 * Checks the order and reach of a process-wide reset. Four namespace-scope Holder objects each
 * pair a name and a stage with a reset function, and those functions append their names to one
 * shared list. A test empties the list, resets the engine and compares what was appended: System
 * holders first, by name, then Services, then Core. The full reset and the core-only reset are
 * both measured this way, with counter as a sample of state that must return to zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "engine/core/TestSupport.h"

namespace {

using engine::ProcessState;

// Holders of this test, joined in an order unlike the one they are reset in.
std::vector<std::string>& Calls() {
  // Built on first use, so the list exists whenever a reset function is called, whatever the order
  // of static initialisation.
  static std::vector<std::string> calls;
  return calls;
}
int counter = 0;

void ResetCounter() {
  counter = 0;
  Calls().push_back("test::Counter");
}
void ResetB() { Calls().push_back("test::B"); }
void ResetA() { Calls().push_back("test::A"); }
void ResetServices() { Calls().push_back("test::Services"); }

const ProcessState::Holder core{"test::Counter", ProcessState::Stage::Core, &ResetCounter};
const ProcessState::Holder systemB{"test::B", ProcessState::Stage::System, &ResetB};
const ProcessState::Holder services{"test::Services", ProcessState::Stage::Services, &ResetServices};
const ProcessState::Holder systemA{"test::A", ProcessState::Stage::System, &ResetA};

// An absent name gives names.size(), which is greater than the index of a name that was found.
std::size_t Position(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<std::size_t>(std::ranges::find(names, name) - names.begin());
}

class ProcessStateTest : public engine::testing::EngineTest {};

TEST_F(ProcessStateTest, TheEngineTestResetsEveryHolderThatJoined) {
  counter = 7;
  engine::Application::SetVersion("9.9.9");
  engine::Object::Create("left over");
  engine::testing::ResetEngine();
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(engine::Application::Version(), "1.0.0");
  EXPECT_EQ(engine::FindObject("left over"), nullptr);
}

TEST_F(ProcessStateTest, HoldersAreResetStageByStageAndByNameWithinAStage) {
  // Earlier resets leave their names in the shared list, so it is emptied right before the reset
  // being measured.
  Calls().clear();
  engine::testing::ResetEngine();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"test::A", "test::B", "test::Services", "test::Counter"}));

  // The engine's objects (and the tasks they host) go before the rest of the core, and the
  // services built on the core before either.
  const auto names = ProcessState::Holders();
  EXPECT_LT(Position(names, "test::Services"), Position(names, "engine::World"));
  EXPECT_LT(Position(names, "engine::World"), Position(names, "engine::Tasks"));
  // Closes the chain: Services < World < Tasks < size shows that all three names are present.
  EXPECT_LT(Position(names, "engine::Tasks"), names.size());
  EXPECT_LT(Position(names, "engine::World"), Position(names, "test::Counter"));
}

TEST_F(ProcessStateTest, ACoreResetLeavesTheLayersAboveAlone) {
  Calls().clear();
  counter = 3;
  engine::testing::ResetEngineCore();
  // Of the four holders only test::Counter is in the Core stage, so a list of one shows that the
  // System and Services stages were skipped.
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"test::Counter"}));
}

}  // namespace

// Buttons: press listeners in order, removal, and what a press reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/TestSupport.h"
#include "engine/ui/Button.h"

namespace {

// Gives each test one button on an active object and an empty log. Listeners append to the log, so
// its content shows both which listeners ran and in what order.
class ButtonTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    button_ = engine::Object::Create("Ok")->AddComponent<engine::Button>();
  }
  engine::Button* button_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(ButtonTest, ListenersRunInOrderAndCanBeRemoved) {
  int first = button_->AddListener([&] { log_.push_back("first"); });
  button_->AddListener([&] { log_.push_back("second"); });
  // An empty function is refused with id 0 and does not count as a listener.
  EXPECT_EQ(button_->AddListener({}), 0);

  EXPECT_TRUE(button_->Press());
  button_->RemoveListener(first);
  // An id that was never handed out is ignored, and the remaining listener stays.
  button_->RemoveListener(12345);
  button_->Press();
  button_->RemoveAllListeners();
  button_->Press();
  // The first press logs both, the second only "second" because the first listener is gone, and
  // the third nothing.
  EXPECT_EQ(log_, (std::vector<std::string>{"first", "second", "second"}));
  EXPECT_EQ(button_->ListenerCount(), 0u);
}

TEST_F(ButtonTest, ChangesMadeByAListenerCountFromTheNextPress) {
  // Like a retry button that replaces its own listener on every press.
  std::function<void()> replaceSelf = [&] {
    log_.push_back("press");
    button_->RemoveAllListeners();
    // Captured by reference, so each press adds a copy of the same function. The local must
    // outlive every press.
    button_->AddListener(replaceSelf);
  };
  button_->AddListener(replaceSelf);
  button_->AddListener([&] { log_.push_back("removed, still runs this time"); });

  button_->Press();
  button_->Press();
  // Press one runs both original listeners, although the first clears the list midway. Press two
  // finds only the one added during press one.
  EXPECT_EQ(log_, (std::vector<std::string>{"press", "removed, still runs this time", "press"}));
  EXPECT_EQ(button_->ListenerCount(), 1u);
}

TEST_F(ButtonTest, OnlyAnEnabledButtonOnAnActiveObjectReactsToPresses) {
  button_->AddListener([&] { log_.push_back("press"); });

  button_->SetEnabled(false);
  EXPECT_FALSE(button_->Press());
  button_->SetEnabled(true);
  button_->GetObject().SetActive(false);
  // The button itself is enabled again here, so the inactive object alone blocks the press.
  EXPECT_FALSE(button_->Press());
  EXPECT_TRUE(log_.empty());

  button_->Invoke();  // code may trigger it regardless
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(ButtonTest, AThrowingListenerEndsThePressForTheRest) {
  button_->AddListener([] { throw std::runtime_error("boom"); });
  button_->AddListener([&] { log_.push_back("later"); });
  // The exception passes out of Press to the caller, and the listener added after the throwing one
  // does not run.
  EXPECT_THROW(button_->Press(), std::runtime_error);
  EXPECT_TRUE(log_.empty());
}

}  // namespace

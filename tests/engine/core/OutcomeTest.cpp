/*
 * Checks both sides of an Outcome: a success gives its value and an empty error, a failure gives
 * its text and throws when asked for a value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/Outcome.h"

namespace {

using engine::Outcome;

TEST(OutcomeTest, AValueOrTheReasonThereIsNone) {
  auto ok = Outcome<std::string>::Ok("bytes");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.Value(), "bytes");
  EXPECT_EQ(ok.Error(), "");
  // A unique_ptr cannot be copied, so this compiles only if Value on an expiring Outcome hands the
  // value out by move.
  auto owned = Outcome<std::unique_ptr<int>>::Ok(std::make_unique<int>(7));
  std::unique_ptr<int> taken = std::move(owned).Value();
  EXPECT_EQ(*taken, 7);

  const auto failed = Outcome<std::string>::Fail("cannot read catalog.json");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Error(), "cannot read catalog.json");
  EXPECT_TRUE(Outcome<void>::Ok());
  EXPECT_EQ(Outcome<void>::Fail("refused").Error(), "refused");
}

TEST(OutcomeTest, AskingAFailureForItsValueThrowsNamingTheFailure) {
  auto failed = Outcome<int>::Fail("the digest does not match");
  const auto& constFailed = failed;
  // One call for each way to reach Value: on a plain, a const and an expiring object.
  // std::function gives the three lambdas a common type for the list.
  for (const auto& call : {std::function<void()>([&] { (void)failed.Value(); }),
                           std::function<void()>([&] { (void)constFailed.Value(); }),
                           std::function<void()>([&] { (void)std::move(failed).Value(); })}) {
    try {
      call();
      // ADD_FAILURE records the error without leaving the test, so the remaining calls are still
      // tried.
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("the digest does not match"), std::string::npos) << e.what();
    }
  }
}

}  // namespace

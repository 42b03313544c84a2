/*
 * Checks that RunOnce::Invoke skips the callback once the caller's flag is true and sets the flag
 * after a callback that returns or is null, so the flag alone carries the state between calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Utility/RunOnce.h"

namespace {

TEST(RunOnce, CallsOncePerFlagAndANullCallbackStillSetsTheFlag) {
  bool flag = false;
  int calls = 0;
  Wrenfel::RunOnce::Invoke(flag, [&] { ++calls; });
  Wrenfel::RunOnce::Invoke(flag, [&] { ++calls; });
  EXPECT_TRUE(flag);
  EXPECT_EQ(calls, 1);

  bool other = false;
  Wrenfel::RunOnce::Invoke(other, nullptr);
  EXPECT_TRUE(other);
  Wrenfel::RunOnce::Invoke(other, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(RunOnce, AFailingCallbackLeavesTheFlagForALaterTry) {
  bool flag = false;
  EXPECT_THROW(Wrenfel::RunOnce::Invoke(flag, [] { throw std::runtime_error("no"); }), std::runtime_error);
  // The exception passed through Invoke with the flag still false, so the next call runs its
  // callback.
  EXPECT_FALSE(flag);
  int calls = 0;
  Wrenfel::RunOnce::Invoke(flag, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(flag);
}

}  // namespace

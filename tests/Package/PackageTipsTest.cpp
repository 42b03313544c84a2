/*
 * Takes the process-wide tip lookup through its states in one test: none installed, OnlyGreeting
 * installed, and removed again. The test ends with the lookup unset, since what SetLookup stores
 * would outlive it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "Package/PackageTips.h"

namespace Wrenfel::Package {
namespace {

bool OnlyGreeting(std::string_view key, std::optional<std::string>& text) {
  if (key != "Greeting") {
    text.reset();
    return false;
  }
  text = "hi";
  return true;
}

TEST(PackageTipsTest, KeysAreMissingUntilALookupIsInstalledAndAfterItIsRemoved) {
  PackageTips::SetLookup(nullptr);
  // Starts non-empty, so the check below proves that a failed lookup clears the text.
  std::optional<std::string> text = "stale";
  EXPECT_FALSE(PackageTips::TryGet("Greeting", text));
  EXPECT_EQ(text, std::nullopt);

  PackageTips::SetLookup(&OnlyGreeting);
  EXPECT_TRUE(PackageTips::TryGet("Greeting", text));
  EXPECT_EQ(text, "hi");
  EXPECT_FALSE(PackageTips::TryGet("Other", text));
  EXPECT_EQ(text, std::nullopt);

  PackageTips::SetLookup(nullptr);
  text = "stale";
  EXPECT_FALSE(PackageTips::TryGet("Greeting", text));
  EXPECT_EQ(text, std::nullopt);
}

}  // namespace
}  // namespace Wrenfel::Package

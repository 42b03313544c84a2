// The bounded reader of outside JSON: the same values as the library's reader, limits that refuse
// instead of crashing, and objects of many members read in one pass.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/BoundedJson.h"

namespace {

using engine::JsonLimits;
using engine::JsonReadError;
using engine::ReadBoundedJson;
using nlohmann::json;
using nlohmann::ordered_json;

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJsonTest, ReadsTheValuesTheLibraryReads) {
  for (const char* text : {
           "null",
           "true",
           " 12 ",
           "-7",
           "18446744073709551615",
           "1.5e3",
           R"("t\u00e9xt")",
           "[]",
           "{}",
           R"({"b":1,"a":[1,{"c":null}],"z":{"y":{"x":"w"}}})",
           R"({"a":1,"b":2,"a":3})",  // first place, last value
           R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k3":9,"k9":10,"k1":11})",
           R"([{"a":1,"a":{"b":2}},[[[]]],"",0])",
       }) {
    SCOPED_TRACE(text);
    auto ordered = ReadBoundedJson<ordered_json>(text);
    ASSERT_TRUE(ordered) << ordered.message;
    EXPECT_EQ(ordered.value, ordered_json::parse(text));
    EXPECT_EQ(ordered.value.dump(), ordered_json::parse(text).dump());  // member order too
    auto plain = ReadBoundedJson<json>(text);
    ASSERT_TRUE(plain) << plain.message;
    EXPECT_EQ(plain.value, json::parse(text));
  }
}

TEST(BoundedJsonTest, RefusesWhatIsNoSingleJsonValue) {
  for (const char* text :
       {"", " ", "nul", "[1,]", R"({"a" 1})", "{} {}", "[1] x", "\"\xff\"", "[\"a\"", "{\"a\":"}) {
    SCOPED_TRACE(text);
    auto read = ReadBoundedJson<ordered_json>(text);
    EXPECT_EQ(read.error, JsonReadError::Syntax);
    EXPECT_FALSE(read.message.empty());
    EXPECT_TRUE(read.value.is_discarded());
  }
  // The library's text quotes the token it stopped at; the message stays short all the same.
  auto longToken = ReadBoundedJson<json>("[\"" + std::string(100000, 'x'));
  EXPECT_EQ(longToken.error, JsonReadError::Syntax);
  EXPECT_LE(longToken.message.size(), 203u);
}

TEST(BoundedJsonTest, NestingPastTheLimitIsRefusedAtAnyDepth) {
  const JsonLimits limits{1 << 20, 16};
  EXPECT_TRUE(ReadBoundedJson<ordered_json>(Nested(16), limits));
  EXPECT_TRUE(ReadBoundedJson<ordered_json>(R"({"a":)" + Nested(15) + "}", limits));
  // A value nested far too deep, with members after it: the form that once overflowed the stack
  // when the object holding it grew and copied it.
  for (std::size_t depth : {17u, 1000u, 100000u}) {
    SCOPED_TRACE(depth);
    auto read = ReadBoundedJson<ordered_json>(
        R"({"x":)" + Nested(depth) + R"(,"AppVersion":"1.0","Version":"1.0"})", limits);
    EXPECT_EQ(read.error, JsonReadError::TooDeep);
    EXPECT_EQ(read.message, "nested deeper than 16 levels");
  }
  EXPECT_EQ(ReadBoundedJson<json>(std::string(100000, '['), limits).error,
            JsonReadError::TooDeep);  // unclosed
}

TEST(BoundedJsonTest, TextsLargerThanTheLimitAreRefusedUnread) {
  const std::string text = R"({"a":"0123456789"})";
  EXPECT_TRUE(ReadBoundedJson<json>(text, {text.size(), 4}));
  auto read = ReadBoundedJson<json>(text, {text.size() - 1, 4});
  EXPECT_EQ(read.error, JsonReadError::TooLarge);
  EXPECT_EQ(read.message, "larger than 17 bytes");
}

TEST(BoundedJsonTest, AnObjectOfManyMembersKeepsOrderAndResolvesRepeats) {
  constexpr int kMembers = 100000;
  std::string text = "{";
  for (int i = 0; i < kMembers; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k5":-5,"k99999":-1})";
  auto read = ReadBoundedJson<ordered_json>(text);
  ASSERT_TRUE(read) << read.message;
  ASSERT_EQ(read.value.size(), static_cast<std::size_t>(kMembers));
  int i = 0;
  for (const auto& [key, value] : read.value.items()) {
    ASSERT_EQ(key, "k" + std::to_string(i));
    EXPECT_EQ(value.get<int>(), i == 5 ? -5 : i == kMembers - 1 ? -1 : i);
    ++i;
  }
}

TEST(BoundedJsonTest, EchoedTextsAreShortAndPrintable) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : {Case{"plain.bundle", "plain.bundle"}, Case{std::string("a\0b\n", 4), "a?b?"},
                        Case{std::string(70, 'x'), std::string(64, 'x') + "..."},
                        // Cut before a character rather than inside it.
                        Case{std::string(63, 'x') + "\xc3\xa9", std::string(63, 'x') + "..."}}) {
    EXPECT_EQ(engine::EchoText(c.in), c.out);
  }
}

}  // namespace

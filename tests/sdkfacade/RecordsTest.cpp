// The JSON records of the game SDK and the feedback dictionary's JSON writer.
#include <gtest/gtest.h>

#include "accountservice/SdkVelmoraServices.h"
#include "sdkfacade/VqErr.h"

namespace {

// The base class's errMsg comes before the members that VqUserInfo adds. ToJson and ToString
// called through a VqErr reference still write all five members, so a record can be passed on as
// its base without losing any.
TEST(VqRecordsTest, AFreshUserRecordWritesFiveEmptyMembersBaseFirst) {
  Sdk::VqUserInfo info;
  EXPECT_EQ(info.ToJson(), R"({"errMsg":"","userId":"","userName":"","vqUid":"","token":""})");
  const Sdk::VqErr& asBase = info;
  EXPECT_EQ(asBase.ToJson(), info.ToJson()) << "the actual type writes";
  EXPECT_EQ(asBase.ToString(), info.ToJson());
  EXPECT_EQ(Sdk::VqErr{}.ToJson(), R"({"errMsg":""})");
}

// A member of the wrong type is skipped, not converted: the number 5 leaves `token` empty. Unknown
// members are ignored. Text that is not JSON, or whose top level is not an object, gives no record
// at all.
TEST(VqRecordsTest, ReadingFillsThePresentStringMembersOnly) {
  auto info = Sdk::VqUserInfo::FromJson(R"({"userId":"u-7","token":5,"extra":"x"})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->userId, "u-7");
  EXPECT_EQ(info->token, "");
  EXPECT_EQ(info->errMsg + info->userName + info->vqUid, "");
  info->userName = "Ann \"A\"";
  auto back = Sdk::VqUserInfo::FromJson(info->ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->userName, "Ann \"A\"");
  EXPECT_FALSE(Sdk::VqUserInfo::FromJson("not json"));
  EXPECT_FALSE(Sdk::VqUserInfo::FromJson("[1]"));
}

TEST(FeedbackJsonTest, EscapesWithLowerCaseUnitsAndKeepsOrder) {
  using Sdk::VelmoraServices;
  EXPECT_EQ(VelmoraServices::FeedbackJson(std::nullopt), "null");
  EXPECT_EQ(VelmoraServices::FeedbackJson(Sdk::FeedbackLabel{}), "{}");
  // The emoji lies beyond 16 bits and becomes the surrogate pair d83d, de00. "~" (0x7e) is the
  // last character written as itself, 0x7f is already escaped, and the invalid byte 0xFF turns
  // into fffd.
  Sdk::FeedbackLabel label = {{"z", "1"},
                              {"a", std::nullopt},
                              {"q\"\\", "\b\f\n\r\t\x01\x7f"},
                              {"名", "é\xF0\x9F\x98\x80~"},
                              {"bad", "\xFF"}};
  EXPECT_EQ(
      VelmoraServices::FeedbackJson(label),
      R"({"z":"1","a":null,"q\"\\":"\b\f\n\r\t\u0001\u007f","\u540d":"\u00e9\ud83d\ude00~","bad":"\ufffd"})");
}

}  // namespace

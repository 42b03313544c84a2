// The settings asset, its views and the JSON texts handed to the Java side.
#include <gtest/gtest.h>

#include <fstream>

#include "BridgeTestSupport.h"
#include "sdkbridge/FennickMobileContent.h"
#include "sdkbridge/FennickVersion.h"
#include "sdkbridge/LabelJson.h"
#include "sdkbridge/UserGraph.h"

namespace {

// Puts settings JSON into the resources folder and checks what the cached settings object and the
// static views over it make of it. A test usually writes the asset, drops the cached object and
// then reads through a view, so the load happens on that first read. An asset that is absent or
// malformed shows as a null instance, and the views that depend on it throw. The last two tests
// need no engine: they check the label writer, the version texts and the defaults of the user
// record.
class AdManagerSettingsTest : public bridgetest::BridgeTest {
 protected:
  // The stream is a temporary, so the file is flushed and closed at the end of its statement,
  // before the reset. The reset makes the next access read the new text, which lets a loop try
  // several assets in one test.
  void WriteAsset(const std::string& json) {
    std::ofstream(ResourcesFolder() / "AdManagerSettings.json") << json;
    AdManagerSettings::ResetForTests();
  }
};

TEST_F(AdManagerSettingsTest, WithoutTheAssetEverySettingsViewFailsAndNothingIsLogged) {
  EXPECT_EQ(AdManagerSettings::Instance(), nullptr);
  EXPECT_THROW(FennickMobileContent::AdJsonString(), MissingSettingsError);
  EXPECT_THROW(FennickMobileContent::umengChannel(), MissingSettingsError);
  EXPECT_THROW(FennickMobileContent::GameId(), MissingSettingsError);
  EXPECT_THROW(FennickMobileContent::GameSecret(), MissingSettingsError);
  EXPECT_THROW(FennickMobileContent::FacebookAppid(), MissingSettingsError);
  // The fixed values answer all the same.
  EXPECT_EQ(FennickMobileContent::Channel(), "GooglePlay");
  EXPECT_EQ(FennickMobileContent::AppsFlyerAppid(), "GooglePlay");
  EXPECT_EQ(FennickMobileContent::FacebookClientToken(), "");
  EXPECT_EQ(FennickMobileContent::baseUrl(), "");
  EXPECT_EQ(FennickMobileContent::GameServiceOverTime(), 0);
  EXPECT_EQ(FennickMobileContent::APPSFLYER_DEV_KEY().size(), 22u);
  EXPECT_TRUE(console_.Lines().empty());
  // The next access tries the load again.
  std::ofstream(ResourcesFolder() / "AdManagerSettings.json") << R"({"AndroidGameId":"g1"})";
  // The file was written without a reset here, so this passes only if the earlier misses were not
  // remembered.
  EXPECT_EQ(FennickMobileContent::GameId(), "g1");
}

TEST_F(AdManagerSettingsTest, DefaultsAndTheLoadLineOnce) {
  WriteAsset("{}");
  const AdManagerSettings* settings = AdManagerSettings::Instance();
  ASSERT_NE(settings, nullptr);
  // Both accesses come before the lines are taken, so a second load would show up below as a
  // second line.
  EXPECT_EQ(AdManagerSettings::Instance(), settings);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"AdManagerSettings Loaded"});
  EXPECT_EQ(settings->RepeatTime, 120);
  EXPECT_EQ(settings->iOSFacebookDisplayname, "ios");
  EXPECT_EQ(settings->AndroidFacebookDisplayname, "Android");
  EXPECT_EQ(settings->umengChannel, "GooglePlay");
  EXPECT_EQ(settings->AndroidGameSecret, "");
  EXPECT_EQ(FennickMobileContent::FacebookDisplayName(), "Android");
  // Lists that the asset leaves out come out as empty arrays; only an explicit null gives null, as
  // the next test shows.
  EXPECT_EQ(FennickMobileContent::AdJsonString(),
            R"({"bannerIds":[],"interstIds":[],"videoIds":[],"rewardedInterstitiaIds":[],"openIds":[]})");
}

TEST_F(AdManagerSettingsTest, TheViewsReadTheirFields) {
  // The asset covers three list states: filled, explicitly null and left out. The open ID is the
  // text o"1, whose quote has to be escaped again on the way out.
  WriteAsset(R"({"AndroidBannerID":["b1","b2"],"AndroidVideoID":null,"AndroidOpenID":["o\"1"],
    "RepeatTime":30,"AndroidAdmobId":"admob","AndroidUmengAppid":"umeng","AndroidPangleAppID":"pangle",
    "AndroidFacebookID":"fb","AndroidFacebookDisplayname":"Shown","AndroidGameId":"game",
    "AndroidGameSecret":"s3cret","umengChannel":"Huawei"})");
  EXPECT_EQ(AdManagerSettings::Instance()->RepeatTime, 30);
  EXPECT_EQ(FennickMobileContent::Admob_appid(), "admob");
  EXPECT_EQ(FennickMobileContent::UmengAppid(), "umeng");
  EXPECT_EQ(FennickMobileContent::PangleAppID(), "pangle");
  EXPECT_EQ(FennickMobileContent::FacebookAppid(), "fb");
  EXPECT_EQ(FennickMobileContent::FacebookDisplayName(), "Shown");
  EXPECT_EQ(FennickMobileContent::GameId(), "game");
  EXPECT_EQ(FennickMobileContent::GameSecret(), "s3cret");
  EXPECT_EQ(FennickMobileContent::umengChannel(), "Huawei");
  // An unset list is null; every key is there.
  EXPECT_EQ(
      FennickMobileContent::AdJsonString(),
      R"({"bannerIds":["b1","b2"],"interstIds":[],"videoIds":null,"rewardedInterstitiaIds":[],"openIds":["o\"1"]})");
  // The capture has not been emptied in this test, so it still holds whatever the load and the
  // views above wrote. Taking the lines earlier would leave this loop nothing to check.
  for (const auto& line : console_.Lines()) EXPECT_EQ(line.message.find("s3cret"), std::string::npos);
}

TEST_F(AdManagerSettingsTest, ABlankUmengChannelBecomesGooglePlay) {
  // Each entry is a piece of JSON with its own quotes, so the last is a JSON null and not the
  // word. The third is decoded by the parser to a tab and a newline, which count as blank too.
  for (const char* channel : {"\"\"", "\"   \"", "\"\\t\\n\"", "null"}) {
    SCOPED_TRACE(channel);
    WriteAsset(std::string(R"({"umengChannel":)") + channel + "}");
    EXPECT_EQ(FennickMobileContent::umengChannel(), "GooglePlay");
  }
}

TEST_F(AdManagerSettingsTest, AFieldOfTheWrongTypeIsAnErrorAndNoAsset) {
  // 4294967296 is 2 to the power 32, which a narrowing to 32 bits would turn into 0, and 1.5 would
  // be cut to 1; both must be refused instead. The last asset is valid JSON whose root is no
  // object.
  for (const char* asset : {R"({"RepeatTime":"120"})", R"({"RepeatTime":4294967296})",
                            R"({"RepeatTime":1.5})", R"({"AndroidBannerID":"b1"})",
                            R"({"AndroidBannerID":[1]})", R"({"AndroidGameSecret":12345})", "[]"}) {
    SCOPED_TRACE(asset);
    // The capture lasts for the whole test, so each round empties it to count its own error only.
    console_.Clear();
    WriteAsset(asset);
    EXPECT_EQ(AdManagerSettings::Instance(), nullptr);
    EXPECT_EQ(Count(engine::LogType::Error), 1u);
    EXPECT_EQ(console_.Count(engine::LogType::Error, "12345"), 0u);  // never the value
  }
}

TEST_F(AdManagerSettingsTest, TheAdJsonLineIsADebugLine) {
  WriteAsset(R"({"AndroidInterstitialID":["i1"]})");
  ASSERT_NE(AdManagerSettings::Instance(), nullptr);
  // Drops the load line, so that the next check sees only what building the JSON writes.
  TakeLines();
  FennickMobileContent::AdJsonString();
  EXPECT_TRUE(TakeLines().empty());
  bridgetest::DebugSwitch::Set(true);
  const std::string json = FennickMobileContent::AdJsonString();
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Fennick->json字符串的值" + json});
}

TEST(LabelJsonTest, DictionariesBecomeCompactJsonInTheirOwnOrder) {
  // No dictionary and an empty one stay distinguishable in the text: null against {}.
  EXPECT_EQ(LabelJson(std::nullopt), "null");
  EXPECT_EQ(LabelJson(LabelDictionary{}), "{}");
  EXPECT_EQ(LabelJson(LabelDictionary{{"level", "3"}}), R"({"level":"3"})");
  EXPECT_EQ(LabelJson(LabelDictionary{{"z", "1"}, {"a", std::nullopt}, {"q\"\\", "\x01/é"}}),
            "{\"z\":\"1\",\"a\":null,\"q\\\"\\\\\":\"\\u0001/é\"}");
  // Broken UTF-8 from a caller never makes the writer fail.
  EXPECT_NO_THROW(LabelJson(LabelDictionary{{"k", "\xff\xfe"}}));
}

TEST(BridgeRecordsTest, VersionTextsAndTheUserRecord) {
  EXPECT_STREQ(FennickMobVersion::Ad_Version, "2.8.0.0");
  EXPECT_STREQ(FennickMobServicesVersion::Ad_Version, "1.6.0");
  UserGraph user;
  // The record is declared without an initializer, so a plain integer member would be
  // indeterminate here unless the type itself gives it a value.
  EXPECT_EQ(user.platform, 0);
  EXPECT_TRUE(user.userID.empty() && user.nickName.empty() && user.imageUrl.empty());
}

}  // namespace

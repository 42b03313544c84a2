// The Android device utilities against the stand-ins: each query's Java call and its answer, the
// actions, and a Java String of null answered as "".
#include <gtest/gtest.h>

#include "engine/java/JavaObject.h"
#include "engine/java/Player.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkbridge/FennickMobileUtils.h"
#include "tests/sdkbridge/android/AndroidBridgeSupport.h"

namespace {

using bridgetest::AndroidBridgeTest;
using bridgetest::kActivity;
using nlohmann::json;

constexpr const char* kPhone = "com.velmora.core.utils.PhoneUtils";

// Each configured answer is different, so a query wired to the wrong Java method returns a text
// that does not match.
TEST_F(AndroidBridgeTest, EachDeviceQueryAsksPhoneUtilsAndAnswersWhatJavaAnswered) {
  Configure({{"phone.networkType", "4G"},
             {"phone.deviceId", "dev-1"},
             {"phone.language", "fr"},
             {"phone.notch", "true"},
             {"phone.systemVersion", "14"},
             {"phone.simOperator", "Op"},
             {"phone.model", "Pixel"}});
  // All answers are held as text so that one table can serve every query: the yes or no of the
  // notch is turned into "true" or "false".
  struct Query {
    const char* method;
    std::function<std::string()> run;
    std::string answer;
    json args;
  };
  // The names do not always pair up: _GetDeviceId, for one, asks getMd5Id.
  const std::vector<Query> queries = {
      {"getNetworkType", [] { return FennickMobileUtils::_GetNetworkType(); }, "4G", json::array()},
      {"getMd5Id", [] { return FennickMobileUtils::_GetDeviceId(); }, "dev-1", {kActivity}},
      {"getLanguage", [] { return FennickMobileUtils::_GetLanguage(); }, "fr", {kActivity}},
      {"hasNotchScreen", [] { return std::string(FennickMobileUtils::_HasNotchScreen() ? "true" : "false"); },
       "true", json::array()},
      {"getSDKVersionName", [] { return FennickMobileUtils::_GetSystemVersion(); }, "14", json::array()},
      {"getSimOperatorByMnc", [] { return FennickMobileUtils::_GetSimOperatorByMnc(); }, "Op", json::array()},
      {"getModel", [] { return FennickMobileUtils::_GetModel(); }, "Pixel", json::array()},
      {"restartApplication",
       [] {
         // An action without an answer, so the row returns an empty text to fit the table.
         FennickMobileUtils::_RestartApplication();
         return std::string();
       },
       "",
       {kActivity}},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.method);
    standIn.CallStatic("clearRecords");
    EXPECT_EQ(q.run(), q.answer);
    // Exactly one call, so no set-up or manager lookup may come along with a query.
    EXPECT_EQ(Calls(), json::array({Call(kPhone, q.method, q.args)}));
  }
  // The utilities make no receiver.
  EXPECT_EQ(FennickMobileManger::Instance(), nullptr);
}

TEST_F(AndroidBridgeTest, ANullJavaTextIsAnsweredAsEmptyAndHidingTheLoadingScreenCallsTheActivity) {
  EXPECT_EQ(FennickMobileUtils::_GetSimOperatorByMnc(), "");  // the stand-in's default is null
  engine::java::JavaObject activity = engine::java::Player::CurrentActivity();
  // Both classes offer this action and both must reach the same activity, hence the count of 2
  // below.
  FennickMobileUtils::_hiedLoading();
  FennickMobile::_hideLoading();
  EXPECT_EQ(activity.Call<std::int32_t>("hideLoadingCount"), 2);
  EXPECT_FALSE(activity.Call<bool>("isLoadingShown"));
}

}  // namespace

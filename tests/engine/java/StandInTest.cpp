// The SDK stand-ins driven from C++ as the bridges drive them: answers reach the engine as
// messages on the main thread, game SDK callbacks come on a Java thread, files survive a restart,
// settings make calls fail or never answer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/java/JavaError.h"
#include "engine/java/JavaProxy.h"
#include "tests/engine/java/StandInSupport.h"

namespace {
using engine::java::JavaClass;
using engine::java::JavaObject;
using engine::java::JavaProxy;
using engine::java::JavaValue;
using engine::java::Player;
using engine::java::testing::RecordingReceiver;
using engine::java::testing::StandInTest;

const std::vector<std::string> kAdMessages = {"rewardedVideoDidLoadAd",
                                              "rewardedVideoDidFailToLoadWithMsg",
                                              "rewardedVideoDidAppear",
                                              "rewardedVideoAdShouldReward",
                                              "rewardedVideoDidDisappear",
                                              "hasRewardedVideo",
                                              "interstitialDidLoadAd",
                                              "interstitialDidFailToLoadWithMsg",
                                              "interstitialDidAppear",
                                              "interstitialDidDisappear",
                                              "ConversionData",
                                              "onGetADID"};

class AdTest : public StandInTest {
 protected:
  void Start() {
    // The receiver and its methods have to exist before the step below delivers the first message,
    // which is addressed to this object.
    receiver = engine::Object::Create("FennickMobile")->AddComponent<RecordingReceiver>();
    receiver->Listen(kAdMessages);
    JavaClass::Find("com.velmora.core.VelmoraSdk")
        .CallStatic(
            "initAdSdk", Player::CurrentActivity(),
            R"({"bannerIds":[],"interstIds":["i1"],"videoIds":["v1","v2"],"rewardedInterstitiaIds":[],"openIds":[]})",
            "fb", "devkey", "um", "GooglePlay", "", "pangle");
    manager = JavaClass::Find("com.velmora.advert.VelmoraAdManager").CallStatic<JavaObject>("getInstance");
    // A fatal assertion in a helper leaves only the helper; the calling test goes on.
    ASSERT_FALSE(manager.IsNull());
    AwaitSent(1);  // ConversionData
    // Takes the start-up message out of the queue, so that clearing got afterwards leaves nothing
    // of it to turn up in a test.
    engine::Engine::Step();
    receiver->got.clear();
  }
  RecordingReceiver* receiver = nullptr;
  JavaObject manager;
};

TEST_F(AdTest, ARewardedVideoLoadsShowsRewardsClosesAndReachesTheEngineAsMessages) {
  Start();
  EXPECT_FALSE(manager.Call<bool>("hasRewardedVideo"));
  manager.Call("loadRewardedVideoAd");
  // The total of 3 is the start-up message plus the two that this load sends.
  AwaitSent(3);                        // loaded, readiness
  EXPECT_TRUE(receiver->got.empty());  // delivered by the frame loop only
  engine::Engine::Step();
  ASSERT_EQ(receiver->Methods(), (std::vector<std::string>{"rewardedVideoDidLoadAd", "hasRewardedVideo"}));
  // The load named no id, and the first of the two configured video ids answered.
  EXPECT_EQ(receiver->got[0].second, "v1");
  EXPECT_EQ(nlohmann::json::parse(receiver->got[1].second)["isReady"], true);
  EXPECT_TRUE(manager.Call<bool>("hasRewardedVideo", "v1"));

  manager.Call("showRewardedVideoAd", "v1");
  // Showing adds four messages to the three before: appeared, reward, disappeared and a new
  // readiness. The receiver ends up with six, since it was cleared after the start-up message.
  AwaitSent(7);
  engine::Engine::Step();
  EXPECT_EQ(receiver->Methods(),
            (std::vector<std::string>{"rewardedVideoDidLoadAd", "hasRewardedVideo", "rewardedVideoDidAppear",
                                      "rewardedVideoAdShouldReward", "rewardedVideoDidDisappear",
                                      "hasRewardedVideo"}));
  EXPECT_FALSE(manager.Call<bool>("hasRewardedVideo"));  // the shown ad is used up
}

TEST_F(AdTest, SettingsMakeALoadFailOrNeverAnswer) {
  Configure({{"ad.interstitial.load", "fail"}, {"ad.rewardedVideo.load", "never"}});
  Start();
  manager.Call("loadRewardedVideoAd");
  manager.Call("loadInterstitialAd");
  manager.Call("showInterstitialAd");  // nothing loaded: the show fails
  // One start-up message and two interstitial failures make 3. The rewarded load is set never to
  // answer, so waiting for a fourth would run into the timeout.
  AwaitSent(3);
  engine::Engine::Step();
  // The same message name reports both the failed load and the show with nothing loaded, which is
  // why it appears twice.
  EXPECT_EQ(receiver->Methods(), (std::vector<std::string>{"interstitialDidFailToLoadWithMsg",
                                                           "interstitialDidFailToLoadWithMsg"}));
  EXPECT_FALSE(manager.Call<bool>("hasRewardedVideo"));

  // With this setting getInstance gives Java's null, which arrives as a JavaObject that IsNull
  // reports, not as an exception.
  Configure({{"ad.noManager", "true"}});
  EXPECT_TRUE(
      JavaClass::Find("com.velmora.advert.VelmoraAdManager").CallStatic<JavaObject>("getInstance").IsNull());
}

TEST_F(StandInTest, EveryCallIsRecordedWithItsArgumentsAndTheSecretIsNot) {
  JavaObject activity = Player::CurrentActivity();
  auto stats = JavaClass::Find("com.velmora.statistics.StatisticsManager");
  stats.CallStatic("pay", 9.99, 100.0, 2);
  // A second overload under the same Java name, picked by its arguments; CallsOf returns both
  // since it filters by name alone.
  stats.CallStatic("pay", 9.99, "sword", 1, 4.5, 2);
  // The text "null" must be recorded as a JSON string and so stay distinct from the real null
  // passed to loadGame below.
  stats.CallStatic("customEvent", "k", "null");
  JavaClass::Find("com.velmora.core.VelmoraSdk").CallStatic("initApi", "game-1", "very-secret", activity);
  auto games = JavaClass::Find("com.velmora.google.GoogleGameManager").CallStatic<JavaObject>("getInstance");
  // 2 to the power of 40 does not fit in 32 bits, so the record shows whether the score stays a
  // 64-bit number all the way.
  games.Call("submitLeaderBoardScore", "board", std::int64_t{1} << 40);
  games.Call("loadGame", activity, std::nullopt);
  JavaClass::Find("com.velmora.core.utils.ShareUtil").CallStatic("shareText", activity, "hello");

  auto pays = CallsOf("pay");
  // Guards the two index accesses that follow.
  ASSERT_EQ(pays.size(), 2u);
  EXPECT_EQ(pays[0], nlohmann::json::parse(R"([9.99, 100.0, 2])"));
  EXPECT_EQ(pays[1], nlohmann::json::parse(R"([9.99, "sword", 1, 4.5, 2])"));
  EXPECT_EQ(CallsOf("customEvent")[0], nlohmann::json::parse(R"(["k", "null"])"));
  EXPECT_EQ(CallsOf("submitLeaderBoardScore")[0][1], std::int64_t{1} << 40);
  EXPECT_TRUE(CallsOf("loadGame")[0][1].is_null());
  EXPECT_EQ(CallsOf("shareText")[0][1], "hello");
  auto initApi = CallsOf("initApi")[0];
  EXPECT_EQ(initApi[0], "game-1");
  EXPECT_EQ(initApi[1], "<secret>");
  // Searches the dump of the whole record, so the secret may not appear in another argument or
  // call either.
  EXPECT_EQ(Calls().dump().find("very-secret"), std::string::npos);
}

TEST_F(StandInTest, CloudSavesAndLeaderboardsSurviveARestart) {
  auto receiver = engine::Object::Create("FennickMobile")->AddComponent<RecordingReceiver>();
  receiver->Listen({"saveGame", "loadGame", "PlayerLeaderboardScore"});
  JavaObject activity = Player::CurrentActivity();
  auto games = JavaClass::Find("com.velmora.google.GoogleGameManager").CallStatic<JavaObject>("getInstance");
  // The name holds a path separator and a step to the parent folder, to see how a caller's text is
  // turned into a file name.
  games.Call("saveGame", activity, "../slot 1", "{\"level\":3}");
  games.Call("submitLeaderBoardScore", "board", std::int64_t{500});
  games.Call("submitLeaderBoardScore", "board", std::int64_t{200});  // the best score stays
  // Only the save sends an answer; the two score submissions add nothing to the count. Waiting
  // here makes sure the save has been answered before the restart.
  AwaitSent(1);

  Configure({});  // a restart: the stand-ins forget everything but their files
  activity = Player::CurrentActivity();
  games.Call("loadGame", activity, "../slot 1");
  games.Call("loadGame", activity, "never saved");
  games.Call("loadLeaderBoard", "board", 2);
  // The count began again with Configure, so this covers just the two loads and the leaderboard.
  AwaitSent(3);
  engine::Engine::Step();
  // Four and not three: the save's answer was sent before the restart but stayed in the engine's
  // queue, as no step has run until now. It is got[0], and the answers checked below start at
  // index 1.
  ASSERT_EQ(receiver->got.size(), 4u);
  auto loaded = nlohmann::json::parse(receiver->got[1].second);
  EXPECT_EQ(loaded["code"], 1);
  EXPECT_EQ(loaded["data"], "{\"level\":3}");
  // Loading a slot that was never saved still gets an answer, with code 0 in place of 1.
  EXPECT_EQ(nlohmann::json::parse(receiver->got[2].second)["code"], 0);
  EXPECT_EQ(nlohmann::json::parse(receiver->got[3].second)["score"], 500);
  // Caller-given names never leave the stand-ins' folder.
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / "standin" / "slot 1"));
}

TEST_F(StandInTest, GameSdkCallbacksComeOnAJavaThreadOfTheirOwn) {
  struct Result {
    int code;
    std::string text;
    std::thread::id thread;
  };
  // The callbacks' state is shared with the handlers, which Java may call after this test's frame.
  struct Results {
    std::mutex mutex;
    std::vector<Result> list;
  };
  auto shared = std::make_shared<Results>();
  // Makes a new proxy for each call. Every handler holds its own reference to the shared results,
  // so they outlive the test body if a late call comes.
  auto callback = [shared] {
    return JavaProxy::Create(
        {"com.zvk.data.IJavaCallback"}, [shared](const std::string&, const std::vector<JavaValue>& args) {
          std::lock_guard lock(shared->mutex);
          // A null text is stored under a visible marker, since Result holds a plain string.
          shared->list.push_back(
              {args.at(0).AsInt(), args.at(1).AsText().value_or("<null>"), std::this_thread::get_id()});
          return JavaValue::Void();
        });
  };
  JavaObject activity = Player::CurrentActivity();
  auto center = JavaClass::Find("com.zvk.sdkbase.BaseGameCenter").CallStatic<JavaObject>("getInstance");
  center.Call("Init", activity, "", callback());
  center.Call("Login", activity, "hw", callback());
  // Answers that go to a callback count as sent too, so Init and Login make two.
  AwaitSent(2);
  // Resets the sent count, which is why the refused Login is awaited as 1. The shared list is not
  // touched and goes on to its third entry.
  Configure({{"gamecenter.login", "refuse"}});
  center.Call("Login", activity, "hw", callback());
  AwaitSent(1);

  {
    // Held only within this block: the banner's callback below takes the same mutex on its own
    // thread and would be stuck while the test waits for it.
    std::lock_guard lock(shared->mutex);
    const std::vector<Result>& results = shared->list;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].code, 1);
    EXPECT_EQ(results[1].code, 1);
    auto user = nlohmann::json::parse(results[1].text);
    // The parsed object keeps its keys sorted, so begin() gives the alphabetically first key, not
    // the first one in the text.
    EXPECT_EQ(user.begin().key(), "errMsg");
    EXPECT_EQ(user["userId"], "standin-user-1");
    // A refused sign-in still calls back, with code 2 where success has 1.
    EXPECT_EQ(results[2].code, 2);
    for (const auto& r : results) EXPECT_NE(r.thread, std::this_thread::get_id());
  }

  auto ads = JavaClass::Find("com.zvk.sdkbase.BaseAdCenter").CallStatic<JavaObject>("getInstance");
  EXPECT_FALSE(ads.Call<bool>("IsAdReady", 0, ""));  // not initialised
  ads.Call("Init", activity);
  EXPECT_TRUE(ads.Call<bool>("IsAdReady", 0, ""));
  ads.Call("OpenBannerAd", activity, "b1", true, callback());
  // Index 2 is the flag, after the activity and the banner id. It has to be a JSON boolean, as a
  // number 1 does not compare equal to true.
  EXPECT_EQ(CallsOf("OpenBannerAd")[0][2], true);
  AwaitSent(2);  // since the configure: the refused sign-in, then the banner's answer
}

TEST_F(StandInTest, TheActivityReadsTheMetaDataOfThePlayersSettingsAndHidesTheLoadingScreen) {
  // A setting that starts with "meta." turns up in the meta-data under the rest of its name, here
  // AF_STORE.
  Configure({{"meta.AF_STORE", "googleplay"}, {"app.packageName", "org.example.game"}});
  JavaObject activity = Player::CurrentActivity();
  JavaObject packages = activity.Call<JavaObject>("getPackageManager");
  std::string name = activity.Call<std::string>("getPackageName");
  EXPECT_EQ(name, "org.example.game");
  // Read from the Java class at run time, so the test holds no copy of the number.
  int flag = packages.Class().StaticField<int>("GET_META_DATA");
  JavaObject meta = packages.Call<JavaObject>("getApplicationInfo", name, flag).Field<JavaObject>("metaData");
  EXPECT_EQ(meta.Call<std::optional<std::string>>("getString", "AF_STORE"), "googleplay");
  // A key without a setting gives Java's null; the optional return type is what lets it be told
  // apart from an empty text.
  EXPECT_EQ(meta.Call<std::optional<std::string>>("getString", "CHANNEL"), std::nullopt);
  try {
    // Only the name set as app.packageName is known; another one must throw, with the refused name
    // as the message.
    packages.Call<JavaObject>("getApplicationInfo", "org.other", flag);
    ADD_FAILURE() << "an unknown package was found";
  } catch (const engine::java::JavaException& e) {
    EXPECT_EQ(e.JavaClassName(), "org.wrenfel.engine.InstalledApps$UnknownPackageException");
    EXPECT_EQ(e.JavaMessage(), "org.other");
  }
  EXPECT_TRUE(activity.Call<bool>("isLoadingShown"));
  activity.Call("hideLoading");
  EXPECT_FALSE(activity.Call<bool>("isLoadingShown"));
}

TEST_F(StandInTest, NotificationsFireOnTheirTimerUnlessCancelledOrReplaced) {
  // Shortens the timer's unit, so that a delay of 1 comes due almost at once while 100000 stays
  // far off for the length of the test.
  Configure({{"notification.secondMs", "1"}});
  auto notifications = JavaClass::Find("com.velmora.notification.local.NotificationUtil");
  notifications.CallStatic("SetLocalNotification", 1, "old", "replaced", 100000);
  // Carries the same id as the call before, and that is what makes it a replacement and not a
  // second notification.
  notifications.CallStatic("SetLocalNotification", 1, "Daily", "come back", 1);  // replaces the first
  notifications.CallStatic("SetLocalNotification", 2, "Never", "cancelled", 100000);
  notifications.CallStatic("CancelLocalNotification", 2);
  ASSERT_TRUE(notifications.CallStatic<bool>("awaitFired", 1, std::int64_t{60000}));
  auto fired = nlohmann::json::parse(notifications.CallStatic<std::string>("fired"));
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0]["title"], "Daily");
  // Zero pending shows that the replaced and the cancelled timers are really gone. The fired list
  // alone could not tell, as both had long delays and might just not be due yet.
  EXPECT_EQ(notifications.CallStatic<int>("pendingCount"), 0);
}

}  // namespace

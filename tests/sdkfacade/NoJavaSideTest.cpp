// The facade where no Java side is bound (no JVM in this test program), and the hand-off of
// results to the main thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TestSupport.h"
#include "engine/core/Time.h"
#include "sdkfacade/AppsflyerService.h"
#include "sdkfacade/BaseAdCenter.h"
#include "sdkfacade/BaseGameCenter.h"
#include "sdkfacade/HandOff.h"
#include "sdkfacade/SdkFuc.h"

namespace {

using engine::Time;

class NoJavaSideTest : public engine::testing::EngineTest {};

struct Got {
  int code = 0;
  std::string text;
  std::uint64_t frame = 0;
  std::thread::id thread;
  int calls = 0;
  // The lambda captures `this`, so the Got must neither move nor go away before its result
  // arrives.
  Sdk::NativeCallback Callback() {
    return [this](int c, const std::string& t) {
      code = c;
      text = t;
      frame = Time::FrameCount();
      thread = std::this_thread::get_id();
      ++calls;
    };
  }
};

TEST_F(NoJavaSideTest, EveryCentreCallbackFailsOnTheMainThreadInTheNextFrame) {
  ASSERT_FALSE(Sdk::HandOff::JavaSideBound());
  auto ads = Sdk::BaseAdCenter::Instance();
  auto games = Sdk::BaseGameCenter::Instance();
  EXPECT_EQ(ads, Sdk::BaseAdCenter::Instance());
  EXPECT_EQ(games, Sdk::BaseGameCenter::Instance());
  // Sized once and never grown: a reallocation would move the elements that the callbacks point
  // to.
  std::vector<Got> got(6);
  // Brings the counter to 1, so that the results are due in frame 2.
  StepFrames(1);
  ads->OpenRewardVideoAd("v", got[0].Callback());
  ads->OpenInterstitialAd("i", got[1].Callback());
  ads->OpenBannerAd("b", true, got[2].Callback());
  games->Init("", got[3].Callback());
  games->Login("", got[4].Callback());
  games->CallCustom("RevokeAuthorization", "", got[5].Callback());
  ads->Init();
  ads->CloseBannerAd();
  games->Logout("");
  // Reuses the first ad's Got on purpose. A logout event is no request awaiting an answer, so
  // without Java it must stay silent; were it failed like the others, got[0].calls would read 2.
  games->SetLogoutEvent(got[0].Callback());
  // A query has no callback to fail through, so without Java it answers false straight away.
  EXPECT_FALSE(ads->IsAdReady(0, ""));
  EXPECT_FALSE(games->HasGameExit("x"));
  Sdk::AppsflyerService::LogEvent("e", "");
  Sdk::AppsflyerService::Purchase(1.5, "USD", "p");
  for (const auto& g : got) EXPECT_EQ(g.calls, 0) << "never inside the call";
  StepFrames(1);
  for (const auto& g : got) {
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(g.code, 2);
    EXPECT_EQ(g.text, Sdk::kNoJavaSide);
    EXPECT_EQ(g.frame, 2u);
    EXPECT_EQ(g.thread, std::this_thread::get_id());
  }
}

// Each thread writes only its own variables, which leaves Instance() as the one thing they share.
// The pointers are compared after both joins.
TEST_F(NoJavaSideTest, TwoThreadsAskingFirstGetOneCentre) {
  std::shared_ptr<Sdk::BaseAdCenter> a, b;
  std::shared_ptr<Sdk::BaseGameCenter> c, d;
  std::thread one([&] { a = Sdk::BaseAdCenter::Instance(), c = Sdk::BaseGameCenter::Instance(); });
  std::thread two([&] { b = Sdk::BaseAdCenter::Instance(), d = Sdk::BaseGameCenter::Instance(); });
  one.join();
  two.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, d);
}

TEST_F(NoJavaSideTest, RunMainRunsInTheFrameAfterTheCallAndFromOtherThreadsInTheNextFrame) {
  // Nothing else in this test makes the pump that runs the posted actions.
  Sdk::HandOff::EnsurePump();
  std::vector<std::pair<std::string, std::uint64_t>> ran;
  auto record = [&](std::string what) {
    return [&ran, what] { ran.emplace_back(what, Time::FrameCount()); };
  };
  Sdk::SdkFuc::RunMain(record("before any frame"));
  StepFrames(1);
  // Posted inside frame 2, early and late: both wait for frame 3.
  auto* object = engine::Object::Create("poster");
  struct Poster : engine::Component {
    std::function<void()> early, late;
    void OnStarted() override { Sdk::SdkFuc::RunMain(early); }
    void OnFrame() override {
      // OnFrame runs again in frame 3. The exchange empties `late` at its first use, so the action
      // is posted once.
      if (late) Sdk::SdkFuc::RunMain(std::exchange(late, {}));
    }
  };
  // The actions can be assigned after AddComponent because OnStarted does not run until the next
  // frame; run any sooner, it would post an empty function.
  auto* poster = object->AddComponent<Poster>();
  poster->early = record("start call");
  poster->late = record("frame call");
  StepFrames(1);
  // Posted between frames 2 and 3, so it is due in frame 3 like the two from inside frame 2. It
  // comes after them because actions run in the order they were posted.
  std::thread([&] { Sdk::SdkFuc::RunMain(record("other thread")); }).join();
  StepFrames(1);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, std::uint64_t>>{
                     {"before any frame", 1}, {"start call", 3}, {"frame call", 3}, {"other thread", 3}}));
  EXPECT_EQ(Sdk::HandOff::Pending(), 0u);
}

TEST_F(NoJavaSideTest, AFailingActionIsReportedAndTheOthersStillRun) {
  engine::testing::ConsoleCapture console;
  Sdk::HandOff::EnsurePump();
  int ran = 0;
  Sdk::SdkFuc::RunMain([] { throw std::runtime_error("action broke"); });
  Sdk::SdkFuc::RunMain([&] { ++ran; });
  // The second frame would show a failed action being tried again: the report would then be
  // counted twice.
  StepFrames(2);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(console.Count(engine::LogType::Exception, "action broke"), 1u);
}

// The failure takes the same route as a real answer, so the callback does not run inside VqLogin
// even though the outcome is known at once. The feedback page reports the same text through its
// error callback.
TEST_F(NoJavaSideTest, WithoutInitVqLoginFailsInTheNextFrameAndSendsNothing) {
  Got got;
  StepFrames(1);
  Sdk::SdkFuc::VqLogin("player", got.Callback());
  EXPECT_EQ(got.calls, 0);
  StepFrames(1);
  EXPECT_EQ(got.calls, 1);
  EXPECT_EQ(got.code, 2);
  EXPECT_EQ(got.text, Sdk::SdkFuc::kNotInitialised);
  std::string error = "unset";
  Sdk::SdkFuc::VqShowFeedbackHtml("player", std::nullopt, [&](const std::string& m) { error = m; });
  StepFrames(1);
  EXPECT_EQ(error, Sdk::SdkFuc::kNotInitialised);
}

TEST_F(NoJavaSideTest, InitWithoutJavaMakesOneObjectAndStaysUninitialised) {
  Sdk::SdkFuc::Init();
  Sdk::SdkFuc::Init();
  // Gives the failure that Init gets without Java time to arrive, so the flag is checked after it
  // has been handled.
  StepFrames(3);
  EXPECT_FALSE(Sdk::SdkFuc::IsInitialised());
  int objects = 0;
  for (auto* o : engine::AllObjects()) objects += o->Name() == "SDK";
  EXPECT_EQ(objects, 1);
  ASSERT_NE(Sdk::SdkFuc::Instance(), nullptr);
  EXPECT_EQ(&Sdk::SdkFuc::Instance()->GetObject(), engine::FindObject("SDK"));
  std::string value;
  // This callback takes a single string and no code, so the failure text arrives where the result
  // would be.
  Sdk::SdkFuc::GoogleLoginWeb([&](const std::string& v) { value = v; });
  StepFrames(1);
  EXPECT_EQ(value, Sdk::kNoJavaSide);
}

}  // namespace

/*
 * Turns the callbacks and events of two SDK layers into straight-line coroutines. Each step starts
 * a request, lets a callback or event handler fill a small shared record, and uses WaitFor to look
 * at that record every frame until it is filled or time runs out. The records are held by
 * shared_ptr, so an answer that comes after a timeout still has somewhere to go. Both public
 * routines return an empty optional on success and a readable reason otherwise, and report
 * progress through the print function they are given.
 */
#include "demo/module/DemoSdk.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "Utility/Event.h"
#include "engine/core/Time.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkfacade/SdkFuc.h"
#include "sdkfacade/VqErr.h"

namespace demo {

namespace {

// A native result as it reached the main thread.
struct Answer {
  // Kept apart from code and text, since 0 and an empty text can also be real results.
  bool arrived = false;
  int code = 0;
  std::string text;
};

// A callback that keeps its result in answer, which outlives the routine if it must.
Sdk::NativeCallback Keep(const std::shared_ptr<Answer>& answer) {
  return [answer](int code, const std::string& text) {
    answer->arrived = true;
    answer->code = code;
    answer->text = text;
  };
}

// Waits, a frame at a time, until done() holds or kAnswerSeconds of real time went by; gives done().
engine::Task<bool> WaitFor(std::function<bool()> done) {
  // Set once per call, so each wait has the full time to itself and a slow step takes nothing from
  // the next.
  const double deadline = engine::Time::RealTime() + kAnswerSeconds;
  auto over = [done, deadline] { return done() || engine::Time::RealTime() >= deadline; };
  co_await engine::Until(over);
  // Asked again rather than assumed: an answer that arrives in the very frame the deadline passes
  // still counts as success.
  co_return done();
}

std::string Seconds() { return std::to_string(static_cast<int>(kAnswerSeconds)) + " seconds"; }

std::string Amount(float amount) {
  char text[32];
  // %g drops needless zeros: 10 prints as "10" and 1.5 as "1.5", where std::to_string would give
  // "10.000000".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(amount));
  return text;
}

// What the bridge's receiver heard of the rewarded video.
struct VideoState {
  bool loaded = false;
  bool closed = false;
  // Optional, so that a failure reported with an empty text is still seen as a failure.
  std::optional<std::string> failed;
  float reward = 0;
};

}  // namespace

engine::Task<std::optional<std::string>> SignIn(PrintLine print) {
  Sdk::SdkFuc::Init();
  // Conditions are named before they go into a co_await (see engine::Until).
  std::function<bool()> ready = [] { return Sdk::SdkFuc::IsInitialised(); };
  // Init gives no result here, so readiness is polled; the sign-in is sent only once it holds.
  if (!co_await WaitFor(ready)) co_return "the game centre did not report ready within " + Seconds();
  print("SDK: the game centre is ready");

  auto signIn = std::make_shared<Answer>();
  Sdk::SdkFuc::SignIn("", Keep(signIn));
  std::function<bool()> signedIn = [signIn] { return signIn->arrived; };
  if (!co_await WaitFor(signedIn)) co_return "the game centre did not answer the sign-in within " + Seconds();
  // Code 1 means success. The text then holds the user as JSON; with another code it is shown as
  // the reason.
  if (signIn->code != 1) co_return "the game centre refused the sign-in: " + signIn->text;
  const std::optional<Sdk::VqUserInfo> user = Sdk::VqUserInfo::FromJson(signIn->text);
  // The id is needed for the account sign-in below, so an answer that cannot be parsed or has an
  // empty id stops here.
  if (!user || user->userId.empty()) co_return "the game centre's sign-in named no user: " + signIn->text;
  print("SDK: signed in to the game centre as " + user->userName + " (" + user->userId + ")");

  auto account = std::make_shared<Answer>();
  // The second sign-in builds on the first: it passes the user id the game centre returned. It has
  // its own Answer, so the earlier result cannot be taken for this one.
  Sdk::SdkFuc::VqLogin(user->userId, Keep(account));
  std::function<bool()> answered = [account] { return account->arrived; };
  if (!co_await WaitFor(answered)) co_return "the account service did not answer within " + Seconds();
  if (account->code != 1) co_return "the account service refused the sign-in: " + account->text;
  print("SDK: signed in to the account service as user " + account->text);
  co_return std::nullopt;
}

engine::Task<std::optional<std::string>> ShowRewardedVideo(PrintLine print) {
  FennickMobile::InitializeSdk();
  FennickMobileManger* receiver = FennickMobileManger::Instance();
  if (receiver == nullptr) co_return "the SDK bridge has no receiver \"FennickMobile\"";

  auto state = std::make_shared<VideoState>();
  // Owns the connections. They live in the coroutine's frame, so each way out of the routine
  // disconnects the handlers. They are all made before the load is requested, so an early event is
  // not lost.
  std::vector<Wrenfel::ScopedConnection> heard;
  heard.push_back(receiver->MOnRewardedVideoLoadedEvent.Connect([state, print](const std::string& text) {
    state->loaded = true;
    print("Ad: rewarded video loaded" + (text.empty() ? "" : " (" + text + ")"));
  }));
  heard.push_back(receiver->MOnRewardedVideoFailedEvent.Connect(
      [state, print](const std::string& text, const std::string&) {
        state->failed = text;
        print("Ad: rewarded video failed: " + text);
      }));
  heard.push_back(receiver->MOnRewardedVideoShownEvent.Connect(
      [print](const std::string&) { print("Ad: rewarded video shown"); }));
  heard.push_back(receiver->MOnRewardedVideoReceivedRewardEvent.Connect(
      [state, print](const std::string&, const std::string&, float amount) {
        // Added up, so several rewards in one showing count together: 5 and then 10 give 15.
        state->reward += amount;
        print("Ad: reward received: " + Amount(amount));
      }));
  heard.push_back(receiver->MOnRewardedVideoClosedEvent.Connect([state, print](const std::string&) {
    state->closed = true;
    print("Ad: rewarded video closed");
  }));

  FennickMobile::_LoadRewardedVideoAd();
  // Waiting for failure as well ends the wait at once when the load fails, instead of running to
  // the deadline. The check after it tells the two outcomes apart.
  std::function<bool()> loadedOrFailed = [state] { return state->loaded || state->failed.has_value(); };
  if (!co_await WaitFor(loadedOrFailed)) co_return "the rewarded video did not load within " + Seconds();
  if (state->failed) co_return "the rewarded video did not load: " + *state->failed;
  if (!FennickMobile::_HasRewardedVideo()) co_return "the rewarded video loaded but is not ready";
  print("Ad: rewarded video ready");

  FennickMobile::_ShowRewardedVideoAd();
  // failed was empty when the showing began, so a value now comes from the showing.
  std::function<bool()> closedOrFailed = [state] { return state->closed || state->failed.has_value(); };
  if (!co_await WaitFor(closedOrFailed)) co_return "the rewarded video did not close within " + Seconds();
  if (state->failed) co_return "the rewarded video did not play: " + *state->failed;
  // Closing alone is not enough: a video that was closed with no reward received makes the step
  // fail.
  if (state->reward <= 0) co_return "the rewarded video closed without a reward";
  co_return std::nullopt;
}

}  // namespace demo

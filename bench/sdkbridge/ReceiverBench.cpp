// Messages from the Java side raised as events through the bridge receiver "FennickMobile": all 61
// message names posted in one frame must be raised in that frame's message phase, and the receiver
// must carry at least a million messages a second. The anchor is a plain loop that calls the same
// exposed handlers directly on the receiver, without the queue and the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Package/BenchRatio.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/MessageQueue.h"
#include "sdkbridge/FennickMobile.h"
#include "sdkbridge/FennickMobileManger.h"

namespace {

using M = FennickMobileManger;

// The list is built once, on the first call, and handed out by reference, so the loops pay nothing
// for it. Each entry serves as the message name given to the queue and as the handler name given
// to CallMethod, so it must match the receiver's exposed name letter for letter, odd spellings
// included. OneFrameCheck compares against a literal 61, so adding or removing a name means
// changing that number and the printed texts too.
const std::vector<std::string>& MessageNames() {
  static const std::vector<std::string> names = {"bannerDidLoadAd",
                                                 "bannerDidFailToLoadWithMsg",
                                                 "bannerDidReceiveTapEvent",
                                                 "interstitialDidLoadAd",
                                                 "interstitialDidFailToLoadWithMsg",
                                                 "interstitialDidReceiveTapEvent",
                                                 "interstitialDidAppear",
                                                 "interstitialDidDisappear",
                                                 "rewardedVideoDidLoadAd",
                                                 "rewardedVideoDidFailToLoadWithMsg",
                                                 "rewardedVideoDidReceiveTapEvent",
                                                 "rewardedVideoDidAppear",
                                                 "rewardedVideoDidDisappear",
                                                 "rewardedVideoAdShouldReward",
                                                 "rewardedInterstitialDidLoadAd",
                                                 "rewardedInterstitialDidFailToLoadWithMsg",
                                                 "rewardedInterstitialDidAppear",
                                                 "rewardedInterstitialDidDisappear",
                                                 "rewardedInterstitialAdShouldReward",
                                                 "rewardedInterstitialAdDidFailToPlayWithMsg",
                                                 "appOpenAdDidLoad",
                                                 "appOpenAdDidFailToLoad",
                                                 "appOpenAdDidAppear",
                                                 "appOpenAdDidDisappear",
                                                 "onBannerLoaded",
                                                 "onBannerFailed",
                                                 "onBannerClicked",
                                                 "onInterstitialLoaded",
                                                 "onInterstitialFailed",
                                                 "onInterstitialShown",
                                                 "onInterstitialClicked",
                                                 "onInterstitialDismissed",
                                                 "onRewardedVideoLoadSuccess",
                                                 "onRewardedVideoLoadFailure",
                                                 "onRewardedVideoClicked",
                                                 "onRewardedVideoClosed",
                                                 "onRewardedVideoCompleted",
                                                 "onRewardedVideoStarted",
                                                 "loginDidComplete",
                                                 "onGetADID",
                                                 "hasRewardedVideo",
                                                 "ConversionData",
                                                 "ImpressionData",
                                                 "loginUseGoogleDidComplete",
                                                 "loginUseFacebookDidComplete",
                                                 "feedBackSubmitComplected",
                                                 "webviewDidOpen",
                                                 "webviewDidClose",
                                                 "loginGame",
                                                 "loadGame",
                                                 "saveGame",
                                                 "deleteGame",
                                                 "loadAllGame",
                                                 "resolveConflictGame",
                                                 "PlayerLeaderboardScore",
                                                 "downLoadHighScore",
                                                 "facebookShareComplete",
                                                 "facebookUploadComplete",
                                                 "facebookFriendFinderResult",
                                                 "signOut",
                                                 "facebookLoginDeleteResult"};
  return names;
}

// The subscriber for hasRewardedVideo takes an optional dictionary, so that message carries a JSON
// object; the others get a plain text. Both benchmarks build the text inside their timed loops, so
// its cost falls on both sides of the ratio.
std::string TextFor(const std::string& name) {
  return name == "hasRewardedVideo" ? R"({"ready":true})" : "ad-7";
}

// Every event has one subscriber that counts the calls made in the message phase.
long raised = 0;
// This is the part of the total that was raised while the engine reported its message phase. The
// two counters are equal only if no event was raised at another point.
long raisedInMessagePhase = 0;
// The phase is read at the moment of the call, which is what ties an event to the message phase
// and not merely to the frame. The subscribers below all end here, whatever their arguments.
void Heard() {
  ++raised;
  if (engine::Engine::CurrentPhase() == engine::Engine::Phase::Messages) ++raisedInMessagePhase;
}

// Sets the receiver up on the first call and returns the same object afterwards. The subscriptions
// sit inside the static's initialiser because running them again would add second subscribers, and
// each message would then count twice.
M& Receiver() {
  static M* receiver = [] {
    engine::Console::SetEcho(false);
    // InitManager comes before Instance, whose result is dereferenced straight away in the
    // subscriptions below.
    FennickMobileBase::InitManager();
    M* r = M::Instance();
    // A braced list of member pointers needs one common type, so the events are grouped by their
    // parameters: this group passes one string. A new event belongs in the group with its
    // signature. There are fewer events than message names, so the counters count calls, not
    // distinct events.
    for (auto e : {&M::MFacebookLoginDeleteResultEvent,
                   &M::MGetADIDEvent,
                   &M::MFacebookFriendFinderResultEvent,
                   &M::MFacebookUploadCompleteEvent,
                   &M::MShareCompleteEvent,
                   &M::MPlayerLeaderboardScoreEvent,
                   &M::MsaveGameEvent,
                   &M::MloadGameEvent,
                   &M::MdeleteGameEvent,
                   &M::MloadAllGameEvent,
                   &M::MresolveConflictGameEvent,
                   &M::MloginGameEvent,
                   &M::MWebviewOpenEvent,
                   &M::MWebviewCloseEvent,
                   &M::MfeedBackSubmitEvent,
                   &M::MloginUseFacebookEvent,
                   &M::MloginUseGoogleEvent,
                   &M::MOnConversionDataEvent,
                   &M::MOnImpressionDataEvent,
                   &M::MloginDidCompleteEvent,
                   &M::MOnAdClickedEvent,
                   &M::MOnInterstitialLoadedEvent,
                   &M::MOnInterstitialDismissedEvent,
                   &M::MOnInterstitialShownEvent,
                   &M::MOnInterstitialClickedEvent,
                   &M::MOnRewardedVideoLoadedEvent,
                   &M::MOnRewardedVideoShownEvent,
                   &M::MOnRewardedVideoClickedEvent,
                   &M::MOnRewardedVideoClosedEvent,
                   &M::MOnRewardedInterstitialLoadedEvent,
                   &M::MOnRewardedInterstitialShownEvent,
                   &M::MOnRewardedInterstitialClosedEvent,
                   &M::MOnAppOpenAdLoadedEvent,
                   &M::MOnAppOpenAdShownEvent,
                   &M::MOnAppOpenAdClosedEvent,
                   &M::MOnGoogleSignOutEvent})
      (r->*e) += [](const std::string&) { Heard(); };
    // Events that pass two strings.
    for (auto e : {&M::MOnAdFailedEvent, &M::MOnInterstitialFailedEvent, &M::MOnRewardedVideoFailedEvent,
                   &M::MOnRewardedInterstitialFailedEvent, &M::MOnRewardedInterstitialFailedToPlayEvent,
                   &M::MOnAppOpenAdFailedEvent})
      (r->*e) += [](const std::string&, const std::string&) { Heard(); };
    // Events that pass two strings and a number.
    for (auto e : {&M::MOnRewardedVideoReceivedRewardEvent, &M::MOnRewardedInterstitialReceivedRewardEvent})
      (r->*e) += [](const std::string&, const std::string&, float) { Heard(); };
    r->MOnAdLoadedEvent += [](const std::string&, float) { Heard(); };
    r->MhasRewardedVideoEvent += [](const std::optional<M::Dictionary>&) { Heard(); };
    return r;
  }();
  return *receiver;
}

// Both benchmarks use this count, so one iteration is 20 x 61 = 1220 messages on either side and
// their times compare directly.
constexpr int kRounds = 20;  // 20 x 61 messages per frame

// Times the posting and the frame together. The receiver is set up before the loop, so its
// subscriptions are not measured.
void BM_ThroughTheReceiver(benchmark::State& state) {
  Receiver();
  const auto& names = MessageNames();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round)
      for (const auto& name : names) engine::MessageQueue::Post("FennickMobile", name, TextFor(name));
    // One frame follows the whole batch, so its fixed cost is spread over 1220 messages.
    engine::Engine::Step();
  }
  // The library derives items_per_second from this total, and RateReporter reads that counter. For
  // example, 100 iterations count as 122000 messages.
  state.SetItemsProcessed(state.iterations() * kRounds * static_cast<long>(names.size()));
}

// Uses the same names, texts and subscribers as the benchmark above, so the difference between the
// two is the cost of the queue and the frame.
void BM_HandlersCalledDirectly(benchmark::State& state) {
  M& receiver = Receiver();
  const auto& names = MessageNames();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round)
      for (const auto& name : names) receiver.CallMethod(name, TextFor(name));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRounds * static_cast<long>(names.size()));
}

// RateReporter looks for the median aggregate, which the library computes only when a benchmark is
// repeated.
void Repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
}
// The macro registers the function under its own name. RateReporter and main look it up by that
// text, so a rename has to be made there as well.
BENCHMARK(BM_ThroughTheReceiver)->Apply(Repeated);
BENCHMARK(BM_HandlersCalledDirectly)->Apply(Repeated);

// The medians, and the receiver's median rate of messages.
class RateReporter : public MedianReporter {
 public:
  // The base class must see the runs too, since main asks it for the speed.
  void ReportRuns(const std::vector<Run>& runs) override {
    MedianReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
          run.run_name.function_name == "BM_ThroughTheReceiver")
        if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) rate_ = it->second;
  }
  double Rate() const { return rate_; }

 private:
  // Stays 0 if the benchmark did not run, for instance when a filter left it out.
  double rate_ = 0;
};

// All 61 names posted before one frame: every one raised, all inside that frame's message phase.
bool OneFrameCheck() {
  Receiver();
  // Cleared after the set-up and before posting, so only this check's messages count.
  raised = raisedInMessagePhase = 0;
  for (const auto& name : MessageNames()) engine::MessageQueue::Post("FennickMobile", name, TextFor(name));
  engine::Engine::Step();
  // A set drops duplicates: if one name were listed twice among 61 entries, it would hold 60 and
  // the check would fail even with 61 events raised.
  const std::set<std::string> distinct(MessageNames().begin(), MessageNames().end());
  std::printf("check: %zu different messages posted for one frame, %ld raised, %ld in its message phase\n",
              distinct.size(), raised, raisedInMessagePhase);
  return distinct.size() == 61 && raised == 61 && raisedInMessagePhase == 61;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the benchmarks, which raise the same counters, and also completes the receiver's
  // set-up ahead of any timing.
  const bool oneFrame = OneFrameCheck();
  InitializeInterleaved(argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Speed is the anchor's time over the receiver's, so its inverse is the cost factor: 0.5 prints
  // as 2.00, within the goal of 3. A speed of 0 prints 0.00 instead of dividing by zero.
  const double direct = reporter.Speed("BM_ThroughTheReceiver", "BM_HandlersCalledDirectly");
  std::printf("ratio: 61 messages of one frame raised in its message phase = %d (goal >= 1)\n",
              oneFrame ? 1 : 0);
  std::printf("ratio: receiver time per message vs direct handler calls = %.2f (goal <= 3)\n",
              direct > 0 ? 1.0 / direct : 0.0);
  std::printf("ratio: messages a second through the receiver / 1000000 = %.2f (goal >= 1)\n",
              reporter.Rate() / 1e6);
  // The exit status does not depend on the goals; the outcome is carried by the printed ratio
  // lines.
  return 0;
}

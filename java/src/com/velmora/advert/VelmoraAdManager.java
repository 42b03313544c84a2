package com.velmora.advert;

import com.velmora.core.VelmoraSdk;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/**
 * A simulated ad network. A load answers after "delay.ad.ms" with the kind's loaded or failed
 * message, as the setting "ad.KIND.load" says: "ok" (the default), "fail" or "never" (no answer).
 * KIND is banner, interstitial, rewardedVideo, rewardedInterstitial or appOpen. A show of a loaded
 * ad plays shown, reward (for rewarded kinds) and closed, one delay apart, and uses the ad up;
 * readiness is what was loaded and not yet shown. "ad.noManager" true makes getInstance answer null.
 * Messages go to the engine object "FennickMobile" and carry the ad unit given to initAdSdk.
 */
public final class VelmoraAdManager {
  static final String RECEIVER = "FennickMobile";
  private static final String CLS = "com.velmora.advert.VelmoraAdManager";
  private static final VelmoraAdManager INSTANCE = new VelmoraAdManager();
  private static volatile int repeatTime = 120;
  private static volatile String adid = UUID.randomUUID().toString();

  private final Map<String, Boolean> loaded = new ConcurrentHashMap<>();

  private VelmoraAdManager() {}

  public static void resetForTests() {
    INSTANCE.loaded.clear();
    repeatTime = 120;
  }

  public static void setRepeatTime(int time) {
    StandIn.record(CLS, "setRepeatTime", time);
    repeatTime = time;
  }

  public static int repeatTime() {
    return repeatTime;
  }

  public static VelmoraAdManager getInstance() {
    StandIn.record(CLS, "getInstance");
    return StandIn.settingBool("ad.noManager", false) ? null : INSTANCE;
  }

  public static void onMopubPause() {
    StandIn.record(CLS, "onMopubPause");
  }

  public static void onMopubResume() {
    StandIn.record(CLS, "onMopubResume");
  }

  private void load(String kind, String loadedMessage, String failedMessage) {
    String outcome = StandIn.setting("ad." + kind + ".load", "ok");
    String unit = VelmoraSdk.adUnit(kind);
    StandIn.later(StandIn.delayOf("ad"), () -> {
      if (outcome.equals("never")) return;
      if (outcome.equals("ok")) {
        loaded.put(kind, true);
        StandIn.send(RECEIVER, loadedMessage, unit);
        if (kind.equals("rewardedVideo")) sendReadiness();
      } else {
        StandIn.send(RECEIVER, failedMessage, "no fill for " + unit);
      }
    });
  }

  private void show(String kind, String notReadyMessage, String... sequence) {
    String unit = VelmoraSdk.adUnit(kind);
    if (loaded.remove(kind) == null) {
      if (notReadyMessage != null) StandIn.reply("ad", RECEIVER, notReadyMessage, "no ad loaded for " + unit);
      return;
    }
    long step = StandIn.delayOf("ad");
    for (int i = 0; i < sequence.length; ++i) {
      String message = sequence[i];
      StandIn.later(step * (i + 1), () -> StandIn.send(RECEIVER, message, unit));
    }
    if (kind.equals("rewardedVideo")) StandIn.later(step * (sequence.length + 1), this::sendReadiness);
  }

  private void sendReadiness() {
    StandIn.send(RECEIVER, "hasRewardedVideo",
        Json.object("isReady", loaded.containsKey("rewardedVideo"), "adId", VelmoraSdk.adUnit("rewardedVideo")));
  }

  public void loadInterstitialAd() {
    StandIn.record(CLS, "loadInterstitialAd");
    load("interstitial", "interstitialDidLoadAd", "interstitialDidFailToLoadWithMsg");
  }

  public void showInterstitialAd() {
    StandIn.record(CLS, "showInterstitialAd");
    show("interstitial", "interstitialDidFailToLoadWithMsg", "interstitialDidAppear", "interstitialDidDisappear");
  }

  public void loadRewardedInterstitialAd() {
    StandIn.record(CLS, "loadRewardedInterstitialAd");
    load("rewardedInterstitial", "rewardedInterstitialDidLoadAd", "rewardedInterstitialDidFailToLoadWithMsg");
  }

  public void showRewardedInterstitialAd() {
    StandIn.record(CLS, "showRewardedInterstitialAd");
    show("rewardedInterstitial", "rewardedInterstitialAdDidFailToPlayWithMsg", "rewardedInterstitialDidAppear",
        "rewardedInterstitialAdShouldReward", "rewardedInterstitialDidDisappear");
  }

  public void fetchAd() {
    StandIn.record(CLS, "fetchAd");
    load("appOpen", "appOpenAdDidLoad", "appOpenAdDidFailToLoad");
  }

  public void showAdIfAvailable() {
    StandIn.record(CLS, "showAdIfAvailable");
    show("appOpen", null, "appOpenAdDidAppear", "appOpenAdDidDisappear");
  }

  public void loadRewardedVideoAd() {
    StandIn.record(CLS, "loadRewardedVideoAd");
    load("rewardedVideo", "rewardedVideoDidLoadAd", "rewardedVideoDidFailToLoadWithMsg");
  }

  public void showRewardedVideoAd() {
    StandIn.record(CLS, "showRewardedVideoAd");
    showRewarded();
  }

  public void showRewardedVideoAd(String adid) {
    StandIn.record(CLS, "showRewardedVideoAd", adid);
    showRewarded();
  }

  private void showRewarded() {
    show("rewardedVideo", "rewardedVideoDidFailToLoadWithMsg", "rewardedVideoDidAppear", "rewardedVideoAdShouldReward",
        "rewardedVideoDidDisappear");
  }

  public boolean hasRewardedVideo() {
    StandIn.record(CLS, "hasRewardedVideo");
    return loaded.containsKey("rewardedVideo");
  }

  public boolean hasRewardedVideo(String adId) {
    StandIn.record(CLS, "hasRewardedVideo", adId);
    return loaded.containsKey("rewardedVideo");
  }

  public void loadAndShowBannerAd(int position, int size) {
    StandIn.record(CLS, "loadAndShowBannerAd", position, size);
    load("banner", "bannerDidLoadAd", "bannerDidFailToLoadWithMsg");
  }

  public void hideBannerAd() {
    StandIn.record(CLS, "hideBannerAd");
    loaded.remove("banner");
  }

  public void getADID(PlayerActivity activity) {
    StandIn.record(CLS, "getADID", activity);
    StandIn.reply("ad", RECEIVER, "onGetADID", StandIn.setting("ad.adid", adid));
  }

  public void consentInformationReset() {
    StandIn.record(CLS, "consentInformationReset");
  }

  public void autoLoad() {
    StandIn.record(CLS, "autoLoad");
    load("interstitial", "interstitialDidLoadAd", "interstitialDidFailToLoadWithMsg");
    load("rewardedVideo", "rewardedVideoDidLoadAd", "rewardedVideoDidFailToLoadWithMsg");
  }
}

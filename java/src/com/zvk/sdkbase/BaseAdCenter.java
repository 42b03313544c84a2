package com.zvk.sdkbase;

import com.zvk.data.IJavaCallback;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.StandIn;

/**
 * The game SDK's ad centre: each open loads and plays an ad and answers its callback on the
 * stand-ins' thread after "delay.adcenter.ms": the setting "adcenter.reward", "adcenter.interstitial"
 * or "adcenter.banner" is ok (code 1 and the ad id), fail (code 2 and a reason) or never.
 * IsAdReady of type 0 (rewarded video) is true once Init ran while "adcenter.reward" is ok.
 */
public final class BaseAdCenter {
  private static final String CLS = "com.zvk.sdkbase.BaseAdCenter";
  private static final BaseAdCenter INSTANCE = new BaseAdCenter();
  private volatile boolean initialised;

  private BaseAdCenter() {}

  public static BaseAdCenter getInstance() {
    StandIn.record(CLS, "getInstance");
    return INSTANCE;
  }

  public static void resetForTests() {
    INSTANCE.initialised = false;
  }

  public void Init(PlayerActivity activity) {
    StandIn.record(CLS, "Init", activity);
    initialised = true;
  }

  private static void open(String kind, String adId, IJavaCallback callback) {
    String outcome = StandIn.setting("adcenter." + kind, "ok");
    if (outcome.equals("never")) return;
    StandIn.later(StandIn.delayOf("adcenter"), () -> {
      boolean ok = outcome.equals("ok");
      String text = ok ? adId : "no " + kind + " ad for " + adId;
      StandIn.callback(kind, text, () -> {
        if (callback != null) callback.onReceiveValue(ok ? 1 : 2, text);
      });
    });
  }

  public void OpenRewardVideoAd(PlayerActivity activity, String adId, IJavaCallback callback) {
    StandIn.record(CLS, "OpenRewardVideoAd", activity, adId, callback);
    open("reward", adId, callback);
  }

  public void OpenInterstitialAd(PlayerActivity activity, String adId, IJavaCallback callback) {
    StandIn.record(CLS, "OpenInterstitialAd", activity, adId, callback);
    open("interstitial", adId, callback);
  }

  public void OpenBannerAd(PlayerActivity activity, String adId, boolean isBottom, IJavaCallback callback) {
    StandIn.record(CLS, "OpenBannerAd", activity, adId, isBottom, callback);
    open("banner", adId, callback);
  }

  public void CloseBannerAd() {
    StandIn.record(CLS, "CloseBannerAd");
  }

  public boolean IsAdReady(int type, String info) {
    StandIn.record(CLS, "IsAdReady", type, info);
    return type == 0 && initialised && StandIn.setting("adcenter.reward", "ok").equals("ok");
  }
}

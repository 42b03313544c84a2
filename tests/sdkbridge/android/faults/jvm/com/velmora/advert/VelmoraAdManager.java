package com.velmora.advert;

import org.wrenfel.sdkfaults.Record;

/** An ad manager whose load fails in Java and which has no showInterstitialAd at all. */
public final class VelmoraAdManager {
  private static final VelmoraAdManager INSTANCE = new VelmoraAdManager();

  private VelmoraAdManager() {}

  public static VelmoraAdManager getInstance() {
    return INSTANCE;
  }

  public static void setRepeatTime(int time) {
    Record.add("setRepeatTime");
  }

  public void loadInterstitialAd() {
    Record.add("loadInterstitialAd");
    throw new IllegalStateException("no network");
  }
}

package com.velmora.advert;

/** The ad manager with empty bodies: a call costs only the way to the method's entry. */
public final class VelmoraAdManager {
  private static final VelmoraAdManager INSTANCE = new VelmoraAdManager();

  private VelmoraAdManager() {}

  public static VelmoraAdManager getInstance() {
    return INSTANCE;
  }

  public boolean hasRewardedVideo() {
    return false;
  }
}

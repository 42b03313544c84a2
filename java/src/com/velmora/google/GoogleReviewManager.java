package com.velmora.google;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.StandIn;

/** The store review: recorded, nothing is answered. */
public final class GoogleReviewManager {
  private GoogleReviewManager() {}

  public static void launchReview(PlayerActivity activity) {
    StandIn.record("com.velmora.google.GoogleReviewManager", "launchReview", activity);
  }
}

package com.velmora.core.utils;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.StandIn;

/** Sharing a text: recorded, nothing is answered. */
public final class ShareUtil {
  private ShareUtil() {}

  public static void shareText(PlayerActivity activity, String text) {
    StandIn.record("com.velmora.core.utils.ShareUtil", "shareText", activity, text);
  }
}

package com.velmora.core;

import org.wrenfel.sdkfaults.Record;

/** An SDK core whose backend start-up and debug switch fail in Java. */
public final class VelmoraSdk {
  private VelmoraSdk() {}

  public static void initApi(String gameId, String gameSecret, Object activity) {
    Record.add("initApi");
    throw new IllegalStateException("backend refused");
  }

  public static void initAdSdk(Object activity, String jsonAds, String facebookId, String devKey, String umengId,
      String umengChannel, String pk, String pangleAppId) {
    Record.add("initAdSdk");
  }

  public static void setDebug(boolean on) {
    Record.add("setDebug");
    throw new UnsupportedOperationException("no debug build");
  }
}

package com.velmora.core.utils;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicInteger;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.StandIn;

/**
 * Facts about the phone, from the settings "phone.networkType", "phone.deviceId",
 * "phone.language", "phone.notch", "phone.systemVersion", "phone.simOperator" and "phone.model".
 */
public final class PhoneUtils {
  private static final String CLS = "com.velmora.core.utils.PhoneUtils";
  private static final AtomicInteger restarts = new AtomicInteger();

  private PhoneUtils() {}

  public static String getNetworkType() {
    StandIn.record(CLS, "getNetworkType");
    return StandIn.setting("phone.networkType", "WIFI");
  }

  public static String getMd5Id(PlayerActivity activity) {
    StandIn.record(CLS, "getMd5Id", activity);
    String configured = StandIn.setting("phone.deviceId", "");
    if (!configured.isEmpty()) return configured;
    try {
      byte[] digest = MessageDigest.getInstance("MD5")
          .digest(("device:" + activity.getPackageName()).getBytes(StandardCharsets.UTF_8));
      StringBuilder b = new StringBuilder();
      for (byte x : digest) b.append(String.format("%02x", x));
      return b.toString();
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException(e);
    }
  }

  public static String getLanguage(PlayerActivity activity) {
    StandIn.record(CLS, "getLanguage", activity);
    return StandIn.setting("phone.language", Locale.getDefault().getLanguage());
  }

  public static boolean hasNotchScreen() {
    StandIn.record(CLS, "hasNotchScreen");
    return StandIn.settingBool("phone.notch", false);
  }

  public static String getSDKVersionName() {
    StandIn.record(CLS, "getSDKVersionName");
    return StandIn.setting("phone.systemVersion", "13");
  }

  public static void restartApplication(PlayerActivity activity) {
    StandIn.record(CLS, "restartApplication", activity);
    restarts.incrementAndGet();
  }

  public static int restartCount() {
    return restarts.get();
  }

  public static String getSimOperatorByMnc() {
    StandIn.record(CLS, "getSimOperatorByMnc");
    return StandIn.setting("phone.simOperator", null);
  }

  public static String getModel() {
    StandIn.record(CLS, "getModel");
    return StandIn.setting("phone.model", "Wrenfel stand-in phone");
  }
}

package com.velmora.core;

import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/**
 * The maker's SDK core: start-up (the backend's game id and secret, the ad units), the debug
 * switch, feedback and the maker's web pages. The secret is kept for signing and never recorded.
 */
public final class VelmoraSdk {
  private static final String CLS = "com.velmora.core.VelmoraSdk";
  static final String RECEIVER = "FennickMobile";
  private static final Map<String, String> adUnits = new ConcurrentHashMap<>();
  private static volatile String gameId;
  private static volatile String gameSecret;
  private static volatile boolean debug;

  private VelmoraSdk() {}

  public static void resetForTests() {
    adUnits.clear();
    gameId = null;
    gameSecret = null;
    debug = false;
  }

  public static String gameId() {
    return gameId;
  }

  public static String gameSecret() {
    return gameSecret;
  }

  public static boolean isDebug() {
    return debug;
  }

  /** The first ad unit given for the kind at start-up, or the kind's name. */
  public static String adUnit(String kind) {
    return adUnits.getOrDefault(kind, kind);
  }

  public static void initApi(String gameId, String gameSecret, PlayerActivity activity) {
    StandIn.record(CLS, "initApi", gameId, gameSecret == null ? null : "<secret>", activity);
    VelmoraSdk.gameId = gameId;
    VelmoraSdk.gameSecret = gameSecret;
  }

  public static void initAdSdk(PlayerActivity activity, String jsonAds, String facebookId, String devKey,
      String umengId, String umengChannel, String pk, String pangleAppId) {
    StandIn.record(CLS, "initAdSdk", activity, jsonAds, facebookId, devKey, umengId, umengChannel, pk, pangleAppId);
    adUnits.clear();
    if (jsonAds != null && !jsonAds.isEmpty()) {
      Object parsed = Json.parse(jsonAds);
      if (parsed instanceof Map) {
        String[][] keys = {{"bannerIds", "banner"}, {"interstIds", "interstitial"}, {"videoIds", "rewardedVideo"},
            {"rewardedInterstitiaIds", "rewardedInterstitial"}, {"openIds", "appOpen"}};
        for (String[] k : keys) {
          Object ids = ((Map<?, ?>) parsed).get(k[0]);
          if (ids instanceof List && !((List<?>) ids).isEmpty()) adUnits.put(k[1], String.valueOf(((List<?>) ids).get(0)));
        }
      }
    }
    StandIn.reply("attribution", RECEIVER, "ConversionData",
        Json.object("af_status", StandIn.setting("attribution.status", "Organic"), "is_first_launch", true));
  }

  public static void setDebug(boolean on) {
    StandIn.record(CLS, "setDebug", on);
    debug = on;
  }

  public static void showFeedBackHtml(PlayerActivity activity, String label) {
    StandIn.record(CLS, "showFeedBackHtml", activity, label);
  }

  public static void feedback(String msg, String connect, String docInfo) {
    StandIn.record(CLS, "feedback", msg, connect, docInfo);
    StandIn.reply("feedback", RECEIVER, "feedBackSubmitComplected", Json.object("code", 1, "msg", msg));
  }

  public static void showbbs(PlayerActivity activity, String bbsId, String userId) {
    StandIn.record(CLS, "showbbs", activity, bbsId, userId);
  }

  public static void showbbsEmail(PlayerActivity activity, String bbsId, String email) {
    StandIn.record(CLS, "showbbsEmail", activity, bbsId, email);
  }

  public static void showGameRecommend(PlayerActivity activity) {
    StandIn.record(CLS, "showGameRecommend", activity);
  }
}

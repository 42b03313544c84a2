package com.velmora.api;

import com.velmora.core.VelmoraSdk;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/**
 * The backend requests: signed JSON posts to the account service at "api.baseUrl" (game id and
 * secret from VelmoraSdk.initApi). Every request answers the engine object "FennickMobileServices"
 * with its reply message: the reply body as the service sent it, or, when the request could not
 * be made or the service answered with an HTTP error, {"code":-1,"msg":...}. A successful
 * UserLogin keeps the service's user id and token for the requests that carry the user, and is
 * followed by "LoginStatus". A null text in a request is refused at once.
 */
public final class ApiManager {
  private static final String CLS = "com.velmora.api.ApiManager";
  private static final String RECEIVER = "FennickMobileServices";
  private static final SecureRandom RANDOM = new SecureRandom();
  private static volatile String userid = "";
  private static volatile String tokenid = "";

  private ApiManager() {}

  public static void resetForTests() {
    userid = "";
    tokenid = "";
  }

  private static Map<String, Object> members(Object... pairs) {
    Map<String, Object> m = new LinkedHashMap<>();
    for (int i = 0; i + 1 < pairs.length; i += 2) {
      if (pairs[i + 1] == null) throw new IllegalArgumentException("the request member " + pairs[i] + " is null");
      m.put((String) pairs[i], pairs[i + 1]);
    }
    return m;
  }

  private static void envelope(Map<String, Object> m) {
    m.put("nonce", Integer.toString(RANDOM.nextInt(100000000)));
    m.put("timestamp", System.currentTimeMillis() / 1000);
    m.put("gameid", VelmoraSdk.gameId() == null ? "" : VelmoraSdk.gameId());
  }

  /** The members that requests about the signed-in user start with. */
  private static Map<String, Object> base() {
    Map<String, Object> m = new LinkedHashMap<>();
    m.put("userid", userid);
    m.put("token", tokenid);
    m.put("gameid", VelmoraSdk.gameId() == null ? "" : VelmoraSdk.gameId());
    m.put("nonce", Integer.toString(RANDOM.nextInt(100000000)));
    m.put("timestamp", System.currentTimeMillis() / 1000);
    return m;
  }

  /** Upper-case hex MD5 of the members' values and the secret, sorted by UTF-16 units and joined with "&". */
  static String sign(Map<String, Object> m, String secret) {
    List<String> items = new ArrayList<>();
    for (Object v : m.values()) items.add(String.valueOf(v));
    items.add(secret);
    items.sort(String::compareTo);
    try {
      byte[] digest = MessageDigest.getInstance("MD5").digest(String.join("&", items).getBytes(StandardCharsets.UTF_8));
      StringBuilder b = new StringBuilder();
      for (byte x : digest) b.append(String.format("%02X", x));
      return b.toString();
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException(e);
    }
  }

  private static String toJson(Map<String, Object> m) {
    StringBuilder b = new StringBuilder("{");
    for (Map.Entry<String, Object> e : m.entrySet()) {
      if (b.length() > 1) b.append(',');
      b.append(Json.quote(e.getKey())).append(':').append(Json.value(e.getValue()));
    }
    return b.append('}').toString();
  }

  private static void post(String path, Map<String, Object> request, String message) {
    String baseUrl = StandIn.setting("api.baseUrl", "");
    String secret = VelmoraSdk.gameSecret();
    if (baseUrl.isEmpty() || secret == null || VelmoraSdk.gameId() == null) {
      StandIn.reply("api", RECEIVER, message, Json.object("code", -1, "msg", "the backend is not configured"));
      return;
    }
    request.put("sign", sign(request, secret));
    if (StandIn.isDropped(message)) return;
    org.wrenfel.standin.StandInHttp.postJson(baseUrl + path, toJson(request)).whenComplete((reply, error) -> {
      String text;
      if (error != null) {
        Throwable cause = error.getCause() != null ? error.getCause() : error;
        text = Json.object("code", -1, "msg", cause.getClass().getSimpleName() + ": " + cause.getMessage());
      } else if (reply.statusCode() >= 300) {
        text = Json.object("code", -1, "msg", "HTTP " + reply.statusCode());
      } else {
        text = reply.body();
        if (message.equals("UserLogin")) keepSignIn(text);
      }
      StandIn.send(RECEIVER, message, text);
      if (message.equals("UserLogin") && !userid.isEmpty() && error == null && reply.statusCode() < 300) {
        StandIn.send(RECEIVER, "LoginStatus", Json.object("code", 1, "userid", userid));
      }
    });
  }

  private static void keepSignIn(String body) {
    try {
      Object parsed = Json.parse(body);
      if (!(parsed instanceof Map)) return;
      Object code = ((Map<?, ?>) parsed).get("code");
      long c = code instanceof Number ? ((Number) code).longValue() : Long.parseLong(String.valueOf(code));
      if (c != 200 && c != 2000 && c != 2100 && c != 2200) return;
      Object data = ((Map<?, ?>) parsed).get("data");
      if (!(data instanceof Map)) return;
      Object u = ((Map<?, ?>) data).get("userid");
      Object t = ((Map<?, ?>) data).get("tokenid");
      if (u != null && t != null) {
        userid = String.valueOf(u);
        tokenid = String.valueOf(t);
      }
    } catch (RuntimeException e) {
      // A reply that is no sign-in record leaves the ids as they were.
    }
  }

  public static void configSync(String appVer, int lastVer) {
    StandIn.record(CLS, "configSync", appVer, lastVer);
    Map<String, Object> m = members("appVer", appVer, "lastVer", (long) lastVer);
    envelope(m);
    post("/api/Config/Sync", m, "ConfigSync");
  }

  public static void channelPayGetAppVersion(String channel) {
    StandIn.record(CLS, "channelPayGetAppVersion", channel);
    Object value;
    try {
      value = Long.parseLong(channel == null ? "" : channel.trim());
    } catch (NumberFormatException e) {
      value = channel;
    }
    Map<String, Object> m = members("channel", value);
    envelope(m);
    post("/api/Channelpay/GetAppVersion", m, "ChannelpayGetAppVersion");
  }

  public static void userLogin(String id, int type, String name, String icon) {
    StandIn.record(CLS, "userLogin", id, type, name, icon);
    Map<String, Object> m = members("markid", id, "type", (long) type, "name", name, "icon", icon);
    envelope(m);
    post("/api/User/Login", m, "UserLogin");
  }

  public static void userSync(String archive, int archiveVersion) {
    StandIn.record(CLS, "userSync", archive, archiveVersion);
    Map<String, Object> m = base();
    m.putAll(members("archive", archive, "archiveVersion", (long) archiveVersion));
    post("/api/User/Sync", m, "UserSync");
  }

  public static void userHeartbeat() {
    StandIn.record(CLS, "userHeartbeat");
    post("/api/User/Heartbeat", base(), "UserHeartbeat");
  }

  public static void userUploadScore(int score, String info, String rankingid) {
    StandIn.record(CLS, "userUploadScore", score, info, rankingid);
    Map<String, Object> m = base();
    m.putAll(members("rankingid", rankingid, "score", (long) score, "info", info));
    post("/api/User/UploadScore", m, "UserUploadScore");
  }

  public static void userGetUserRank(String rankingid) {
    StandIn.record(CLS, "userGetUserRank", rankingid);
    Map<String, Object> m = base();
    m.putAll(members("rankingid", rankingid));
    post("/api/User/GetUserRank", m, "UserGetUserRank");
  }

  public static void getActivitiesWithChannel(String channel, String language) {
    StandIn.record(CLS, "getActivitiesWithChannel", channel, language);
    Map<String, Object> m = members("channel", channel, "language", language);
    envelope(m);
    post("/api/Activity/GetActivitiesWithChannel", m, "GetActivitiesWithChannel");
  }

  public static void gameAnoncementsWithChannel(String channel, String version, String language) {
    StandIn.record(CLS, "gameAnoncementsWithChannel", channel, version, language);
    Map<String, Object> m = members("channel", channel, "version", version, "language", language);
    envelope(m);
    post("/api/Anoncement/GameAnoncementsWithChannel", m, "GameAnoncementsWithChannel");
  }

  public static void Serverinfo() {
    StandIn.record(CLS, "Serverinfo");
    Map<String, Object> m = new LinkedHashMap<>();
    envelope(m);
    post("/api/Server/Info", m, "Serverinfo");
  }

  public static void feedbackSubmit(String msg, String connect, String docInfo) {
    StandIn.record(CLS, "feedbackSubmit", msg, connect, docInfo);
    Map<String, Object> m = members("msg", msg, "contact", connect, "documentinfo", docInfo, "appVer",
        StandIn.setting("app.version", "1.0.0"), "device", StandIn.setting("phone.deviceId", ""), "countryCode",
        Locale.getDefault().getCountry());
    envelope(m);
    post("/api/Feedback/Submit", m, "feedBackSubmitComplected");
  }

  public static void gameInfoUpload(String info) {
    StandIn.record(CLS, "gameInfoUpload", info);
    Map<String, Object> m = base();
    m.putAll(members("info", info));
    post("/api/Game/KeyInfoUpload", m, "GamekeyinfoUpload");
  }
}

package com.zvk.sdkbase;

import com.zvk.data.IJavaCallback;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;
import org.wrenfel.standin.Users;

/**
 * The game SDK's account centre. Callbacks answer on the stand-ins' thread after
 * "delay.gamecenter.ms". Settings: "gamecenter.init" (the code Init reports, 1 by default, or
 * never), "gamecenter.login" (ok, refuse or never), "gamecenter.revoke" (ok, fail or never),
 * "gamecenter.hasExitGame" (false by default).
 */
public final class BaseGameCenter {
  private static final String CLS = "com.zvk.sdkbase.BaseGameCenter";
  private static final BaseGameCenter INSTANCE = new BaseGameCenter();
  private volatile IJavaCallback logoutEvent;

  private BaseGameCenter() {}

  public static BaseGameCenter getInstance() {
    StandIn.record(CLS, "getInstance");
    return INSTANCE;
  }

  public static void resetForTests() {
    INSTANCE.logoutEvent = null;
    BaseAdCenter.resetForTests();
  }

  private static void answer(String name, IJavaCallback callback, int code, String text) {
    StandIn.later(StandIn.delayOf("gamecenter"), () -> {
      StandIn.callback(name, text, () -> {
        if (callback != null) callback.onReceiveValue(code, text);
      });
    });
  }

  public void Init(PlayerActivity activity, String info, IJavaCallback callback) {
    StandIn.record(CLS, "Init", activity, info, callback);
    String code = StandIn.setting("gamecenter.init", "1");
    if (code.equals("never")) return;
    int c = Integer.parseInt(code.trim());
    answer("Init", callback, c, c == 1 ? "ready" : "initialisation failed");
  }

  public void Login(PlayerActivity activity, String info, IJavaCallback callback) {
    StandIn.record(CLS, "Login", activity, info, callback);
    String outcome = StandIn.setting("gamecenter.login", "ok");
    if (outcome.equals("never")) return;
    if (outcome.equals("ok")) {
      answer("Login", callback, 1, Json.object("errMsg", "", "userId", Users.userId(), "userName", Users.userName(),
          "vqUid", "", "token", Users.token()));
    } else {
      answer("Login", callback, 2, "sign-in refused");
    }
  }

  public void Logout(PlayerActivity activity, String info) {
    StandIn.record(CLS, "Logout", activity, info);
    IJavaCallback event = logoutEvent;
    if (event != null) answer("LogoutEvent", event, 1, "logged out");
  }

  public void SetLogoutEvent(IJavaCallback callback) {
    StandIn.record(CLS, "SetLogoutEvent", callback);
    logoutEvent = callback;
  }

  public boolean HasExitGame(PlayerActivity activity) {
    StandIn.record(CLS, "HasExitGame", activity);
    return StandIn.settingBool("gamecenter.hasExitGame", false);
  }

  public void CallCustom(PlayerActivity activity, String method, String info, IJavaCallback callback) {
    StandIn.record(CLS, "CallCustom", activity, method, info, callback);
    if ("RevokeAuthorization".equals(method)) {
      String outcome = StandIn.setting("gamecenter.revoke", "ok");
      if (outcome.equals("never")) return;
      answer(method, callback, outcome.equals("ok") ? 1 : 2, outcome.equals("ok") ? "revoked" : "revoke failed");
    } else {
      answer(String.valueOf(method), callback, 2, "unknown method: " + method);
    }
  }
}

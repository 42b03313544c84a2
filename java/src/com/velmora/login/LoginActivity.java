package com.velmora.login;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;
import org.wrenfel.standin.Users;

/**
 * Google and Facebook sign-in and sharing. The outcome of a sign-in is the setting "login.google"
 * or "login.facebook": ok (the default, a user record), refuse (code 0 and a reason) or never.
 */
public class LoginActivity {
  private static final String CLS = "com.velmora.login.LoginActivity";
  private static final String RECEIVER = "FennickMobile";

  public LoginActivity() {}

  /** provider 1 is Google, 0 Facebook. */
  public static void jump(PlayerActivity activity, int provider) {
    StandIn.record(CLS, "jump", activity, provider);
    if (provider == 1) signIn("google", "loginUseGoogleDidComplete");
    else if (provider == 0) signIn("facebook", "loginUseFacebookDidComplete");
    else throw new IllegalArgumentException("unknown sign-in provider " + provider);
  }

  public static void jumpGoogle(PlayerActivity activity, String clientId) {
    StandIn.record(CLS, "jumpGoogle", activity, clientId);
    signIn("google", "loginUseGoogleDidComplete");
  }

  public static void jumpShare(PlayerActivity activity, String path) {
    StandIn.record(CLS, "jumpShare", activity, path);
    StandIn.reply("share", RECEIVER, "facebookShareComplete", Json.object("code", 1, "path", path));
  }

  private static void signIn(String provider, String message) {
    String outcome = StandIn.setting("login." + provider, "ok");
    if (outcome.equals("never")) return;
    String text = outcome.equals("ok")
        ? Json.object("code", 1, "provider", provider, "userId", Users.userId(), "userName", Users.userName(), "token",
            Users.token())
        : Json.object("code", 0, "provider", provider, "msg", "sign-in refused");
    StandIn.reply("login", RECEIVER, message, text);
  }
}

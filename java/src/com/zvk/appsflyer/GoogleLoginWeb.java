package com.zvk.appsflyer;

import android.webkit.ValueCallback;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;
import org.wrenfel.standin.Users;

/** The web-based Google sign-in: one value after "delay.googleweb.ms" ("googleweb.login": ok, refuse or never). */
public final class GoogleLoginWeb {
  private GoogleLoginWeb() {}

  public static void open(PlayerActivity activity, ValueCallback<String> callback) {
    StandIn.record("com.zvk.appsflyer.GoogleLoginWeb", "open", activity, callback);
    String outcome = StandIn.setting("googleweb.login", "ok");
    if (outcome.equals("never")) return;
    String text = outcome.equals("ok") ? Json.object("code", 1, "userId", Users.userId(), "token", Users.token())
                                       : Json.object("code", 0, "msg", "sign-in refused");
    StandIn.later(StandIn.delayOf("googleweb"), () -> {
      StandIn.callback("GoogleLoginWeb", text, () -> {
        if (callback != null) callback.onReceiveValue(text);
      });
    });
  }
}

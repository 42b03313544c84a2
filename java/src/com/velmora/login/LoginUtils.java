package com.velmora.login;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/** Sign-out, the friend finder and photo and video uploads. */
public class LoginUtils {
  private static final String CLS = "com.velmora.login.LoginUtils";
  private static final String RECEIVER = "FennickMobile";

  public LoginUtils() {}

  public static void loginOutToGoogle(PlayerActivity activity) {
    StandIn.record(CLS, "loginOutToGoogle", activity);
    StandIn.reply("login", RECEIVER, "signOut", Json.object("code", 1));
  }

  public static void loginOutToFacebook() {
    StandIn.record(CLS, "loginOutToFacebook");
  }

  public static void openFriendFinderDeepLink(PlayerActivity activity) {
    StandIn.record(CLS, "openFriendFinderDeepLink", activity);
    StandIn.reply("share", RECEIVER, "facebookFriendFinderResult", Json.object("code", 1));
  }

  public static void uploadPhoto(PlayerActivity activity, String path) {
    StandIn.record(CLS, "uploadPhoto", activity, path);
    StandIn.reply("share", RECEIVER, "facebookUploadComplete", Json.object("code", 1, "path", path));
  }

  public static void uploadVideo(PlayerActivity activity, String path) {
    StandIn.record(CLS, "uploadVideo", activity, path);
    StandIn.reply("share", RECEIVER, "facebookUploadComplete", Json.object("code", 1, "path", path));
  }
}

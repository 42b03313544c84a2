package org.wrenfel.standin;

import java.util.UUID;

/** The signed-in user that the stand-ins hand out: "login.userId", "login.userName". */
public final class Users {
  private Users() {}

  public static String userId() {
    return StandIn.setting("login.userId", "standin-user-1");
  }

  public static String userName() {
    return StandIn.setting("login.userName", "Stand-in Player");
  }

  /** A fresh sign-in token. */
  public static String token() {
    return UUID.randomUUID().toString();
  }
}

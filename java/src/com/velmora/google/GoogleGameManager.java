package com.velmora.google;

import java.io.IOException;
import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;
import org.wrenfel.standin.StandInFiles;

/**
 * The games service: sign-in ("games.login": ok, refuse or never), cloud saves and leaderboards
 * kept in files under the app's data folder, so they survive a restart. "games.noManager" true
 * makes getInstance answer null; "games.available" is what isGooglePlayServicesAvailable answers.
 */
public final class GoogleGameManager {
  private static final String CLS = "com.velmora.google.GoogleGameManager";
  private static final String RECEIVER = "FennickMobile";
  private static final GoogleGameManager INSTANCE = new GoogleGameManager();

  private GoogleGameManager() {}

  public static GoogleGameManager getInstance() {
    StandIn.record(CLS, "getInstance");
    return StandIn.settingBool("games.noManager", false) ? null : INSTANCE;
  }

  public static int isGooglePlayServicesAvailable() {
    StandIn.record(CLS, "isGooglePlayServicesAvailable");
    return (int) StandIn.settingLong("games.available", 0);
  }

  private static void answer(String message, String text) {
    StandIn.reply("games", RECEIVER, message, text);
  }

  public void loginGame(PlayerActivity activity) {
    StandIn.record(CLS, "loginGame", activity);
    String outcome = StandIn.setting("games.login", "ok");
    if (outcome.equals("never")) return;
    if (outcome.equals("ok")) {
      answer("loginGame", Json.object("code", 1, "playerId", StandIn.setting("games.playerId", "standin-player-1"),
          "displayName", StandIn.setting("login.userName", "Stand-in Player")));
    } else {
      answer("loginGame", Json.object("code", 0, "msg", "sign-in refused"));
    }
  }

  public void loadGame(PlayerActivity activity, String name) {
    StandIn.record(CLS, "loadGame", activity, name);
    try {
      String data = StandInFiles.read("saves", name);
      answer("loadGame", data == null ? Json.object("code", 0, "name", name, "msg", "no saved game")
                                      : Json.object("code", 1, "name", name, "data", data));
    } catch (IOException e) {
      answer("loadGame", Json.object("code", 0, "name", name, "msg", e.getMessage()));
    }
  }

  public void saveGame(PlayerActivity activity, String name, String data) {
    StandIn.record(CLS, "saveGame", activity, name, data);
    try {
      StandInFiles.write("saves", name, data);
      answer("saveGame", Json.object("code", 1, "name", name));
    } catch (IOException e) {
      answer("saveGame", Json.object("code", 0, "name", name, "msg", e.getMessage()));
    }
  }

  public void showLeaderBoard() {
    StandIn.record(CLS, "showLeaderBoard");
  }

  public void showLeaderBoard(String id, int timeSpan) {
    StandIn.record(CLS, "showLeaderBoard", id, timeSpan);
  }

  public void loadLeaderBoard(String id, int timeSpan) {
    StandIn.record(CLS, "loadLeaderBoard", id, timeSpan);
    try {
      String best = StandInFiles.read("leaderboards", id);
      answer("PlayerLeaderboardScore", best == null
          ? Json.object("code", 0, "id", id, "timeSpan", timeSpan, "msg", "no score")
          : Json.object("code", 1, "id", id, "timeSpan", timeSpan, "score", Long.parseLong(best.trim())));
    } catch (IOException | NumberFormatException e) {
      answer("PlayerLeaderboardScore", Json.object("code", 0, "id", id, "msg", e.getMessage()));
    }
  }

  /** Keeps the best score of each leaderboard. */
  public void submitLeaderBoardScore(String id, long score) {
    StandIn.record(CLS, "submitLeaderBoardScore", id, score);
    try {
      synchronized (INSTANCE) {
        String best = StandInFiles.read("leaderboards", id);
        if (best == null || Long.parseLong(best.trim()) < score) StandInFiles.write("leaderboards", id, Long.toString(score));
      }
    } catch (IOException | NumberFormatException e) {
      throw new IllegalStateException("cannot keep the score of " + id + ": " + e.getMessage(), e);
    }
  }
}

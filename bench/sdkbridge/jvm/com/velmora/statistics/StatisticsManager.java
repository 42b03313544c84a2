package com.velmora.statistics;

/** Reports with empty bodies. */
public final class StatisticsManager {
  private StatisticsManager() {}

  public static void startLevel(String levelName) {}
}

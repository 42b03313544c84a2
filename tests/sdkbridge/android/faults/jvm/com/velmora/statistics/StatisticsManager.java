package com.velmora.statistics;

import org.wrenfel.sdkfaults.Record;

/** Statistics whose revenue report fails in Java; levels work. */
public final class StatisticsManager {
  private StatisticsManager() {}

  public static void pay(double cash, double coin, int source) {
    Record.add("pay");
    throw new IllegalArgumentException("revenue refused");
  }

  public static void startLevel(String levelName) {
    Record.add("startLevel");
  }
}

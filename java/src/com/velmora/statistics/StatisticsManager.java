package com.velmora.statistics;

import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/** Analytics reports: each is recorded and posted as one JSON event to "analytics.url". */
public final class StatisticsManager {
  private static final String CLS = "com.velmora.statistics.StatisticsManager";

  private StatisticsManager() {}

  private static void report(String method, Object... args) {
    StandIn.record(CLS, method, args);
    StringBuilder list = new StringBuilder("[");
    for (int i = 0; i < args.length; ++i) list.append(i > 0 ? "," : "").append(Json.value(args[i]));
    org.wrenfel.standin.Events.post(Json.object("source", "statistics", "event", method, "args",
        new Json.Raw(list.append(']').toString())));
  }

  public static void pay(double cash, double coin, int source) { report("pay", cash, coin, source); }
  public static void pay(double cash, String itemName, int amount, double price, int source) {
    report("pay", cash, itemName, amount, price, source);
  }
  public static void buyProduct(double price, String productId) { report("buyProduct", price, productId); }
  public static void buy(String itemName, int amount, double price) { report("buy", itemName, amount, price); }
  public static void use(String itemName, int amount, double price) { report("use", itemName, amount, price); }
  public static void bonus(double coin, int source) { report("bonus", coin, source); }
  public static void bonus(String itemName, int amount, double price, int source) {
    report("bonus", itemName, amount, price, source);
  }
  public static void startLevel(String levelName) { report("startLevel", levelName); }
  public static void finishLevel(String levelName) { report("finishLevel", levelName); }
  public static void failLevel(String levelName) { report("failLevel", levelName); }
  public static void customEvent(String key, String label) { report("customEvent", key, label); }
  public static void customEventFacebook(String key, String label) { report("customEventFacebook", key, label); }
  public static void customEventFirebase(String key, String label) { report("customEventFirebase", key, label); }
  public static void customEventAf(String key, String label) { report("customEventAf", key, label); }
  public static void customEventUm(String key, String label) { report("customEventUm", key, label); }
  public static void faceBookLogEvent(String key, double valueToSum, String label) {
    report("faceBookLogEvent", key, valueToSum, label);
  }
}

package com.zvk.appsflyer;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.Events;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/** Attribution events and revenue reports, posted to "analytics.url". */
public final class AppsflyerService {
  private static final String CLS = "com.zvk.appsflyer.AppsflyerService";

  private AppsflyerService() {}

  public static void SetCustomerIdAndLogSession(PlayerActivity activity, String cuid) {
    StandIn.record(CLS, "SetCustomerIdAndLogSession", activity, cuid);
    Events.post(Json.object("source", "attribution", "event", "session", "customerId", cuid));
  }

  public static void LogEvent(PlayerActivity activity, String eventId, String map) {
    StandIn.record(CLS, "LogEvent", activity, eventId, map);
    Events.post(Json.object("source", "attribution", "event", eventId, "values", map));
  }

  public static void Purchase(PlayerActivity activity, double revenue, String currency, String productId) {
    StandIn.record(CLS, "Purchase", activity, revenue, currency, productId);
    Events.post(Json.object("source", "attribution", "event", "purchase", "revenue", revenue, "currency", currency,
        "productId", productId));
  }

  public static void Purchase(PlayerActivity activity, String revenue, String currency, String productId) {
    StandIn.record(CLS, "Purchase", activity, revenue, currency, productId);
    Events.post(Json.object("source", "attribution", "event", "purchase", "revenue", revenue, "currency", currency,
        "productId", productId));
  }
}

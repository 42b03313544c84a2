package org.wrenfel.standin;

/** Analytics and attribution events, posted to the analytics server of the settings. */
public final class Events {
  private Events() {}

  public static void post(String json) {
    StandInHttp.postEvent(json);
  }

  /** Events whose post failed (no connection or an error status). */
  public static int failed() {
    return StandInHttp.failedEvents.get();
  }
}

package org.wrenfel.standin;

/** Analytics and attribution events, posted to the analytics server of the settings. */
public final class Events {
  private Events() {}

  public static void post(String json) {
    StandInHttp.postEvent(json);
  }

  /** Waits until count event posts have finished (since the start); false when timeoutMs passed first. */
  public static boolean awaitFinished(int count, long timeoutMs) throws InterruptedException {
    long end = System.nanoTime() + java.util.concurrent.TimeUnit.MILLISECONDS.toNanos(timeoutMs);
    synchronized (StandInHttp.finishedEvents) {
      while (StandInHttp.finishedEvents.get() < count) {
        long left = end - System.nanoTime();
        if (left <= 0) return false;
        java.util.concurrent.TimeUnit.NANOSECONDS.timedWait(StandInHttp.finishedEvents, left);
      }
      return true;
    }
  }

  public static int finished() {
    return StandInHttp.finishedEvents.get();
  }

  /** Events whose post failed (no connection or an error status). */
  public static int failed() {
    return StandInHttp.failedEvents.get();
  }
}

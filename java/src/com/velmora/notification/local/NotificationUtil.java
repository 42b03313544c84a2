package com.velmora.notification.local;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Timer;
import java.util.TimerTask;
import java.util.concurrent.ConcurrentHashMap;
import org.wrenfel.standin.Json;
import org.wrenfel.standin.StandIn;

/**
 * Local notifications on a Java timer: each fires after its delay in seconds (one second lasts
 * "notification.secondMs" milliseconds, 1000 by default) unless it is cancelled first. A new
 * notification with the id of a pending one replaces it. Fired notifications are listed by fired().
 */
public final class NotificationUtil {
  private static final String CLS = "com.velmora.notification.local.NotificationUtil";
  private static final Timer TIMER = new Timer("standin-notifications", true);
  private static final Map<Integer, TimerTask> pending = new ConcurrentHashMap<>();
  private static final List<String> fired = new ArrayList<>();

  private NotificationUtil() {}

  public static void SetLocalNotification(int id, String title, String content, int delayTime) {
    StandIn.record(CLS, "SetLocalNotification", id, title, content, delayTime);
    TimerTask task = new TimerTask() {
      @Override
      public void run() {
        if (!pending.remove(id, this)) return;
        synchronized (fired) {
          fired.add(Json.object("id", id, "title", title, "content", content));
          fired.notifyAll();
        }
      }
    };
    TimerTask old = pending.put(id, task);
    if (old != null) old.cancel();
    long delay = Math.max(0, (long) delayTime) * StandIn.settingLong("notification.secondMs", 1000);
    TIMER.schedule(task, delay);
  }

  public static void CancelLocalNotification(int id) {
    StandIn.record(CLS, "CancelLocalNotification", id);
    TimerTask task = pending.remove(id);
    if (task != null) task.cancel();
  }

  public static void CancelAllLocalNotification() {
    StandIn.record(CLS, "CancelAllLocalNotification");
    for (Integer id : pending.keySet()) {
      TimerTask task = pending.remove(id);
      if (task != null) task.cancel();
    }
    synchronized (fired) {
      fired.clear();
    }
  }

  public static int pendingCount() {
    return pending.size();
  }

  /** Waits until at least count notifications fired; false when timeoutMs passed first. */
  public static boolean awaitFired(int count, long timeoutMs) throws InterruptedException {
    long end = System.nanoTime() + java.util.concurrent.TimeUnit.MILLISECONDS.toNanos(timeoutMs);
    synchronized (fired) {
      while (fired.size() < count) {
        long left = end - System.nanoTime();
        if (left <= 0) return false;
        java.util.concurrent.TimeUnit.NANOSECONDS.timedWait(fired, left);
      }
      return true;
    }
  }

  /** The notifications that fired, as a JSON array. */
  public static String fired() {
    synchronized (fired) {
      return "[" + String.join(",", fired) + "]";
    }
  }
}

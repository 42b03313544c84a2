package org.wrenfel.standin;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Properties;
import java.util.Set;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import org.wrenfel.engine.EngineMessages;
import org.wrenfel.engine.Player;

/**
 * What the SDK stand-ins share: their settings, the thread they answer on, the record of every
 * call they received and of every message they sent.
 *
 * <p>Settings come from a properties file: the system property "wrenfel.settings" at start, or
 * {@link #configure} later. Keys: "delay.ms" (default 10) and "delay.KIND.ms" per kind of answer;
 * "reply.drop" (message or callback names, comma-separated, that are never sent); the keys each
 * stand-in documents.
 */
public final class StandIn {
  private StandIn() {}

  private static volatile Properties settings = Player.readSettings(System.getProperty("wrenfel.settings"));
  private static volatile Set<String> dropped = dropList(settings);
  private static final List<String> calls = new ArrayList<>();
  private static final List<String> sent = new ArrayList<>();
  private static ScheduledExecutorService worker = newWorker();
  private static final Object lock = new Object();

  private static ScheduledExecutorService newWorker() {
    return Executors.newSingleThreadScheduledExecutor(r -> {
      Thread t = new Thread(r, "standin-sdk");
      t.setDaemon(true);
      return t;
    });
  }

  private static Set<String> dropList(Properties p) {
    Set<String> out = new HashSet<>();
    for (String name : p.getProperty("reply.drop", "").split(",")) {
      if (!name.isBlank()) out.add(name.trim());
    }
    return out;
  }

  /**
   * Reads the settings file at path (null or empty: no settings) and starts afresh: the records
   * are cleared, pending answers are dropped and every stand-in forgets its state.
   */
  public static void configure(String path) {
    Properties next = Player.readSettings(path);
    ScheduledExecutorService old;
    synchronized (lock) {
      settings = next;
      dropped = dropList(next);
      calls.clear();
      sent.clear();
      old = worker;
      worker = newWorker();
      lock.notifyAll();
    }
    old.shutdownNow();
    Player.restart(path);
    com.velmora.advert.VelmoraAdManager.resetForTests();
    com.velmora.core.VelmoraSdk.resetForTests();
    com.velmora.notification.local.NotificationUtil.CancelAllLocalNotification();
    com.velmora.api.ApiManager.resetForTests();
    com.zvk.sdkbase.BaseGameCenter.resetForTests();
    synchronized (lock) {
      calls.clear();
    }
  }

  public static String setting(String key, String fallback) {
    return settings.getProperty(key, fallback);
  }

  public static long settingLong(String key, long fallback) {
    String v = settings.getProperty(key);
    if (v == null || v.isBlank()) return fallback;
    return Long.parseLong(v.trim());
  }

  public static boolean settingBool(String key, boolean fallback) {
    String v = settings.getProperty(key);
    return v == null || v.isBlank() ? fallback : Boolean.parseBoolean(v.trim());
  }

  /** The delay of an answer of this kind: "delay.KIND.ms", else "delay.ms". */
  public static long delayOf(String kind) {
    return settingLong("delay." + kind + ".ms", settingLong("delay.ms", 10));
  }

  /** Records a call that a stand-in received. */
  public static void record(String cls, String method, Object... args) {
    StringBuilder b = new StringBuilder();
    b.append("{\"class\":").append(Json.quote(cls)).append(",\"method\":").append(Json.quote(method));
    b.append(",\"args\":[");
    for (int i = 0; i < args.length; ++i) {
      if (i > 0) b.append(',');
      b.append(Json.value(args[i]));
    }
    b.append("]}");
    synchronized (lock) {
      calls.add(b.toString());
      lock.notifyAll();
    }
  }

  /** Every call received since the last configure or clear, as a JSON array. */
  public static String calls() {
    synchronized (lock) {
      return "[" + String.join(",", calls) + "]";
    }
  }

  /** Every engine message sent since the last configure or clear, as a JSON array. */
  public static String sent() {
    synchronized (lock) {
      return "[" + String.join(",", sent) + "]";
    }
  }

  public static void clearRecords() {
    synchronized (lock) {
      calls.clear();
      sent.clear();
    }
  }

  /** Whether answers of this name are never sent. */
  public static boolean isDropped(String name) {
    return dropped.contains(name);
  }

  /** Runs the task on the stand-ins' thread after delayMs. */
  public static void later(long delayMs, Runnable task) {
    synchronized (lock) {
      worker.schedule(task, Math.max(0, delayMs), TimeUnit.MILLISECONDS);
    }
  }

  /** Sends an engine message after the delay of its kind, unless its name is dropped. */
  public static void reply(String kind, String object, String method, String text) {
    later(delayOf(kind), () -> send(object, method, text));
  }

  /** Sends an engine message now (on the calling thread), unless its name is dropped. */
  public static void send(String object, String method, String text) {
    if (isDropped(method)) return;
    EngineMessages.send(object, method, text);
    synchronized (lock) {
      sent.add("{\"object\":" + Json.quote(object) + ",\"method\":" + Json.quote(method) + ",\"text\":"
          + Json.quote(text) + "}");
      lock.notifyAll();
    }
  }

  /**
   * Answers a callback (run on the calling thread) unless its name is dropped, then records the
   * answer as a message to the object "callback".
   */
  public static void callback(String name, String text, Runnable call) {
    if (isDropped(name)) return;
    call.run();
    synchronized (lock) {
      sent.add("{\"object\":\"callback\",\"method\":" + Json.quote(name) + ",\"text\":" + Json.quote(text) + "}");
      lock.notifyAll();
    }
  }

  /** Waits until at least count messages have been sent; false when timeoutMs passed first. */
  public static boolean awaitSent(int count, long timeoutMs) throws InterruptedException {
    long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
    synchronized (lock) {
      while (sent.size() < count) {
        long left = end - System.nanoTime();
        if (left <= 0) return false;
        TimeUnit.NANOSECONDS.timedWait(lock, left);
      }
      return true;
    }
  }

  /** Waits until at least count calls have been recorded; false when timeoutMs passed first. */
  public static boolean awaitCalls(int count, long timeoutMs) throws InterruptedException {
    long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
    synchronized (lock) {
      while (calls.size() < count) {
        long left = end - System.nanoTime();
        if (left <= 0) return false;
        TimeUnit.NANOSECONDS.timedWait(lock, left);
      }
      return true;
    }
  }

  static List<String> csv(String text) {
    List<String> out = new ArrayList<>();
    if (text == null) return out;
    for (String part : Arrays.asList(text.split(","))) {
      if (!part.isBlank()) out.add(part.trim());
    }
    return out;
  }
}

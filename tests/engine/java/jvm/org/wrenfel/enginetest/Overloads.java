package org.wrenfel.enginetest;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicLong;

/** Methods and fields that the interop tests call by name. */
public class Overloads {
  public static final int LIMIT = 42;
  public static String label = "static label";
  public static String nullLabel = null;
  public static long bigValue = 1L << 40;
  public final int count = 3;
  public final String name = "instance";
  public final boolean flag = true;

  public static String which(int v) { return "int"; }
  public static String which(long v) { return "long"; }
  public static String which(double v) { return "double"; }
  public static String which(boolean v) { return "boolean"; }
  public static String which(String v) { return "String"; }
  public static String which(CharSequence v) { return "CharSequence"; }
  public static String which(Object v) { return "Object"; }

  public static String widen(long v) { return "long"; }
  public static String widen(double v) { return "double"; }

  public static String boxed(Integer v) { return "Integer"; }
  public static String boxed(Object v) { return "Object"; }

  public static String mix(long v) { return "long"; }
  public static String mix(Integer v) { return "Integer"; }

  public static String onlyObject(Object v) { return v == null ? "null" : v.getClass().getSimpleName() + ":" + v; }

  public static String amb(int a, double b) { return "int,double"; }
  public static String amb(double a, int b) { return "double,int"; }

  public static int unbox(int v) { return v + 1; }
  public static Integer boxedSeven() { return 7; }
  public static Object nothing() { return null; }

  public static int sum(int a, int b) { return a + b; }
  public static long big(long a) { return a * 2; }
  public static double half(int a) { return a / 2.0; }
  public static boolean not(boolean a) { return !a; }
  public static String echo(String s) { return s; }
  public static int length(String s) { return s == null ? -1 : s.length(); }
  public static String emoji() { return "\uD83D\uDE00 \u00e9\u4e2d\u0000end"; }
  public static List<String> list() { return new ArrayList<>(List.of("a", "b")); }

  public int add(int a, int b) { return a + b + count; }
  public String concat(String a, String b) { return a + "|" + b; }

  public static void fail(String message) { throw new IllegalStateException(message); }
  public static void failChecked() throws java.io.IOException { throw new java.io.IOException("disk gone"); }
  public static int failWithoutMessage() { throw new NullPointerException(); }

  /** A callback that the proxy tests implement. */
  public interface Callback {
    int onValue(int code, String text);
  }

  /** Calls the callback from many threads at once; returns the sum of its results. */
  public static long callFromThreads(Callback callback, int threads, int calls) throws InterruptedException {
    AtomicLong total = new AtomicLong();
    CountDownLatch start = new CountDownLatch(1);
    List<Thread> started = new ArrayList<>();
    for (int t = 0; t < threads; ++t) {
      final int id = t;
      Thread thread = new Thread(() -> {
        try {
          start.await();
        } catch (InterruptedException e) {
          return;
        }
        for (int i = 0; i < calls; ++i) total.addAndGet(callback.onValue(id, "t" + id + "-" + i));
      });
      thread.start();
      started.add(thread);
    }
    start.countDown();
    for (Thread thread : started) thread.join();
    return total.get();
  }

  /** Calls the callback once and turns what it throws into text. */
  public static String callCatching(Callback callback) {
    try {
      return "returned " + callback.onValue(1, null);
    } catch (RuntimeException e) {
      return e.getClass().getName() + ": " + e.getMessage();
    }
  }

  /** Live threads whose name is name. */
  public static int threadsNamed(String name) {
    int n = 0;
    for (Thread t : Thread.getAllStackTraces().keySet()) {
      if (t.getName().equals(name)) ++n;
    }
    return n;
  }
}

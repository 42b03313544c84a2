package org.wrenfel.enginebench;

import org.wrenfel.engine.EngineMessages;

/** What the interop benchmark calls. */
public final class Calls {
  private Calls() {}

  public static int sum(int a, int b) {
    return a + b;
  }

  public static String echo(String s) {
    return s;
  }

  /** Sends count messages from a new Java thread and waits for it; returns the nanoseconds taken. */
  public static long sendFromThread(String object, String method, int count) throws InterruptedException {
    long[] took = new long[1];
    Thread t = new Thread(() -> {
      long start = System.nanoTime();
      for (int i = 0; i < count; ++i) EngineMessages.send(object, method, "m");
      took[0] = System.nanoTime() - start;
    }, "bench-sender");
    t.start();
    t.join();
    return took[0];
  }
}

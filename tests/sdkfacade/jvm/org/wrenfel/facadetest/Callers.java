package org.wrenfel.facadetest;

import com.zvk.data.IJavaCallback;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;

/** Calls a game SDK callback from Java threads of its own, as the SDK does. */
public final class Callers {
  private Callers() {}

  /** A thread that starts the callers together, each calling with (t, "t-i"), and waits for them. */
  public static Thread start(IJavaCallback callback, int threads, int calls) {
    Thread joiner = new Thread(() -> {
      CountDownLatch go = new CountDownLatch(1);
      List<Thread> started = new ArrayList<>();
      for (int t = 0; t < threads; ++t) {
        final int id = t;
        Thread thread = new Thread(() -> {
          try {
            go.await();
          } catch (InterruptedException e) {
            return;
          }
          for (int i = 0; i < calls; ++i) callback.onReceiveValue(id, id + "-" + i);
        }, "facade-caller-" + t);
        thread.start();
        started.add(thread);
      }
      go.countDown();
      for (Thread thread : started) {
        try {
          thread.join();
        } catch (InterruptedException e) {
          return;
        }
      }
    }, "facade-callers");
    joiner.start();
    return joiner;
  }

  /** As start, and waits until every call was made. */
  public static void callFromThreads(IJavaCallback callback, int threads, int calls) throws InterruptedException {
    start(callback, threads, calls).join();
  }
}

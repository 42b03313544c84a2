package org.wrenfel.sdkfaults;

import java.util.ArrayList;
import java.util.List;

/** The calls that the faulty SDK classes received, by method name, in order. */
public final class Record {
  private static final List<String> calls = new ArrayList<>();

  private Record() {}

  public static synchronized void add(String method) {
    calls.add(method);
  }

  public static synchronized String calls() {
    return String.join(",", calls);
  }

  public static synchronized void clear() {
    calls.clear();
  }
}

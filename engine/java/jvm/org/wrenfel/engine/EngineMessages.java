package org.wrenfel.engine;

/**
 * Text messages from Java to a named engine object. Callable from any Java thread: the engine
 * queues the message and delivers it on its main thread at the start of the next frame, in the
 * order sent. A null text arrives as the empty text.
 */
public final class EngineMessages {
  private EngineMessages() {}

  public static void send(String object, String method, String text) {
    if (object == null || method == null) {
      throw new IllegalArgumentException("an engine message needs an object name and a method name");
    }
    post0(object, method, text);
  }

  private static native void post0(String object, String method, String text);
}

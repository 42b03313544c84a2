package org.wrenfel.enginetest;

import org.wrenfel.engine.EngineMessages;

/** Sends engine messages from Java threads of its own. */
public final class MessageSender {
  private MessageSender() {}

  /** Sends count messages "0".."count-1" to object/method from a new thread; waits for it. */
  public static void sendFromThread(String object, String method, int count) throws InterruptedException {
    Thread thread = new Thread(() -> {
      for (int i = 0; i < count; ++i) EngineMessages.send(object, method, Integer.toString(i));
    }, "message-sender");
    thread.start();
    thread.join();
  }

  public static void send(String object, String method, String text) {
    EngineMessages.send(object, method, text);
  }
}

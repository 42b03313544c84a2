package com.velmora.notification.local;

/** Present only so that the bridge's set-up binds. */
public final class NotificationUtil {
  private NotificationUtil() {}
}

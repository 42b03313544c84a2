package com.velmora.core;

/** Present only so that the bridge's set-up binds. */
public final class VelmoraSdk {
  private VelmoraSdk() {}
}

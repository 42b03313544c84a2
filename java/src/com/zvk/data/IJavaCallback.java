package com.zvk.data;

/** A result of the game SDK: code 1 is success with its value, any other code a failure and why. */
public interface IJavaCallback {
  void onReceiveValue(int code, String value);
}

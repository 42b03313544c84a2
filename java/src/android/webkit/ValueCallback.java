package android.webkit;

/** One value handed back by the game SDK's web sign-in. */
public interface ValueCallback<T> {
  void onReceiveValue(T value);
}

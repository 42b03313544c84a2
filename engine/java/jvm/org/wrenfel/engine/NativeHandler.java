package org.wrenfel.engine;

import java.lang.ref.Cleaner;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;

/**
 * The invocation handler behind every proxy that the engine makes: each interface call goes to
 * the native handler registered under {@code handle}. The native handler lives as long as the
 * proxy can be reached from Java; the cleaner releases it once the proxy has been collected.
 * The methods of Object are answered here, so proxies can sit in Java collections.
 */
final class NativeHandler implements InvocationHandler {
  private static final Cleaner CLEANER = Cleaner.create();

  private final long handle;

  private NativeHandler(long handle) {
    this.handle = handle;
  }

  static Object create(long handle, String[] interfaceNames) throws ClassNotFoundException {
    ClassLoader loader = Thread.currentThread().getContextClassLoader();
    if (loader == null) loader = ClassLoader.getSystemClassLoader();
    Class<?>[] interfaces = new Class<?>[interfaceNames.length];
    for (int i = 0; i < interfaceNames.length; ++i) {
      interfaces[i] = Class.forName(interfaceNames[i], false, loader);
    }
    NativeHandler handler = new NativeHandler(handle);
    Object proxy = Proxy.newProxyInstance(loader, interfaces, handler);
    CLEANER.register(proxy, () -> release0(handle));
    return proxy;
  }

  @Override
  public Object invoke(Object proxy, Method method, Object[] args) throws Throwable {
    if (method.getDeclaringClass() == Object.class) {
      switch (method.getName()) {
        case "equals":
          return proxy == args[0];
        case "hashCode":
          return System.identityHashCode(proxy);
        default:
          return "NativeProxy@" + Integer.toHexString(System.identityHashCode(proxy));
      }
    }
    Object result = invoke0(handle, method.getName(), args == null ? new Object[0] : args);
    Class<?> type = method.getReturnType();
    if (result == null && type.isPrimitive() && type != void.class) {
      if (type == boolean.class) return Boolean.FALSE;
      if (type == char.class) return Character.valueOf((char) 0);
      if (type == long.class) return Long.valueOf(0);
      if (type == double.class) return Double.valueOf(0);
      if (type == float.class) return Float.valueOf(0);
      return Integer.valueOf(0);
    }
    return result;
  }

  private static native Object invoke0(long handle, String method, Object[] args);

  private static native void release0(long handle);
}

package org.wrenfel.engine;

import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;

/** An app's meta-data values by key. */
public final class MetaData {
  private final Map<String, String> values;

  MetaData(Map<String, String> values) {
    this.values = Collections.unmodifiableMap(new LinkedHashMap<>(values));
  }

  /** The value of key, or null when the app declares none. */
  public String getString(String key) {
    return values.get(key);
  }
}

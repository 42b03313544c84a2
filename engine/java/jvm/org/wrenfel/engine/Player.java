package org.wrenfel.engine;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Properties;

/**
 * The engine's player on the Java side. It holds the current activity, made from the player's
 * settings file (the system property "wrenfel.settings"): "app.packageName", "app.dataFolder" and
 * one "meta.KEY" entry per meta-data value.
 */
public final class Player {
  private Player() {}

  public static volatile PlayerActivity currentActivity = makeActivity(System.getProperty("wrenfel.settings"));

  public static PlayerActivity getCurrentActivity() {
    return currentActivity;
  }

  /** Replaces the current activity with one made from the settings file at path (null: none). */
  public static PlayerActivity restart(String settingsPath) {
    currentActivity = makeActivity(settingsPath);
    return currentActivity;
  }

  /** The properties of a settings file; an empty set when path is null or empty. */
  public static Properties readSettings(String path) {
    Properties properties = new Properties();
    if (path == null || path.isEmpty()) return properties;
    try (InputStream in = Files.newInputStream(Path.of(path))) {
      properties.load(new java.io.InputStreamReader(in, java.nio.charset.StandardCharsets.UTF_8));
    } catch (IOException e) {
      throw new IllegalStateException("cannot read the settings file " + path + ": " + e.getMessage(), e);
    }
    return properties;
  }

  private static PlayerActivity makeActivity(String settingsPath) {
    Properties settings = readSettings(settingsPath);
    Map<String, String> meta = new LinkedHashMap<>();
    for (String key : settings.stringPropertyNames()) {
      if (key.startsWith("meta.")) meta.put(key.substring(5), settings.getProperty(key));
    }
    String dataFolder = settings.getProperty("app.dataFolder", System.getProperty("java.io.tmpdir"));
    return new PlayerActivity(settings.getProperty("app.packageName", "org.wrenfel.game"), dataFolder, meta);
  }
}

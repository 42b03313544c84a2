package org.wrenfel.engine;

import java.util.Map;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The player's activity: what the SDKs take as their host. It reports the app's package name,
 * gives access to the installed-app records (with the meta-data of the player's settings) and
 * hides the loading screen.
 */
public final class PlayerActivity {
  private final String packageName;
  private final String dataFolder;
  private final InstalledApps installedApps;
  private volatile boolean loadingShown = true;
  private final AtomicInteger hideLoadingCalls = new AtomicInteger();

  PlayerActivity(String packageName, String dataFolder, Map<String, String> metaData) {
    this.packageName = packageName;
    this.dataFolder = dataFolder;
    this.installedApps = new InstalledApps(packageName, metaData);
  }

  public String getPackageName() {
    return packageName;
  }

  public InstalledApps getPackageManager() {
    return installedApps;
  }

  /** The app's private data folder. */
  public String getDataFolder() {
    return dataFolder;
  }

  public void hideLoading() {
    loadingShown = false;
    hideLoadingCalls.incrementAndGet();
  }

  public boolean isLoadingShown() {
    return loadingShown;
  }

  public int hideLoadingCount() {
    return hideLoadingCalls.get();
  }
}

package org.wrenfel.engine;

import java.util.Map;

/** The installed-app records that an activity can look up: here, the player's own app. */
public final class InstalledApps {
  /** Asks getApplicationInfo for the app's meta-data. */
  public static final int GET_META_DATA = 0x80;

  /** Raised for a package that is not installed. */
  public static final class UnknownPackageException extends Exception {
    private static final long serialVersionUID = 1L;

    public UnknownPackageException(String packageName) {
      super(packageName);
    }
  }

  private final String packageName;
  private final MetaData metaData;

  InstalledApps(String packageName, Map<String, String> metaData) {
    this.packageName = packageName;
    this.metaData = new MetaData(metaData);
  }

  public AppRecord getApplicationInfo(String packageName, int flags) throws UnknownPackageException {
    if (!this.packageName.equals(packageName)) throw new UnknownPackageException(packageName);
    return new AppRecord(packageName, (flags & GET_META_DATA) != 0 ? metaData : null);
  }
}

package org.wrenfel.engine;

/** What an installed app declares; metaData is null unless it was asked for. */
public final class AppRecord {
  public final String packageName;
  public final MetaData metaData;

  AppRecord(String packageName, MetaData metaData) {
    this.packageName = packageName;
    this.metaData = metaData;
  }
}

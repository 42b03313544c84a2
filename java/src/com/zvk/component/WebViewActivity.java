package com.zvk.component;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.StandIn;

/** The game SDK's web view: the page is recorded. */
public final class WebViewActivity {
  private WebViewActivity() {}

  public static void openHtml(PlayerActivity activity, String url, Object extra) {
    StandIn.record("com.zvk.component.WebViewActivity", "openHtml", activity, url, extra);
  }
}

package com.velmora.webview;

import org.wrenfel.engine.PlayerActivity;
import org.wrenfel.standin.StandIn;

/** The maker's web view: a page opens ("webviewDidOpen") and, one delay later, closes ("webviewDidClose"). */
public class WebViewUtil {
  public WebViewUtil() {}

  public static void openHtml(PlayerActivity activity, String url) {
    StandIn.record("com.velmora.webview.WebViewUtil", "openHtml", activity, url);
    long delay = StandIn.delayOf("webview");
    StandIn.later(delay, () -> StandIn.send("FennickMobile", "webviewDidOpen", url));
    StandIn.later(2 * delay, () -> StandIn.send("FennickMobile", "webviewDidClose", url));
  }
}

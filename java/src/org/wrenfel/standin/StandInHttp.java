package org.wrenfel.standin;

import java.io.IOException;
import java.io.InputStream;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.time.Duration;
import java.util.concurrent.CompletableFuture;
import javax.net.ssl.SSLContext;
import javax.net.ssl.TrustManagerFactory;

/**
 * JSON posts of the stand-ins over java.net.http. Certificates are checked: the system's trust
 * store, or only the certificates of the PEM file named by the setting "tls.caFile".
 */
public final class StandInHttp {
  private StandInHttp() {}

  private static HttpClient client;
  private static String clientCaFile;

  public static synchronized HttpClient client() {
    String caFile = StandIn.setting("tls.caFile", "");
    if (client != null && caFile.equals(clientCaFile)) return client;
    HttpClient.Builder builder =
        HttpClient.newBuilder().connectTimeout(Duration.ofMillis(StandIn.settingLong("http.connectTimeoutMs", 10000)));
    if (!caFile.isEmpty()) builder.sslContext(trusting(caFile));
    client = builder.build();
    clientCaFile = caFile;
    return client;
  }

  private static SSLContext trusting(String caFile) {
    try (InputStream in = Files.newInputStream(Path.of(caFile))) {
      KeyStore store = KeyStore.getInstance(KeyStore.getDefaultType());
      store.load(null, null);
      int n = 0;
      for (Certificate cert : CertificateFactory.getInstance("X.509").generateCertificates(in)) {
        store.setCertificateEntry("ca" + n++, cert);
      }
      TrustManagerFactory tmf = TrustManagerFactory.getInstance(TrustManagerFactory.getDefaultAlgorithm());
      tmf.init(store);
      SSLContext context = SSLContext.getInstance("TLS");
      context.init(null, tmf.getTrustManagers(), null);
      return context;
    } catch (IOException | java.security.GeneralSecurityException e) {
      throw new IllegalStateException("cannot use the certificates of " + caFile + ": " + e.getMessage(), e);
    }
  }

  /** Posts the JSON body; the future holds the reply body, or fails with the transport error. */
  public static CompletableFuture<HttpResponse<String>> postJson(String url, String body) {
    HttpRequest request = HttpRequest.newBuilder(URI.create(url))
        .timeout(Duration.ofMillis(StandIn.settingLong("http.timeoutMs", 30000)))
        .header("Content-Type", "application/json;charset=utf-8")
        .POST(HttpRequest.BodyPublishers.ofString(body, StandardCharsets.UTF_8))
        .build();
    return client().sendAsync(request, HttpResponse.BodyHandlers.ofString(StandardCharsets.UTF_8));
  }

  /** Posts an analytics or attribution event to "analytics.url" when it is set; failures are only counted. */
  public static void postEvent(String body) {
    String url = StandIn.setting("analytics.url", "");
    if (url.isEmpty()) return;
    postJson(url, body).whenComplete((reply, error) -> {
      if (error != null || reply.statusCode() >= 300) failedEvents.incrementAndGet();
      synchronized (finishedEvents) {
        finishedEvents.incrementAndGet();
        finishedEvents.notifyAll();
      }
    });
  }

  /** Event posts that have finished, successfully or not. */
  public static final java.util.concurrent.atomic.AtomicInteger finishedEvents =
      new java.util.concurrent.atomic.AtomicInteger();

  public static final java.util.concurrent.atomic.AtomicInteger failedEvents = new java.util.concurrent.atomic.AtomicInteger();
}

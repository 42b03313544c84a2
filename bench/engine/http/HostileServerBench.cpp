// What a hostile loopback server costs the client, each scenario in a process of its own so that
// its peak resident memory is its own, beside an idle process forked the same way (the anchor):
//   - a package update whose one package the server sends without end;
//   - the catalog's digest request (with the catalog's digest limit) against a 2 GiB digest file;
//   - the longest pump (the HTTP client's share of a frame) with 1,000 requests in flight, against
//     a 60 fps frame.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Package/PackageConfig.h"
#include "Package/PackageLoader.h"
#include "Package/PackageManifest.h"
#include "Package/PackageUpdater.h"
#include "Utility/CoroutineRunner.h"
#include "Utility/Hash.h"
#include "engine/catalog/CatalogSettings.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "tools/server/LoopbackServer.h"

namespace {

namespace fs = std::filesystem;
using namespace Wrenfel;
using namespace Wrenfel::Package;
using Clock = std::chrono::steady_clock;

constexpr int kFlood = 1000;
// The manifests, the old local file and the faulted server path all use this one name, so they
// have to agree on it.
const std::string kPackage(40, 'a');

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The JSON is joined by hand without escaping, so version and hash must not hold quotes or
// backslashes.
std::string ManifestText(const std::string& version, const std::string& hash) {
  return "{\"AppVersion\": \"1.0.0\", \"Version\": \"" + version + "\", \"PackageHash\": {\"" + kPackage +
         "\": \"" + hash + "\"}}";
}

// An exitCode of -1 means that the child did not exit by itself, for example because a signal
// ended it.
struct Outcome {
  double peakMb = 0;
  int exitCode = -1;
};

// Runs scenario in a child process; its exit code tells whether it went as expected (0).
Outcome InChild(const std::function<int()>& scenario) {
  // Text still in the buffer would be copied by fork and printed a second time when the child
  // flushes.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int code = scenario();
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors the child inherited from the parent. It
    // does not flush stdio either, hence the flush just before.
    _exit(code);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so an earlier scenario with a higher peak cannot
  // hide a later one.
  wait4(pid, &status, 0, &usage);
  // Linux gives ru_maxrss in kilobytes, so 65,536 becomes 64 MB.
  return {static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct UpdateHost : engine::Component {};

// The settings changed here are process-wide, but they live in the child and leave the other
// scenarios alone. The local manifest is one version behind the server's and lists another digest
// for the package.
int EndlessPackageUpdate(const fs::path& root, const testserver::LoopbackServer& server) {
  engine::Application::SetDataFolder((root / "data").string());
  PackageConfig::EnablePackageMode = true;
  PackageConfig::DownloadRetryCount = 1;
  PackageConfig::UpdateUrl = {server.BaseUrl()};
  const std::string local = ManifestText("1.0.0.1", Hash::MD5Sum("old"));
  WriteFile(root / "data" / "Packages" / kPackage, "old");
  WriteFile(root / "data" / "Packages.manifest", local);
  PackageLoader::PackageManifest = PackageManifest::Parse(local);

  // Empty until the update calls back, which keeps "no result" apart from success and failure.
  std::optional<bool> result;
  auto* host = engine::Object::Create("UpdateHost")->AddComponent<UpdateHost>();
  auto start = Clock::now();
  host->StartTask(PackageUpdater::UpdatePackage([&](bool ok) { result = ok; }));
  while (!result && Clock::now() < start + std::chrono::seconds(60)) engine::Engine::Step();
  std::printf("  update against an endless package: %s after %.2f s (package limit %llu MB)\n",
              !result   ? "no result"
              : *result ? "succeeded"
                        : "failed",
              std::chrono::duration<double>(Clock::now() - start).count(),
              static_cast<unsigned long long>(PackageConfig::MaxPackageBytes >> 20));
  // The expected end is a reported failure. An empty optional does not equal false, so running out
  // of the 60 seconds returns 1, as a success does.
  return result == false ? 0 : 1;
}

int HugeCatalogDigest(const testserver::LoopbackServer& server) {
  auto request = engine::HttpRequest::Get(server.Url("/catalog.hash"));
  // Time and size limits come from default catalog settings, so a change of those defaults changes
  // what is measured here.
  request->SetTimeout(engine::CatalogSettings{}.catalogRequestTimeoutSeconds);
  request->SetMaxBodyBytes(engine::CatalogSettings{}.catalogDigestMaxBytes);
  request->Send();
  while (!request->IsDone()) engine::HttpClient::Pump();
  std::printf("  catalog digest of 2 GiB: %s\n", request->Response().error.c_str());
  // The codes are turned round on purpose: the digest is meant to be refused, so a download that
  // succeeds is the unexpected case.
  return request->Response().succeeded ? 1 : 0;
}

// All the requests are sent before the first pump, so the pumps start with the full load. The
// vector keeps the requests alive until their responses are read at the end.
int Flood(const testserver::LoopbackServer& server) {
  std::vector<std::unique_ptr<engine::HttpRequest>> requests;
  for (int i = 0; i < kFlood; ++i) {
    requests.push_back(engine::HttpRequest::Get(server.Url("/small")));
    requests.back()->SetTimeout(60);
    requests.back()->Send();
  }
  std::vector<double> pumps;
  auto start = Clock::now();
  while (engine::HttpClient::ActiveCount() > 0) {
    auto pumpStart = Clock::now();
    engine::HttpClient::Pump();
    pumps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pumpStart).count());
  }
  // The copy is sorted and pumps keeps its order, because the first pump is printed on its own.
  std::vector<double> sorted = pumps;
  std::sort(sorted.begin(), sorted.end());
  // back() and front() need at least one recorded pump, so the loop above must have run.
  const double longest = sorted.back();
  // Integer indexes stay inside the list: 50 pumps give 50 * 99 / 100 = 49, the last one, and 500
  // give 495.
  std::printf("  pumps: %zu, median %.2f ms, 99th percentile %.2f ms, first %.2f ms\n", pumps.size(),
              sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], pumps.front());
  int failed = 0;
  for (auto& r : requests) failed += r->Response().succeeded ? 0 : 1;
  std::printf("  %d requests: all done after %.2f s, %d failed, longest pump %.2f ms\n", kFlood,
              std::chrono::duration<double>(Clock::now() - start).count(), failed, longest);
  std::printf("ratio: longest pump with %d requests in flight, ms = %.2f (goal <= 16)\n", kFlood, longest);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("wrenfel-hostile-bench-" + std::to_string(::getpid()));
  WriteFile(root / "server" / "Packages.manifest", ManifestText("1.0.0.2", std::string(32, 'b')));
  // The digest covers the manifest's exact text, so both ManifestText calls must keep the same
  // arguments.
  WriteFile(root / "server" / "Packages.manifest.hash",
            Hash::MD5Sum(ManifestText("1.0.0.2", std::string(32, 'b'))));
  testserver::LoopbackServer server(testserver::ServerOptions{.root = root / "server"});
  server.AddFile("/small", std::string(512, 's'));
  server.SetFault("/Packages/" + kPackage, {.endless = true});
  // 2 << 30 is 2,147,483,648, one more than a 32-bit int holds, hence the 64-bit type.
  server.SetFault("/catalog.hash", {.bodyBytes = std::uint64_t{2} << 30});
  // The server runs in the parent, and the children reach it over loopback. Its own memory growth
  // therefore stays out of their peaks, and it must run until the last child has ended.
  server.Start();

  std::printf("hostile loopback server, each scenario in its own process\n");
  // The idle child starts from the same parent image, so subtracting its peak leaves roughly what
  // a scenario added: 40 MB against 12 MB idle would print 28.
  const Outcome idle = InChild([] { return 0; });
  const Outcome update = InChild([&] { return EndlessPackageUpdate(root, server); });
  const Outcome digest = InChild([&] { return HugeCatalogDigest(server); });
  const Outcome flood = InChild([&] { return Flood(server); });
  server.Stop();
  // With an error code the cleanup reports a failed removal there instead of throwing, and the
  // figures still get printed.
  std::error_code ignored;
  fs::remove_all(root, ignored);

  std::printf("  peak resident: idle %.1f MB, update %.1f MB, catalog digest %.1f MB, flood %.1f MB\n",
              idle.peakMb, update.peakMb, digest.peakMb, flood.peakMb);
  // A scenario that went otherwise is only reported here and does not change the exit code. The
  // flood's ratio line is missing below because its child has already printed it.
  for (const Outcome* o : {&update, &digest, &flood})
    if (o->exitCode != 0) std::printf("  a scenario did not go as expected (exit %d)\n", o->exitCode);
  std::printf(
      "ratio: peak resident MB over the idle process, update against an endless package = %.1f (goal <= "
      "64)\n",
      update.peakMb - idle.peakMb);
  std::printf(
      "ratio: peak resident MB over the idle process, catalog check of a 2 GiB digest = %.1f (goal <= 16)\n",
      digest.peakMb - idle.peakMb);
  return 0;
}

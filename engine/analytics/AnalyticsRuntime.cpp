#include "engine/analytics/AnalyticsRuntime.h"

#include <map>
#include <mutex>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/FrameHooks.h"

namespace engine::analytics::detail {

namespace {

struct Runtime {
  std::unique_ptr<AnalyticsInstance> defaultInstance = std::make_unique<AnalyticsInstance>();
  std::map<std::string, std::unique_ptr<AnalyticsInstance>, std::less<>> named;
  int hookId = 0;
  // Owned by the hook: the engine dropping its hooks (a test's reset) drops this too, and the
  // next use sees the hook is gone.
  std::weak_ptr<int> hookAlive;
  int listenerId = 0;
  bool listening = false;
};

// Never destroyed: an upload still in flight at exit must not outlive the HTTP client's own
// state in the order of static destruction.
Runtime& R() {
  static Runtime* runtime = new Runtime;
  return *runtime;
}

// Crash reports arrive on whatever thread logged; the hook hands them on, on the main thread.
std::mutex crashMutex;
std::vector<std::string> crashReports;

void PumpAll() {
  std::vector<std::string> crashes;
  {
    std::lock_guard lock(crashMutex);
    crashes.swap(crashReports);
  }
  for (const auto& reason : crashes) ForEachInstance([&](AnalyticsInstance& i) { i.Crashed(reason); });
  ForEachInstance([](AnalyticsInstance& i) { i.Pump(); });
}

}  // namespace

AnalyticsInstance& DefaultInstance() {
  EnsurePump();
  return *R().defaultInstance;
}

AnalyticsInstance* FindInstance(std::string_view appId) {
  if (appId.empty() || appId == R().defaultInstance->AppId()) return &DefaultInstance();
  auto it = R().named.find(appId);
  return it == R().named.end() ? nullptr : it->second.get();
}

void ClearNamedInstances() { R().named.clear(); }

AnalyticsInstance& AddNamedInstance(const std::string& appId) {
  EnsurePump();
  auto& slot = R().named[appId];
  if (!slot) slot = std::make_unique<AnalyticsInstance>(appId);
  return *slot;
}

void ForEachInstance(const std::function<void(AnalyticsInstance&)>& visit) {
  visit(*R().defaultInstance);
  for (auto& [id, instance] : R().named) visit(*instance);
}

void EnsurePump() {
  Runtime& r = R();
  if (!r.hookAlive.expired()) return;
  auto alive = std::make_shared<int>(0);
  r.hookAlive = alive;
  r.hookId = AddFrameHook([alive] { PumpAll(); });
}

void EnsureCrashListener() {
  Runtime& r = R();
  if (r.listening) return;
  r.listening = true;
  r.listenerId = Console::AddListener([](const std::string& message, const std::string&, LogType type) {
    if (type != LogType::Exception) return;
    std::lock_guard lock(crashMutex);
    // A loop of failures between two pumps is reported once per message up to this bound.
    if (crashReports.size() < 100) crashReports.push_back(message);
  });
}

void Reset() {
  Runtime& r = R();
  if (!r.hookAlive.expired()) RemoveFrameHook(r.hookId);
  if (r.listening) Console::RemoveListener(r.listenerId);
  r = Runtime{};
  std::lock_guard lock(crashMutex);
  crashReports.clear();
}

}  // namespace engine::analytics::detail

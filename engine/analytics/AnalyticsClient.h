#pragma once
// The event analytics client: a component on the analytics object, configured by its template,
// and the process-wide instances it reports through.
//
//   { "type": "engine.analytics.AnalyticsClient",
//     "fields": { "tokens": [ { "appId": "", "serverUrl": "https://...", "mode": "normal",
//                               "timeZone": "UTC" } ] } }
//
// Tokens (AnalyticsToken.h) are the editor-set settings; code may change them (the server
// address, for instance) before Initialize. Initialize binds one instance per token: the first
// token to the default instance, the others to instances of their own app identifier. The
// default instance exists from the start (Default() is never null), so events tracked before
// Initialize wait in its queue and go to the server it is then given.
//
// Pause, resume and quit notifications of the component feed the automatic events of every
// instance; the engine console's exceptions feed the crash event (AutoEvents.h). Uploads advance in
// a frame hook of the client's own; nothing waits on the network.
// Main thread only (the console listener only queues what it hears, from any thread).
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "engine/analytics/AnalyticsInstance.h"
#include "engine/analytics/AnalyticsToken.h"
#include "engine/core/Component.h"
#include "engine/core/Resources.h"

namespace engine::analytics {

class AnalyticsClient : public Component, public Configurable {
 public:
  std::vector<AnalyticsToken> Tokens;

  // "tokens": an array of token objects. Throws std::invalid_argument on a bad shape.
  void Configure(const nlohmann::json& fields) override;

  // Binds the instances to the tokens, as they are now. Without tokens it is an error on the
  // console and the default instance keeps waiting. Calling it again applies the tokens again.
  void Initialize();

  // The default instance: the one an empty app identifier names.
  static AnalyticsInstance* Default();
  // The instance of an app identifier (empty: the default one), or nullptr when no token of the
  // initialised client names it.
  static AnalyticsInstance* Instance(std::string_view appId);

  // Tests only: drops every instance, queued events, the frame hook and the console listener.
  static void ResetForTests();

 protected:
  void OnPaused(bool paused) override;
  void OnQuitting() override;
};

// Registers the client's component type, so object templates can name it. Call it again after
// the engine's registry was reset.
void RegisterAnalyticsTypes();

}  // namespace engine::analytics

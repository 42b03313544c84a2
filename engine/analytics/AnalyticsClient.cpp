/*
 * Turns the configured tokens into bound analytics instances and passes the app's pause and quit
 * notifications on to them. Configure replaces the token list, and Initialize then binds the
 * instances. These belong to the runtime behind the detail functions and not to the component, so
 * the static lookups work without a client object.
 */
#include "engine/analytics/AnalyticsClient.h"

#include <set>
#include <stdexcept>

#include "engine/analytics/AnalyticsRuntime.h"
#include "engine/core/ComponentTypes.h"
#include "engine/core/Console.h"
#include "engine/core/ProcessState.h"

namespace engine::analytics {

void AnalyticsClient::Configure(const nlohmann::json& fields) {
  auto it = fields.find("tokens");
  if (it == fields.end()) return;
  if (!it->is_array()) throw std::invalid_argument("\"tokens\" must be an array of token objects");
  // The list is built aside and moved in at the end, so a token that throws leaves the old Tokens
  // untouched.
  std::vector<AnalyticsToken> tokens;
  for (const auto& token : *it) tokens.push_back(AnalyticsToken::FromJson(token));
  Tokens = std::move(tokens);
}

void AnalyticsClient::Initialize() {
  if (Tokens.empty()) {
    Console::Error("Analytics: the client on \"" + Name() + "\" has no token; events wait unsent");
    return;
  }
  detail::DefaultInstance().Bind(Tokens.front());
  // Named instances are rebuilt from the list, so a repeated call keeps none for a token that is
  // gone.
  detail::ClearNamedInstances();
  // Starting with the first identifier keeps the default instance from being bound twice: "a",
  // "b", "a" binds two instances and leaves out token 2.
  std::set<std::string> seen{Tokens.front().appId};
  for (std::size_t i = 1; i < Tokens.size(); ++i) {
    const AnalyticsToken& token = Tokens[i];
    if (token.appId.empty() || !seen.insert(token.appId).second) {
      Console::Error("Analytics: token " + std::to_string(i) + " repeats the app identifier \"" +
                     token.appId + "\" and is left out");
      continue;
    }
    detail::AddNamedInstance(token.appId).Bind(token);
  }
  detail::EnsureCrashListener();
}

AnalyticsInstance* AnalyticsClient::Default() { return &detail::DefaultInstance(); }

AnalyticsInstance* AnalyticsClient::Instance(std::string_view appId) { return detail::FindInstance(appId); }

void AnalyticsClient::ResetForTests() { detail::Reset(); }

namespace {
const engine::ProcessState::Holder holder{"engine::analytics::AnalyticsClient",
                                          engine::ProcessState::Stage::Services,
                                          &AnalyticsClient::ResetForTests};
}  // namespace

void AnalyticsClient::OnPaused(bool paused) {
  detail::ForEachInstance([paused](AnalyticsInstance& i) { i.AppPaused(paused); });
}

void AnalyticsClient::OnQuitting() {
  detail::ForEachInstance([](AnalyticsInstance& i) { i.AppQuitting(); });
}

void RegisterAnalyticsTypes() { ComponentTypes::Register<AnalyticsClient>(); }

}  // namespace engine::analytics

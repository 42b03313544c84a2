#include "tools/player/BootReport.h"

#include "Locale/Localization.h"
#include "engine/analytics/AnalyticsClient.h"
#include "engine/core/Application.h"
#include "launcher/Analytics/AnalyticsInitializer.h"

namespace player {

using Wrenfel::Locale::Localization;

void BootReport::OnCreated() {
  localeSubscription_ = Localization::OnLocalize.Add([this] {
    if (Io == nullptr) return;
    // The locale is set right after the analytics start, often in the same frame.
    ReportAnalytics();
    Io->Write("Locale " + Localization::LocaleCode().value_or("") + " (system language " +
              engine::LanguageName(engine::Application::SystemLanguage()) + ")\n");
  });
}

void BootReport::OnFrame() { ReportAnalytics(); }

void BootReport::ReportAnalytics() {
  if (analyticsReported_ || Io == nullptr) return;
  // Looked up, not asked for: the accessor would make an instance before the chain does.
  auto* initializer = engine::FindFirst<AnalyticsInitializer>();
  if (initializer == nullptr || !initializer->IsInitialized()) return;
  analyticsReported_ = true;
  auto* client = initializer->GetComponent<engine::analytics::AnalyticsClient>();
  const std::string server =
      client != nullptr && !client->Tokens.empty() ? client->Tokens.front().serverUrl : "";
  if (server.empty() || initializer->ServerList.empty()) {
    Io->Write("Analytics: no server is set up (no analytics template?); events wait unsent\n");
    return;
  }
  Io->Write("Analytics server " + server + " (chosen from " + std::to_string(initializer->ServerList.size()) +
            " hosts)\n");
}

void BootReport::OnDestroying() { Localization::OnLocalize.Remove(localeSubscription_); }

}  // namespace player

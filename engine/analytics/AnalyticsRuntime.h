#pragma once
// Internal to the analytics client: the process-wide instances, the upload hook and the crash
// listener.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/analytics/AnalyticsInstance.h"

namespace engine::analytics::detail {

AnalyticsInstance& DefaultInstance();
// The named instance (empty: the default one), or nullptr.
AnalyticsInstance* FindInstance(std::string_view appId);
// Drops the instances of the non-default tokens before a new binding.
void ClearNamedInstances();
AnalyticsInstance& AddNamedInstance(const std::string& appId);
void ForEachInstance(const std::function<void(AnalyticsInstance&)>& visit);

// Puts the upload hook in place (again, when the engine has dropped it).
void EnsurePump();
// Starts hearing the console's exceptions for the crash event.
void EnsureCrashListener();

void Reset();

}  // namespace engine::analytics::detail

/*
 * Collects reset functions and runs them by stage, then by name. Registration only appends; each
 * run sorts its own copy, so the order in which translation units were initialised does not
 * matter. Holders lists names through the same sort, so it matches the order of ResetAll.
 */
#include "engine/core/ProcessState.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>

namespace engine {
namespace {

struct Entry {
  std::string name;
  ProcessState::Stage stage;
  ProcessState::ResetFunction reset;
};

// Function-local, so holders in any translation unit can join during static initialisation.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

std::vector<Entry> Ordered() {
  auto entries = Entries();
  // The stage decides first and the name only breaks ties, so "b" in System precedes "a" in Core.
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    return std::tie(a.stage, a.name) < std::tie(b.stage, b.name);
  });
  return entries;
}

}  // namespace

ProcessState::Holder::Holder(const char* name, Stage stage, ResetFunction reset) {
  Entries().push_back({name, stage, reset});
}

void ProcessState::ResetAll() {
  for (const auto& entry : Ordered()) entry.reset();
}

void ProcessState::Reset(std::initializer_list<Stage> stages) {
  for (const auto& entry : Ordered())
    if (std::ranges::find(stages, entry.stage) != stages.end()) entry.reset();
}

std::vector<std::string> ProcessState::Holders() {
  std::vector<std::string> names;
  for (const auto& entry : Ordered()) names.push_back(entry.name);
  return names;
}

}  // namespace engine

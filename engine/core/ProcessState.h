#pragma once
// Process-wide state, put back as a fresh process finds it (for tests).
//
// Every holder of process-wide state (a static class, a service, a part of the engine core)
// joins the registry once, from its own .cpp, with a static registration:
//
//   namespace { const engine::ProcessState::Holder holder{
//       "Wrenfel::Log", engine::ProcessState::Stage::System, &Log::ResetForTests}; }
//
// ResetAll runs every reset, a stage at a time in the order of Stage, and within a stage in the
// order of the holders' names. The stages go from the top layer down, so a holder is reset
// before the holders it builds on: the system's static classes first, then the platform's
// services, the HTTP client, the engine's objects with the tasks they host, and last the rest of
// the engine core. engine::testing::EngineTest calls ResetAll before and after every test.
// Holders join at static initialisation; ResetAll runs on the main thread.
#include <initializer_list>
#include <string>
#include <vector>

namespace engine {

class ProcessState {
 public:
  enum class Stage {
    System,    // the system's static classes (launcher, locale, package store, log ...)
    Services,  // platform services over the core: content catalog, analytics, code modules
    Http,      // the HTTP client, which the services above use
    World,     // engine objects and the tasks they host
    Core,      // the rest of the engine core: waits, hooks, messages, scenes, settings, clocks
  };
  using ResetFunction = void (*)();

  // Joins the registry for the life of the process.
  class Holder {
   public:
    Holder(const char* name, Stage stage, ResetFunction reset);
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
  };

  // Resets every holder that joined.
  static void ResetAll();
  // Resets the holders of the given stages only, in the same order as ResetAll.
  static void Reset(std::initializer_list<Stage> stages);
  // The holders' names in the order ResetAll resets them.
  static std::vector<std::string> Holders();
};

}  // namespace engine

#pragma once
// The rewrite of the content catalog's remote bundle addresses: every back-slash in the address of
// a remote bundle becomes a slash, so such addresses hold slashes only. Everything else the
// catalog resolves keeps its identifier.
//
// The rewrite is installed once per process by the start-up hook, right after the first scene has
// loaded: after the creation calls of that scene's components and before their start calls, so
// it is in place before the boot chain checks for content. It replaces any rewrite set before.
// Main thread only.
#include <string>

namespace engine {
class Location;
}

class IDTransformer {
 public:
  // Arms the start-up hook; the player calls this before it loads the first scene. Arming it
  // again, or after the rewrite was installed, does nothing.
  static void RegisterStartupHook();

  // Tests only: forgets that the hook was armed or has run.
  static void ResetForTests();

 private:
  // Run by the start-up hook.
  static void SetInternalIdTransform();
  // The identifier the catalog uses for a location.
  static std::string MyCustomTransform(const engine::Location& location);
};

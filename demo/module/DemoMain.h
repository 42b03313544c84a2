#pragma once
// The demo game's first scene, "DemoMain", which takes over from the boot scene. Like a game's
// loading screen it signs the player in and brings the data packages up to date, and then shows
// what it read through them:
//   0. the SDK step (DemoSdk.h): the sign-in through the game SDK facade and at the account
//      service, then a rewarded video through the SDK bridge, each answer printed as a line;
//   1. the shipped package set is extracted into the data folder (skipped once it is there);
//   2. the package set is updated from the package server, with the store's tips and a progress
//      bar in the terminal;
//   3. the locale is read again, so the greeting comes from the packages now in force;
//   4. it prints the greeting, the first item of the item table (Tables/Items.bytes, read through
//      the package store) and the content release the catalog delivered;
//   5. it quits with 0, or with 1 as soon as a step fails.
#include <string>

#include "Utility/Event.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"

namespace demo {

class DemoMain : public engine::Component {
 public:
  static constexpr const char* kItemTable = "Tables/Items.bytes";
  static constexpr const char* kItemTableBuildId = "DemoItems";

 protected:
  void OnStarted() override;
  void OnDestroying() override;

 private:
  engine::Task<> Run();
  engine::Task<bool> UpdatePackages();
  bool ShowTexts();
  engine::Task<> ShowContentRelease();

  Wrenfel::ScopedConnection tipsSubscription_;
  Wrenfel::ScopedConnection progressSubscription_;
};

}  // namespace demo

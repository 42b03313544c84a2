#pragma once
// The player's boot scene: the first scene it loads. The start-up chain replaces what it holds.
namespace player {

inline constexpr const char* kBootSceneName = "Boot";

// Registers the boot scene under kBootSceneName.
void RegisterBootScene();

}  // namespace player

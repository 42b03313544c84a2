#pragma once
// What the player sets up before the boot scene runs, from its options: the system language, the
// certificates HTTPS trusts, the content catalog's key and remote content base, and the content
// server the package settings point at.
#include <optional>
#include <string>

#include "tools/player/PlayerOptions.h"

namespace player {

// The content catalog's "{RemoteContentBase}" placeholder.
inline constexpr const char* kRemoteContentBaseVariable = "RemoteContentBase";
// The catalog key's file in the resources folder when --catalog-key does not name one.
inline constexpr const char* kDefaultCatalogKeyFile = "catalog-key.pem";

// Returns an error text when a setting cannot be applied (a key file that cannot be read).
std::optional<std::string> ApplySettings(const PlayerOptions& options);

// The package settings' remote content base moved from the build's content server root to
// root (an empty root keeps the build's): the settings are filled for this build first, as the
// boot chain's first step would fill them.
void PointAtContentServer(const std::string& root);

}  // namespace player

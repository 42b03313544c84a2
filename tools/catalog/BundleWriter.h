#pragma once
// Writes one bundle archive from its description: "bundle.json" first, then each asset's bytes
// under "assets/<n><extension>" in description order, every entry with the same fixed time and
// attributes, so the same sources always give the same bytes (and the same digest).
#include <filesystem>
#include <string>

#include "engine/core/Outcome.h"
#include "tools/catalog/ContentDescription.h"

namespace catalogtool {

engine::Outcome<std::string> WriteBundle(const BundleDescription& bundle,
                                         const std::filesystem::path& contentFolder);

// Width and height from a PNG header; fails for anything else.
engine::Outcome<engine::SpriteRect> PngBounds(std::string_view bytes);

}  // namespace catalogtool

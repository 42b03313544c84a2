#pragma once
// Internal to the code-module runtime: the check that bytes about to run came through the signed
// content catalog.
//
// A text asset is only a name and bytes; anything could have made one. So before a module runs,
// its asset is looked up in the catalog in use (whose signature the catalog checked), the bundle
// the catalog names for it is read again from where the catalog keeps it (the shipped folder or
// the download cache) and checked against the size and SHA-256 the signed catalog records for it,
// and the asset's entry in that bundle must hold exactly the bytes given.
#include "engine/catalog/Assets.h"
#include "engine/core/Outcome.h"

namespace engine::modules::detail {

Outcome<void> VerifyCatalogAsset(const TextAsset& asset);

}  // namespace engine::modules::detail

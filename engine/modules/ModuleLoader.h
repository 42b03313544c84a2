#pragma once
// Game modules: shared libraries that arrive as text assets of the content catalog and register
// their component types and scenes with the engine (ModuleApi.h).
//
// LoadModule runs a module only when its bytes came through the signed catalog: the asset must be
// a text asset of the catalog in use, and its bytes those of the bundle whose size and SHA-256
// the signed catalog records (CatalogTrust.h). Then, in this order, each failing with a clear
// error and without a crash:
//   - the same bytes loaded before in this process: refused, naming the module they loaded as;
//   - the bytes are checked to be a shared library for this processor;
//   - the library is opened from memory; its symbols bind against the player's;
//   - it must export the module API version this player runs, and the entry point;
//   - the entry point declares the module and hands over its types and scenes;
//   - a module of that full name loaded before, or a type or scene name already taken: refused,
//     and nothing of the module is registered.
// A module that loaded stays for the life of the process (its code backs the components it
// registered).
//
// The executable that loads modules must export its symbols to them; linking this library sets
// that up for executables.
// Main thread only.
#include <string>
#include <vector>

#include "engine/catalog/Assets.h"
#include "engine/core/Outcome.h"

namespace engine::modules {

// The module's full name ("<name> <version>"), or the reason it was not loaded.
Outcome<std::string> LoadModule(const TextAsset& asset);

// Full names of the modules loaded so far, in name order.
std::vector<std::string> LoadedModules();

// Tests only: forgets the loaded modules and metadata images. Libraries stay mapped (their code
// may still be referenced); loading the same bytes again maps a fresh copy.
void ResetForTests();

}  // namespace engine::modules

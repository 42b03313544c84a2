/*
 * Waits through a frame hook for the first loaded scene, then hands the content catalog a function
 * that rewrites bundle identifiers; file-level flags shared by these steps keep the set-up from
 * running twice.
 */
#include "launcher/IDTransformer.h"

#include <algorithm>

#include "engine/catalog/ContentCatalog.h"
#include "engine/catalog/Location.h"
#include "engine/catalog/ResourceType.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/ProcessState.h"
#include "engine/core/Scenes.h"

namespace {

bool armed = false;
bool installed = false;
// 0 means no hook was added, so a reset has nothing to remove.
int hookId = 0;

}  // namespace

void IDTransformer::RegisterStartupHook() {
  if (armed || installed) return;
  armed = true;
  // Frame hooks run right after the frame's scene load, before the start calls.
  hookId = engine::AddFrameHook([] {
    // Until a scene load has been counted, the hook stays in place and tries again next frame.
    if (installed || engine::Scenes::LoadCount() == 0) return;
    SetInternalIdTransform();
    engine::RemoveFrameHook(hookId);
  });
}

void IDTransformer::ResetForTests() {
  if (hookId != 0) engine::RemoveFrameHook(hookId);
  armed = false;
  installed = false;
  hookId = 0;
}

namespace {
const engine::ProcessState::Holder holder{"IDTransformer", engine::ProcessState::Stage::System,
                                          &IDTransformer::ResetForTests};
}  // namespace

void IDTransformer::SetInternalIdTransform() {
  installed = true;
  engine::ContentCatalog::SetInternalIdTransform(&IDTransformer::MyCustomTransform);
}

std::string IDTransformer::MyCustomTransform(const engine::Location& location) {
  std::string id = location.InternalId();
  // The prefix test also matches "https" but is case-sensitive; a bundle identifier ending in
  // "a\b" then ends in "a/b", while a local path keeps its back-slashes.
  if (location.Type() == engine::ResourceType::Bundle && id.starts_with("http"))
    std::ranges::replace(id, '\\', '/');
  return id;
}

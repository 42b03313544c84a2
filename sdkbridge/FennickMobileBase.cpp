#include "sdkbridge/FennickMobileBase.h"

#include "engine/core/Object.h"
#include "engine/core/ProcessState.h"
#include "sdkbridge/FennickMobileManger.h"
#include "sdkbridge/FennickMobileServicesBase.h"

// Defined here, not in the header: a game module compiled against the header then binds to the
// player's one copy instead of keeping a hidden one of its own.
bool FennickMobileBase::isDebug = false;

void FennickMobileBase::InitManager() {
  if (FennickMobileManger::Instance() == nullptr)
    engine::Object::Create("FennickMobile")->AddComponent<FennickMobileManger>();
  FennickMobileServicesBase::InitManager();
}

std::string FennickMobileBase::AdPositionName(AdPosition position) {
  switch (position) {
    case AdPosition::TopLeft:
      return "TopLeft";
    case AdPosition::TopCenter:
      return "TopCenter";
    case AdPosition::TopRight:
      return "TopRight";
    case AdPosition::Centered:
      return "Centered";
    case AdPosition::BottomLeft:
      return "BottomLeft";
    case AdPosition::BottomCenter:
      return "BottomCenter";
    case AdPosition::BottomRight:
      return "BottomRight";
  }
  return std::to_string(static_cast<std::int32_t>(position));
}

namespace {
const engine::ProcessState::Holder holder{"FennickMobileBase", engine::ProcessState::Stage::System,
                                          &FennickMobileBase::ResetForTests};
}  // namespace

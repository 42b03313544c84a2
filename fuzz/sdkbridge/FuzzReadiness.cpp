// Arbitrary bytes as the text of the Java side's rewarded-video readiness message, delivered to the
// receiver "FennickMobile" through the message queue as on the phone: the readiness event is
// raised exactly once, with a dictionary only for a JSON object; a text that is not JSON is an
// error line, never a thrown error or a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/MessageQueue.h"
#include "engine/core/Object.h"
#include "sdkbridge/FennickMobileManger.h"

namespace {

struct Seen {
  int raised = 0;
  bool dictionary = false;
  int errors = 0;
  int exceptions = 0;
};

Seen& Current() {
  static Seen seen;
  return seen;
}

void SetUp() {
  engine::Console::SetEcho(false);
  engine::Console::AddListener([](const std::string&, const std::string&, engine::LogType type) {
    if (type == engine::LogType::Error) ++Current().errors;
    if (type == engine::LogType::Exception) ++Current().exceptions;
  });
  auto* receiver = engine::Object::Create("FennickMobile")->AddComponent<FennickMobileManger>();
  receiver->MhasRewardedVideoEvent += [](const std::optional<FennickMobileManger::Dictionary>& d) {
    ++Current().raised;
    Current().dictionary = d.has_value();
    // A subscriber that reads what it got.
    if (d)
      for (const auto& [key, value] : *d) (void)(key.size() + value.is_object());
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUp(), true);
  (void)ready;
  Current() = Seen{};
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::MessageQueue::Post("FennickMobile", "hasRewardedVideo", text);
  engine::Engine::Step();
  const Seen& seen = Current();
  if (seen.raised != 1 || seen.exceptions != 0) std::abort();
  if (seen.errors > 1 || (seen.errors == 1 && seen.dictionary)) std::abort();
  if (text.empty() && (seen.errors != 0 || seen.dictionary)) std::abort();
  return 0;
}

// Logs through a sink of its own and computes with Fix64; exits 0 when the sink got the line.
#include <memory>
#include <string>
#include <vector>

#include "FixMath/Fix64.h"
#include "Log/Log.h"

namespace {

class Collect final : public Wrenfel::Logger {
 public:
  void WriteLog(Wrenfel::LogLevel, const std::string& message) override { lines.push_back(message); }
  std::vector<std::string> lines;
};

}  // namespace

int main() {
  auto sink = std::make_shared<Collect>();
  Wrenfel::Log::AddLogger(sink);
  const Fix64 half = Fix64::One / Fix64(2);
  Wrenfel::Log::Infof("half of one is raw {0}", half.RawValue());
  if (sink->lines.size() != 1) return 1;
  // The line is the time stamp, one blank and the text.
  const std::string& line = sink->lines.front();
  const std::string text = line.substr(line.find(' ') + 1);
  return text == "half of one is raw 2048" ? 0 : 1;
}

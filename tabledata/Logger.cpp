#include "tabledata/Logger.h"

#include <stdexcept>
#include <vector>

namespace quillet {

namespace {

std::vector<std::shared_ptr<LogTarget>>& Targets() {
  static std::vector<std::shared_ptr<LogTarget>> targets;
  return targets;
}

}  // namespace

void Logger::AddTarget(std::shared_ptr<LogTarget> target) {
  if (!target) throw std::invalid_argument("A log target must not be null");
  Targets().push_back(std::move(target));
}

void Logger::ClearTargets() { Targets().clear(); }

void Logger::Write(LogLevel level, const std::string& msg) {
  for (const auto& target : Targets()) target->WriteLog(level, msg);
}

}  // namespace quillet

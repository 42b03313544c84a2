#pragma once

#include "tabledata/LogTarget.h"

namespace quillet {

// The table tool's debugger sink. This system attaches no debugger output, so it drops every
// line like the base sink.
class DebuggerTarget : public LogTarget {
 public:
  void WriteLog(LogLevel level, const std::string& msg) override {}
};

}  // namespace quillet

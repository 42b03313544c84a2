#pragma once

#include <cstdint>

namespace quillet {

// Result of DataReader::ReadHeader: OK, or the first header check that failed.
enum class FileState : int32_t {
  OK = 0,
  InvalidTag = 1,
  InvalidVersion = 2,
  InvalidType = 3,
  InvalidData = 4,
};

}  // namespace quillet

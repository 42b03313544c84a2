#pragma once

#include <stdexcept>

namespace quillet {

// A read that would pass the end of the current record (or of the body). Nothing has been
// consumed by the refused read.
class OutOfBoundError : public std::runtime_error {
 public:
  OutOfBoundError() : std::runtime_error("Out of struct bound") {}
};

// A read that needs bytes beyond the end of the stream itself; only possible when a reader was
// given a bound past the stream's end.
class EndOfStreamError : public std::runtime_error {
 public:
  EndOfStreamError() : std::runtime_error("Read past the end of the table stream") {}
};

}  // namespace quillet

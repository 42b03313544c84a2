#pragma once
// The error of an arithmetic operation that has no result for its operands (a square root of a
// negative number, an arcsine outside -1 to 1). what() is the message the operation documents.
#include <stdexcept>

namespace Wrenfel {

class ArithmeticError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Wrenfel

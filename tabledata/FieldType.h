#pragma once

#include <cstdint>

namespace quillet {

// The table tool's field kinds, kept with the reader for the generated code's sake; the reader
// itself never looks at them. Internal: DataReader.h does not include this header.
enum class FieldType : int32_t {
  None = 0,
  Int32 = 1,
  Int64 = 2,
  UInt32 = 3,
  UInt64 = 4,
  Float = 5,
  String = 6,
  Bool = 7,
  Enum = 8,
  Struct = 9,
};

}  // namespace quillet

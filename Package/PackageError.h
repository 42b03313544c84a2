#pragma once
// The error of the package store for bytes it cannot use: a package file that does not open as
// a zip archive after deciphering, an entry whose data is damaged, a manifest that is not the
// JSON the store expects. what() names the file and says what is wrong with it.
#include <stdexcept>

namespace Wrenfel::Package {

class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Wrenfel::Package

/*
 * Holds one atomic function pointer through which tips texts are looked up.
 */
#include "Package/PackageTips.h"

#include <atomic>

namespace Wrenfel::Package {

namespace {

std::atomic<PackageTips::Lookup> lookup_{nullptr};

}  // namespace

void PackageTips::SetLookup(Lookup lookup) { lookup_.store(lookup, std::memory_order_release); }

PackageTips::Lookup PackageTips::GetLookup() { return lookup_.load(std::memory_order_acquire); }

bool PackageTips::TryGet(std::string_view key, std::optional<std::string>& text) {
  // Loaded once: a concurrent SetLookup(nullptr) cannot turn the pointer null between test and
  // call.
  if (Lookup lookup = GetLookup()) return lookup(key, text);
  text.reset();
  return false;
}

}  // namespace Wrenfel::Package

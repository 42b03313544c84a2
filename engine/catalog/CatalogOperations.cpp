/*
 * Carries out the content catalog's work as operations that move forward one Step at a time:
 * initialise, look for catalog updates, apply them, download bundles, and load assets, sprites or
 * scenes. A Step that must wait simply returns, and the next one resumes from the member fields.
 * Operations that need the catalog first pass InitializationWait, then look up locations in the
 * shared State(), whose locators, digests and bundle store they have in common. Loads go on to
 * acquire the bundles behind those locations and read from the opened archives. Initialisation and
 * catalog updates replace the locators only after CheckCatalog has accepted the new bytes.
 */
#include "engine/catalog/CatalogOperations.h"

#include <algorithm>
#include <set>

#include "engine/catalog/CatalogFile.h"
#include "engine/catalog/CatalogSignature.h"
#include "engine/catalog/CatalogState.h"
#include "engine/catalog/Digest.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/Console.h"
#include "engine/core/Scenes.h"
#include "engine/http/HttpRequest.h"

namespace engine::detail {
namespace {

// The digest is taken over the exact bytes the locator was built from, so the two must be put in
// use together; CheckUpdatesOperation compares that digest with the published one.
struct CheckedCatalog {
  std::string digest;
  std::shared_ptr<const Locator> locator;
};

// The only catalog a player uses: signed for its key, well formed, every placeholder known.
Outcome<CheckedCatalog> CheckCatalog(std::string_view bytes, std::string_view signature) {
  using Result = Outcome<CheckedCatalog>;
  auto& s = State();
  // The signature covers the raw bytes, so it is checked before parsing: bytes that fail it reach
  // neither ParseCatalogFile nor Locator::Build.
  if (auto verified = VerifyCatalogSignature(s.settings.publicKey, bytes, signature); !verified)
    return Result::Fail(verified.Error());
  auto file = ParseCatalogFile(bytes);
  if (!file) return Result::Fail(file.Error());
  auto locator = Locator::Build(file.Value(), s.Variables());
  if (!locator) return Result::Fail(locator.Error());
  return Result::Ok(CheckedCatalog{Sha256Hex(bytes), std::move(locator).Value()});
}

// Catalog ids come from signed catalogs; still, only plain names become file names.
bool IsPlainName(const std::string& id) {
  // The leading dot rule shuts out "." and "..", and the character set below has no slash,
  // backslash or colon, so an id cannot leave the catalogs folder. "main-1.2" passes; ".main",
  // "a/b" and a name of 129 characters do not.
  if (id.empty() || id.size() > 128 || id[0] == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

std::filesystem::path CachedCatalogPath(const std::string& id) {
  return State().CacheFolder() / "catalogs" / (id + ".json");
}

// Takes the path by value and appends to its text with +=, where / would make a new path
// component: the suffix follows "main.json" directly, so both files sit side by side.
std::filesystem::path SignaturePath(std::filesystem::path catalog) {
  catalog += std::string(kSignatureSuffix);
  return catalog;
}

// A signature is 128 hex digits, perhaps with a line break.
constexpr std::uint64_t kMaxSignatureBytes = 4096;

std::unique_ptr<HttpRequest> StartGet(const std::string& url, int timeoutSeconds, std::uint64_t maxBytes) {
  auto request = std::make_unique<HttpRequest>(HttpRequest::Method::Get, url);
  // Zero or a negative number sets no time limit here; the low speed limit below is then what ends
  // a stalled transfer.
  if (timeoutSeconds > 0) request->SetTimeout(timeoutSeconds);
  request->SetLowSpeedLimit(State().settings.stallSeconds);
  request->SetMaxBodyBytes(maxBytes);
  request->Send();
  return request;
}

std::string FailureText(const HttpRequest& request) {
  const auto& r = request.Response();
  return r.error.empty() ? "no answer" : r.error;
}

// The cast to unsigned char matters: std::isspace is undefined for negative values, which a plain
// char can hold when a server sends bytes above 127.
std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Every location of that type under the key, across the catalogs in use, in their order.
std::vector<LocationPtr> LocateAll(const CatalogKey& key, ResourceType type) {
  // Duplicates are kept, and catalog order decides: callers that need a single location take
  // front(), so the earliest catalog that has the key wins.
  std::vector<LocationPtr> out;
  for (const auto& locator : State().locators) {
    auto found = locator->Locate(key, type);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

// Left without a body on purpose of the build: an asset type with no specialisation below cannot
// be used in a load.
template <class T>
constexpr ResourceType TypeOf();
template <>
constexpr ResourceType TypeOf<TextAsset>() {
  return ResourceType::TextAsset;
}
template <>
constexpr ResourceType TypeOf<Sprite>() {
  return ResourceType::Sprite;
}
template <>
constexpr ResourceType TypeOf<SpriteAtlas>() {
  return ResourceType::SpriteAtlas;
}

// The unnamed last parameter is never read; its type alone picks the overload, so template code
// can pass a null const T* and reach the right archive call.
Outcome<std::shared_ptr<const TextAsset>> LoadFrom(const BundleArchive& a, const std::string& name,
                                                   const TextAsset*) {
  return a.LoadText(name);
}
Outcome<std::shared_ptr<const Sprite>> LoadFrom(const BundleArchive& a, const std::string& name,
                                                const Sprite*) {
  return a.LoadSprite(name);
}
Outcome<std::shared_ptr<const SpriteAtlas>> LoadFrom(const BundleArchive& a, const std::string& name,
                                                     const SpriteAtlas*) {
  return a.LoadAtlas(name);
}

// Exceptions from game code stop here and are logged, so a throwing callback neither unwinds
// through the Step that called it nor fails the load.
void RunUserCallback(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Console::Exception(std::string("content catalog callback: ") + e.what());
  } catch (...) {
    Console::Exception("content catalog callback: unknown error");
  }
}

}  // namespace

// --- Initialisation ------------------------------------------------------------------------------

InitializationWait::State InitializationWait::Check(Operation& op) {
  // Qualified because inside this class the bare name State means the enum.
  auto& s = detail::State();
  if (s.initialized) return State::Ready;
  if (!waitingFor_) {
    // A finished attempt found here did not initialise the catalog, so a new operation gets a
    // fresh attempt instead of inheriting the old failure. While an attempt is still running,
    // later operations join it.
    if (!s.initialization || s.initialization->done) {
      // Counted like any other operation: its automatic release is counted off too.
      auto init = std::make_shared<InitializeOperation>();
      s.initialization = init;
      detail::Track(init, true);
    }
    // Holding on to this attempt means a later Check reports its outcome, even if another
    // operation has meanwhile started a new one in s.initialization.
    waitingFor_ = s.initialization;
  }
  if (!waitingFor_->done) return State::Waiting;
  if (waitingFor_->status == OperationStatus::Succeeded) return State::Ready;
  op.Fail("The content catalog could not initialise: " + waitingFor_->error);
  return State::Failed;
}

// Finishes in a single step, since it reads local files only. The shared state is written at the
// very end, so a failure on the way leaves the catalog uninitialised and open to another attempt.
void InitializeOperation::Step() {
  auto& s = detail::State();
  if (s.initialized) return Succeed();
  auto path = s.ShippedFolder() / std::string(kCatalogFileName);
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Fail("Cannot read the shipped catalog: " + bytes.Error());
  auto signature = ReadWholeFile(SignaturePath(path));
  if (!signature)
    return Fail("The shipped catalog " + path.string() + " has no signature: " + signature.Error());
  auto shipped = CheckCatalog(bytes.Value(), signature.Value());
  if (!shipped) return Fail("The shipped catalog " + path.string() + " was refused: " + shipped.Error());
  CheckedCatalog use = std::move(shipped).Value();

  // A catalog update fetched on an earlier run replaces the shipped catalog of the same id.
  const std::string id = use.locator->Id();
  // An id that is not a plain name has no cache file, so the shipped catalog is used as it is.
  if (IsPlainName(id)) {
    auto cachedPath = CachedCatalogPath(id);
    // The error_code overloads keep file system errors from throwing: when exists cannot tell, it
    // returns false and the shipped catalog stays in use.
    std::error_code ec;
    if (std::filesystem::exists(cachedPath, ec)) {
      auto cachedBytes = ReadWholeFile(cachedPath);
      auto cachedSignature = ReadWholeFile(SignaturePath(cachedPath));
      // The cached pair goes through the same check as the shipped one, signature included,
      // because the cache folder may have changed since it was written.
      auto cached = cachedBytes && cachedSignature
                        ? CheckCatalog(cachedBytes.Value(), cachedSignature.Value())
                        : Outcome<CheckedCatalog>::Fail("cannot read it");
      // After an app update the shipped catalog may be the newer one; the older is never used.
      std::string refusal = !cached                              ? cached.Error()
                            : cached.Value().locator->Id() != id ? "it has another id"
                            : cached.Value().locator->Release() < use.locator->Release()
                                ? "its release " + std::to_string(cached.Value().locator->Release()) +
                                      " is older than the shipped release " +
                                      std::to_string(use.locator->Release())
                                : std::string();
      // Equal releases favour the cache: with shipped release 7, a cached 7 or 8 is used, while a
      // cached 6 is refused.
      if (refusal.empty()) {
        use = std::move(cached).Value();
      } else {
        Console::Warning("The cached catalog " + cachedPath.string() +
                         " was refused and removed: " + refusal);
        // Both files go, so the next run does not meet the same refused pair. A failed removal is
        // ignored, as the shipped catalog is already chosen in use.
        std::filesystem::remove(cachedPath, ec);
        std::filesystem::remove(SignaturePath(cachedPath), ec);
      }
    }
  }
  s.locators = {use.locator};
  s.catalogDigests = {{id, use.digest}};
  // Set after the locators and digests, since other operations take this flag as leave to read
  // them.
  s.initialized = true;
  Succeed();
}

// --- Catalog updates -----------------------------------------------------------------------------

CheckUpdatesOperation::~CheckUpdatesOperation() = default;

void CheckUpdatesOperation::DropResults() {
  result.clear();
  probes_.clear();
}

void CheckUpdatesOperation::SendRequests() {
  auto& s = detail::State();
  started_ = true;
  // Catalogs without a remote address get no probe and so are never reported as changed.
  for (const auto& locator : s.locators)
    if (locator->Remote())
      probes_.push_back({locator->Id(), locator->Remote()->hash,
                         StartGet(locator->Remote()->hash, s.settings.catalogRequestTimeoutSeconds,
                                  s.settings.catalogDigestMaxBytes)});
}

// Exits without effect when the requests are already out. Setting started_ in SendRequests is what
// keeps the first Step from sending them a second time.
void CheckUpdatesOperation::SendIfReady() {
  // Before the initialisation the first step waits for it (and starts it when nobody has).
  if (started_ || !detail::State().initialized) return;
  try {
    SendRequests();
  } catch (...) {
    // Left to the first step, which tries again and reports the failure through the handle.
    probes_.clear();
    started_ = false;
  }
}

void CheckUpdatesOperation::Step() {
  auto& s = detail::State();
  if (!started_) {
    if (init_.Check(*this) != InitializationWait::State::Ready) return;
    SendRequests();
  }
  // Nothing is judged until all answers are in, so a failed probe is reported only once the others
  // have ended too.
  for (const auto& p : probes_)
    if (!p.request->IsDone()) return;
  std::vector<std::string> changed;
  for (const auto& p : probes_) {
    if (!p.request->Response().succeeded)
      return Fail("Cannot fetch the catalog digest " + p.url + ": " + FailureText(*p.request));
    // The digest file may end in a line break; without trimming, its 64 digits plus the break
    // would not pass as a digest.
    std::string digest = Trim(p.request->Response().Text());
    if (!IsSha256Hex(digest)) return Fail("The catalog digest at " + p.url + " is not a SHA-256 digest");
    if (digest != s.catalogDigests[p.catalogId]) changed.push_back(p.catalogId);
  }
  probes_.clear();
  // Collected in a local list and moved here, so a probe that fails halfway leaves no partial list
  // in result.
  result = std::move(changed);
  Succeed();
}

// Drops repeated ids and keeps the first of each in order: a, b, a becomes a, b. Each catalog is
// thus fetched and reported once.
UpdateCatalogsOperation::UpdateCatalogsOperation(std::vector<std::string> ids) {
  for (auto& id : ids)
    if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_.push_back(std::move(id));
}

UpdateCatalogsOperation::~UpdateCatalogsOperation() = default;

void UpdateCatalogsOperation::DropResults() {
  result.clear();
  fetches_.clear();
}

void UpdateCatalogsOperation::Step() {
  auto& s = detail::State();
  if (!started_) {
    if (init_.Check(*this) != InitializationWait::State::Ready) return;
    started_ = true;
    for (const auto& id : ids_) {
      auto it =
          std::find_if(s.locators.begin(), s.locators.end(), [&](const auto& l) { return l->Id() == id; });
      if (it == s.locators.end()) return Fail("No catalog with the id " + id + " is in use");
      if (!(*it)->Remote()) return Fail("The catalog " + id + " has no remote address");
      // Checked before the fetch because Commit builds the cache path from this id.
      if (!IsPlainName(id)) return Fail("The catalog id " + id + " cannot name a cache file");
      const std::string& url = (*it)->Remote()->catalog;
      int timeout = s.settings.catalogRequestTimeoutSeconds;
      fetches_.push_back({id, url, StartGet(url, timeout, s.settings.catalogMaxBytes),
                          StartGet(url + std::string(kSignatureSuffix), timeout, kMaxSignatureBytes)});
    }
  }
  // Commit needs each catalog together with its signature, so it runs once both requests of every
  // pair have ended, whether they succeeded or not.
  for (const auto& f : fetches_)
    if (!f.catalog->IsDone() || !f.signature->IsDone()) return;
  Commit();
}

// Works in two passes. The first checks every fetched catalog and changes nothing shared, so one
// refusal leaves all the catalogs in use as they were; the second caches them and swaps them in.
void UpdateCatalogsOperation::Commit() {
  auto& s = detail::State();
  struct Checked {
    std::string id;
    // The bytes are kept as received: the signature is valid for exactly these, so writing out a
    // re-encoded catalog would fail the check on the next run.
    std::string bytes, signature;
    CheckedCatalog catalog;
  };
  std::vector<Checked> checked;
  for (const auto& f : fetches_) {
    if (!f.catalog->Response().succeeded)
      return Fail("Cannot fetch the catalog " + f.url + ": " + FailureText(*f.catalog));
    if (!f.signature->Response().succeeded)
      return Fail("Cannot fetch the signature of the catalog " + f.url + ": " + FailureText(*f.signature));
    const std::string& bytes = f.catalog->Response().body;
    const std::string& signature = f.signature->Response().body;
    auto catalog = CheckCatalog(bytes, signature);
    if (!catalog) return Fail("The catalog from " + f.url + " was refused: " + catalog.Error());
    const Locator& fetched = *catalog.Value().locator;
    // A signature proves the origin but not which catalog was asked for, so a validly signed
    // catalog with another id is refused here.
    if (fetched.Id() != f.catalogId)
      return Fail("The catalog from " + f.url + " has the id " + EchoText(fetched.Id()) + ", expected " +
                  f.catalogId);
    // A validly signed older catalog would bring back older content (and older game modules).
    auto inUse = std::find_if(s.locators.begin(), s.locators.end(),
                              [&](const auto& l) { return l->Id() == f.catalogId; });
    // The same release is accepted: with 7 in use, 7 and 8 pass and 6 is refused.
    if (inUse != s.locators.end() && fetched.Release() < (*inUse)->Release())
      return Fail("The catalog from " + f.url + " was refused: its release " +
                  std::to_string(fetched.Release()) + " is older than the release " +
                  std::to_string((*inUse)->Release()) + " in use");
    checked.push_back({f.catalogId, bytes, signature, std::move(catalog).Value()});
  }
  // Everything checked: cache and put in use. The signature goes first, so a crash in between
  // leaves a pair that fails its check next time and falls back to the shipped catalog.
  for (auto& c : checked) {
    auto path = CachedCatalogPath(c.id);
    auto wroteSignature = WriteFileAtomically(SignaturePath(path), c.signature);
    // When the signature could not be written, the catalog write is skipped and the same failure
    // is passed on to the warning below.
    auto wroteCatalog = wroteSignature ? WriteFileAtomically(path, c.bytes) : wroteSignature;
    if (!wroteCatalog)
      Console::Warning("The catalog " + c.id + " is in use but could not be cached: " + wroteCatalog.Error());
    // The locator is replaced in its own slot, which keeps the catalog order that LocateAll
    // searches by.
    for (auto& l : s.locators)
      if (l->Id() == c.id) l = c.catalog.locator;
    s.catalogDigests[c.id] = c.catalog.digest;
    result.push_back(c.id);
  }
  fetches_.clear();
  Succeed();
}

// --- Bundles ---------------------------------------------------------------------------------------

void BundleAcquisition::Finish(Outcome<std::shared_ptr<const BundleArchive>> opened) {
  // Ends the acquisition either way: afterwards there is an archive or an error text, and Step
  // does nothing more.
  done_ = true;
  if (opened) {
    archive_ = std::move(opened).Value();
  } else {
    error_ = opened.Error();
  }
}

// Tries the cheapest source first: an archive already open, then a local bundle, then the cache,
// and last a download. The first three can finish within one step; a download is polled over later
// ones.
void BundleAcquisition::Step() {
  if (done_) return;
  auto& s = detail::State();
  const BundleSizeData* data = bundle_->SizeData();
  if (!data) {
    done_ = true;
    error_ = "The location " + bundle_->PrimaryKey() + " is not a bundle";
    return;
  }
  if (!started_) {
    started_ = true;
    // Looked up by content digest, so two locations naming the same bundle content share one open
    // archive.
    if (auto open = s.bundles.FindOpen(data->sha256))
      return Finish(Outcome<std::shared_ptr<const BundleArchive>>::Ok(open));
    std::string id = ContentCatalog::ResolveInternalId(*bundle_);
    if (!IsRemoteAddress(id)) return Finish(s.bundles.OpenLocal(*data, s.ShippedFolder(), id));
    if (s.bundles.IsCached(*data)) {
      // The flag is false for a copy found in the cache and true for one this acquisition has just
      // fetched. A copy that fails to open here is not an error yet: the code falls through to the
      // download.
      auto cached = s.bundles.OpenCached(*data, false);
      if (cached) return Finish(std::move(cached));
      Console::Warning(cached.Error() + "; downloading it again");
    }
    fetch_ = s.bundles.Fetch(*data, id, s.settings.bundleRequestTimeoutSeconds, s.settings.stallSeconds);
  }
  // fetch_ is set by now, because every other way through the block above has returned.
  fetch_->Poll();
  if (!fetch_->Done()) return;
  if (!fetch_->Succeeded()) {
    done_ = true;
    error_ = fetch_->Error();
    return;
  }
  Finish(s.bundles.OpenCached(*data, true));
}

void BundleUser::AcquireBundlesOf(const std::vector<LocationPtr>& locations) {
  for (const auto& l : locations)
    for (const auto& dep : l->Dependencies()) {
      if (dep->Type() != ResourceType::Bundle) continue;
      // Compares location pointers, so two assets that depend on the same bundle location share
      // one acquisition.
      bool known = std::any_of(acquisitions_.begin(), acquisitions_.end(),
                               [&](const auto& a) { return a->Bundle() == dep; });
      if (!known) acquisitions_.push_back(std::make_unique<BundleAcquisition>(dep));
    }
}

// Returns true when everything has ended, failures included, so callers must look at error before
// using an archive. With no acquisitions it is true at once.
bool BundleUser::StepAcquisitions(std::string& error) {
  bool all = true;
  for (auto& a : acquisitions_) {
    // Stepped outside the && on purpose: short-circuiting would leave later bundles waiting for
    // earlier ones instead of downloading side by side.
    a->Step();
    all = all && a->Done();
  }
  if (!all) return false;
  // The first failure in acquisition order, which need not be the first in time.
  for (auto& a : acquisitions_)
    if (!a->Error().empty()) {
      error = a->Error();
      break;
    }
  return true;
}

// Returns null when none of the asset's dependencies was acquired, and also when the matching
// acquisition has no archive, so call it after StepAcquisitions has ended without an error.
std::shared_ptr<const BundleArchive> BundleUser::ArchiveOf(const Location& asset) const {
  for (const auto& a : acquisitions_)
    for (const auto& dep : asset.Dependencies())
      if (a->Bundle() == dep) return a->Archive();
  return nullptr;
}

// Bundles that were local, open or cached add 0 to both sums, so the total covers only what is
// really downloaded.
DownloadStatus BundleUser::AcquisitionStatus(bool done) const {
  DownloadStatus status{0, 0, done};
  for (const auto& a : acquisitions_) {
    status.totalBytes += a->DownloadTotal();
    status.downloadedBytes += a->DownloadedBytes();
  }
  return status;
}

// Fetches bundles into the store without opening them; a later load then finds them in the cache.
void DownloadOperation::Step() {
  auto& s = detail::State();
  if (!started_) {
    if (init_.Check(*this) != InitializationWait::State::Ready) return;
    started_ = true;
    std::set<std::string> seen;
    for (const auto& l : locations_) {
      std::vector<LocationPtr> bundles;
      if (!l) continue;
      if (l->Type() == ResourceType::Bundle) bundles.push_back(l);
      for (const auto& dep : l->Dependencies())
        if (dep->Type() == ResourceType::Bundle) bundles.push_back(dep);
      for (const auto& b : bundles) {
        const BundleSizeData* data = b->SizeData();
        // insert returns false in second for a digest already seen, so a bundle reached through
        // several locations is fetched and counted once.
        if (!data || !seen.insert(data->sha256).second) continue;
        std::string id = ContentCatalog::ResolveInternalId(*b);
        // Local and cached bundles need no fetch. If that leaves none, the loops below have
        // nothing to wait for and the operation succeeds in this same step.
        if (!IsRemoteAddress(id) || s.bundles.IsCached(*data)) continue;
        fetches_.push_back(
            s.bundles.Fetch(*data, id, s.settings.bundleRequestTimeoutSeconds, s.settings.stallSeconds));
      }
    }
  }
  bool all = true;
  for (auto& f : fetches_) {
    f->Poll();
    all = all && f->Done();
  }
  if (!all) return;
  // Unlike the loads, which report one failure, this joins them all, as in "first; second".
  std::string errors;
  for (const auto& f : fetches_)
    if (!f->Succeeded()) errors += (errors.empty() ? "" : "; ") + f->Error();
  if (!errors.empty()) return Fail(errors);
  Succeed();
}

DownloadStatus DownloadOperation::Download() const {
  DownloadStatus status{0, 0, done};
  for (const auto& f : fetches_) {
    status.totalBytes += f->Size();
    status.downloadedBytes += f->Downloaded();
  }
  return status;
}

// --- Loads -------------------------------------------------------------------------------------------

template <class T>
void LoadAssetsOperation<T>::Step() {
  if (!started_) {
    if (init_.Check(*this) != InitializationWait::State::Ready) return;
    started_ = true;
    // Looked up once and kept, so a catalog update during the download does not change which
    // assets this load returns.
    locations_ = LocateAll(key_, TypeOf<T>());
    if (locations_.empty())
      return this->Fail(std::string("No ") + ResourceTypeName(TypeOf<T>()) + " asset under the key " +
                        key_.ToString());
    AcquireBundlesOf(locations_);
  }
  std::string error;
  if (!StepAcquisitions(error)) return;
  if (!error.empty()) return this->Fail(error);
  // Once the bundles are ready, all assets are read in this one step, and each callback runs right
  // after its asset joins the result.
  for (const auto& l : locations_) {
    auto asset = LoadFrom(*ArchiveOf(*l), l->InternalId(), static_cast<const T*>(nullptr));
    if (!asset) return this->Fail(asset.Error());
    this->result.push_back(asset.Value());
    if (perAsset_) RunUserCallback([&] { perAsset_(asset.Value()); });
    // Must come before the next round: DropResults empties acquisitions_, which ArchiveOf needs
    // for the next asset.
    if (this->released) return;  // the callback released this load
  }
  this->Succeed();
}

// The Step template is defined in this source file, so each asset type has to be instantiated
// here. A new type also needs its TypeOf and LoadFrom.
template class LoadAssetsOperation<TextAsset>;
template class LoadAssetsOperation<Sprite>;
template class LoadAssetsOperation<SpriteAtlas>;

LoadSpriteOperation::LoadSpriteOperation(std::string key, std::string subObjectName, bool subObjectGiven)
    : key_(std::move(key)), subObject_(std::move(subObjectName)) {
  // "atlas[sprite]": the catalog's form for a sprite inside an atlas.
  if (!subObjectGiven && key_.size() >= 2 && key_.back() == ']') {
    // The last bracket counts: "a[b][c]" asks for sprite "c" in atlas "a[b]". A bracket at
    // position 0 leaves the key whole, since the atlas name would be empty.
    auto open = key_.rfind('[');
    if (open != std::string::npos && open > 0) {
      // For "ui[ok]" the size is 6 and open is 2, so this takes 6 - 2 - 2 = 2 characters from
      // position 3, "ok", and the key shrinks to "ui". "ui[]" gives an empty name, which Step
      // treats as a plain sprite.
      subObject_ = key_.substr(open + 1, key_.size() - open - 2);
      key_.resize(open);
      subObjectGiven = true;
    }
  }
  if (!subObjectGiven) subObject_.clear();
}

void LoadSpriteOperation::Step() {
  if (!started_) {
    if (init_.Check(*this) != InitializationWait::State::Ready) return;
    started_ = true;
    bool inAtlas = !subObject_.empty();
    auto found = LocateAll(CatalogKey(key_), inAtlas ? ResourceType::SpriteAtlas : ResourceType::Sprite);
    if (found.empty())
      return Fail(std::string("No ") + (inAtlas ? "atlas" : "sprite") + " asset under the key " + key_);
    // A sprite load yields one result, so only the first match is used.
    location_ = found.front();
    AcquireBundlesOf({location_});
  }
  std::string error;
  if (!StepAcquisitions(error)) return;
  if (!error.empty()) return Fail(error);
  const auto& archive = *ArchiveOf(*location_);
  if (subObject_.empty()) {
    auto sprite = archive.LoadSprite(location_->InternalId());
    if (!sprite) return Fail(sprite.Error());
    result = sprite.Value();
  } else {
    auto atlas = archive.LoadAtlas(location_->InternalId());
    if (!atlas) return Fail(atlas.Error());
    result = atlas.Value()->GetSprite(subObject_);
    if (!result) return Fail("The atlas " + key_ + " has no sprite " + subObject_);
  }
  Succeed();
}

void LoadSceneOperation::Step() {
  if (!started_) {
    if (init_.Check(*this) != InitializationWait::State::Ready) return;
    started_ = true;
    auto found = LocateAll(key_, ResourceType::Scene);
    if (found.empty()) return Fail("No scene asset under the key " + key_.ToString());
    location_ = found.front();
    AcquireBundlesOf({location_});
  }
  // A null pending_ marks the bundle phase. Once it is set, later steps skip this block and just
  // follow the activation.
  if (pending_.IsNull()) {
    std::string error;
    if (!StepAcquisitions(error)) return;
    if (!error.empty()) return Fail(error);
    auto archive = ArchiveOf(*location_);
    auto name = archive->SceneName(location_->InternalId());
    if (!name) return Fail(name.Error());
    if (!Scenes::IsRegistered(name.Value()))
      return Fail("The scene " + name.Value() + " of " + key_.ToString() +
                  " is not registered with the engine");
    pending_ = SceneInstance(name.Value(), archive);
    // Without activation the load ends here, and the caller receives an instance whose scene has
    // not been activated.
    if (!activate_) {
      result = pending_;
      return Succeed();
    }
    pending_.Activate();
  }
  auto load = pending_.Activation();
  if (!load->Done()) return;
  if (!load->Succeeded())
    return Fail("The scene " + pending_.SceneName() + " did not load: " + load->Error());
  // Set only after the activation has succeeded, so a scene that failed to load is not handed out
  // as the result.
  result = pending_;
  Succeed();
}

}  // namespace engine::detail

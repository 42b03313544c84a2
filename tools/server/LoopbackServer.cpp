/*
 * Runs an httplib server on a background thread and answers requests from content registered in
 * memory or found below a folder, bending the answers according to configured faults. The public
 * methods are thin locked wrappers around a shared State. A request enters Serve on a pool thread,
 * which records it and copies what it needs under the content mutex, then answers without that
 * lock through Resolve and Send, or through SendGenerated for made-up bodies. StartLocked and
 * StopLocked expect the caller to hold the lifecycle mutex. Stopping raises a flag that cuts short
 * waiting answers before the listener thread is joined.
 */
#include "tools/server/LoopbackServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tools/server/SelfSignedCertificate.h"

namespace testserver {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr std::size_t kPiece = 256 * 1024;

// httplib listens with a backlog of 5; a burst of parallel connects would overflow it and stall
// clients on SYN retransmits. Listening again on the bound socket raises the backlog.
template <class Base>
class Listener : public Base {
 public:
  using Base::Base;
  // The listening socket is a protected member of httplib's server, hence the derived class. The
  // port must already be bound when this is called.
  void RaiseBacklog(int backlog) { ::listen(this->svr_sock_.load(), backlog); }
};

// A file being sent, read with pread so parallel answers never share a position.
struct OpenFile {
  // Negative when the open failed; Send checks this before it hands the file to a provider.
  int fd;
  explicit OpenFile(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

struct MemoryFile {
  // Shared so that Serve can copy the entry under the lock without copying the bytes, and an
  // answer in progress keeps its bytes when AddFile replaces the path.
  std::shared_ptr<const std::string> bytes;
  std::string contentType;
};

// What a request gets as its body: bytes in memory or a file under the root.
struct Body {
  // At most one of memory and file is filled in, and size describes whichever it is. Send tells
  // them apart by whether the file path is empty.
  int status = 200;
  std::string contentType = "text/plain";
  std::shared_ptr<const std::string> memory;
  std::filesystem::path file;
  std::uint64_t size = 0;
};

// The file below root that a request path names, or nothing when it names none or would leave it.
std::optional<std::filesystem::path> FileUnderRoot(const std::filesystem::path& root,
                                                   const std::string& path) {
  namespace fs = std::filesystem;
  // The path "/" names no file, so it yields nothing and there is no directory listing.
  if (root.empty() || path.size() < 2 || path[0] != '/') return std::nullopt;
  fs::path relative;
  std::size_t start = 1;
  // Splits at slashes and refuses the whole path on one bad segment. The bound is inclusive so
  // that a trailing slash counts: "/a/" has size 3, gives "a" and then start 3, whose empty
  // segment is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    relative /= segment;
    start = end + 1;
  }
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Resolving symbolic links on both sides makes the comparison below one of real locations. It
  // fails for a path that does not exist, which also ends in nullopt.
  fs::path full = fs::canonical(base / relative, ec);
  if (ec || !fs::is_regular_file(full, ec)) return std::nullopt;
  // Compares whole path components, not characters: with the root /srv/www, the file /srv/www2/a
  // differs at the component "www2", although the root is a textual prefix of it.
  auto [rootEnd, fullIt] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  if (rootEnd != base.end()) return std::nullopt;  // a link that points outside the root
  return full;
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The lengths are compared first because strncasecmp looks at no more than name.size()
    // characters and would otherwise accept a longer key with the same beginning.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return {};
}

// Must be owned by a shared_ptr, since the routes and content providers keep it alive through
// shared_from_this. The three mutexes are separate because StopLocked holds lifecycle while it
// joins threads whose requests still need the other two. For the same reason a Handler must not
// call members that lock lifecycle, such as Stop, Port or Url.
struct LoopbackServer::State : std::enable_shared_from_this<State> {
  ServerOptions options;

  mutable std::mutex mutex;  // guards the content, the faults and the records
  std::map<std::string, MemoryFile> files;
  std::map<std::string, Handler> handlers;
  std::map<std::string, Fault> faults;
  Fault globalFault;
  std::vector<RecordedRequest> requests;
  std::vector<std::string> posted;

  // Guards stopping, and is what Sleep waits with.
  std::mutex stopMutex;
  std::condition_variable stopSignal;
  bool stopping = false;

  mutable std::mutex lifecycle;  // guards what follows
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Zero until an ephemeral port has been bound. It then keeps the number across stops, so a later
  // start binds the same port.
  int port = 0;
  bool refusing = false;
  std::optional<SelfSignedCertificate> certificate;
  std::filesystem::path certificateFile;

  // Waits ms milliseconds; false when the server stops meanwhile.
  bool Sleep(int ms) {
    // The predicate is checked before any waiting, so Sleep(0) is a plain test of whether the
    // server is stopping.
    std::unique_lock lock(stopMutex);
    return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  void Serve(const httplib::Request& req, httplib::Response& res);
  Body Resolve(const RecordedRequest& request, const std::optional<MemoryFile>& file, const Handler& handler,
               bool isPost);
  void Send(Body body, const Fault& fault, httplib::Response& res);
  void SendGenerated(const Fault& fault, httplib::Response& res);

  void StartLocked();
  void StopLocked();
};

// The order of the checks decides how faults combine: the delay comes first and adds to whatever
// follows, then a redirect, then a generated body, then a bare status, and last the real content.
// A handler therefore runs only when none of the earlier answers applied, while the request and a
// posted body are recorded in each case.
void LoopbackServer::State::Serve(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record{req.method, req.path, {}, req.body};
  for (const auto& [key, value] : req.headers) record.headers.emplace_back(key, value);
  const bool isPost = req.method == "POST" && !options.postPath.empty() && req.path == options.postPath;

  Fault fault;
  Handler handler;
  std::optional<MemoryFile> file;
  {
    // Everything needed later is copied here, so the lock is not held during delays or handler
    // calls. A handler may thus call AddFile or SetFault, but handlers can run on several threads
    // at once.
    std::lock_guard lock(mutex);
    requests.push_back(record);
    if (isPost) posted.push_back(record.body);
    auto f = faults.find(record.path);
    // A path's own fault replaces the global one as a whole; the two are not merged. With a global
    // delay and a status of 503 for "/a", a request for "/a" gets the 503 without the delay.
    fault = f != faults.end() ? f->second : globalFault;
    if (auto h = handlers.find(record.path); h != handlers.end()) handler = h->second;
    if (auto m = files.find(record.path); m != files.end()) file = m->second;
  }

  if (fault.delayMs > 0 && !Sleep(fault.delayMs)) {
    res.status = 503;
    return;
  }
  if (!fault.redirectTo.empty()) {
    res.status = fault.redirectStatus;
    res.set_header("Location", fault.redirectTo);
    res.set_content("Moved", "text/plain");
    return;
  }
  // Comes before the plain status check because SendGenerated applies fault.status to the
  // generated body itself.
  if (fault.endless || fault.bodyBytes > 0) {
    SendGenerated(fault, res);
    return;
  }
  if (fault.status != 0) {
    res.status = fault.status;
    res.set_content("Injected status " + std::to_string(fault.status), "text/plain");
    return;
  }
  Send(Resolve(record, file, handler, isPost), fault, res);
}

// Picks the first source that fits and turns it into a Body without touching the response, so Send
// can apply truncation and trickling to all sources alike, including handler replies and the 404
// text.
Body LoopbackServer::State::Resolve(const RecordedRequest& request, const std::optional<MemoryFile>& file,
                                    const Handler& handler, bool isPost) {
  Body body;
  auto fromText = [&body](std::string text) {
    body.memory = std::make_shared<const std::string>(std::move(text));
    body.size = body.memory->size();
  };
  if (handler) {
    Reply reply = handler(request);
    body.status = reply.status;
    body.contentType = reply.contentType;
    fromText(std::move(reply.body));
  } else if (isPost) {
    fromText("ok");
  } else if (request.method == "GET" && file) {
    body.contentType = file->contentType;
    body.memory = file->bytes;
    body.size = file->bytes->size();
  } else if (auto path = request.method == "GET" ? FileUnderRoot(options.root, request.path) : std::nullopt) {
    std::error_code ec;
    body.size = std::filesystem::file_size(*path, ec);
    body.file = *path;
    body.contentType = "application/octet-stream";
    if (ec) {
      // Starts over from an empty Body, because the failed call left a meaningless size and a set
      // file path would make Send try to open it.
      body = Body{};
      body.status = 500;
      fromText("Cannot read the file");
    }
  } else {
    body.status = 404;
    fromText("Not Found");
  }
  return body;
}

void LoopbackServer::State::Send(Body body, const Fault& fault, httplib::Response& res) {
  res.status = body.status;
  const bool trickle = fault.trickleBytes > 0;
  // Without a fault that shapes the transfer, bytes in memory go out in one call; the rest of the
  // method is for files and for cut or slowed bodies.
  if (!fault.truncate && !trickle && body.memory) {
    res.set_content(*body.memory, body.contentType);
    return;
  }
  // An empty body has no piece for a provider to deliver. A truncated one goes on, because it must
  // still announce more than it sends.
  if (!fault.truncate && body.size == 0) {
    res.set_content("", body.contentType);
    return;
  }

  std::shared_ptr<OpenFile> file;
  if (!body.file.empty()) {
    file = std::make_shared<OpenFile>(body.file);
    if (file->fd < 0) {
      res.status = 500;
      res.set_content("Cannot read the file", "text/plain");
      return;
    }
  }
  // A cut body announces its whole length but stops at half of it.
  const std::uint64_t declared = fault.truncate ? std::max<std::uint64_t>(body.size, 1) : body.size;
  // A truncated body of 1001 bytes announces 1001 and stops after 500. An empty one announces 1
  // and sends nothing, so the client still sees a short answer.
  const std::uint64_t limit = fault.truncate ? body.size / 2 : body.size;
  const std::size_t piece = trickle ? fault.trickleBytes : kPiece;
  const int pause = trickle ? fault.trickleIntervalMs : 0;
  auto self = shared_from_this();
  auto memory = body.memory;
  // httplib calls the provider repeatedly with the offset reached so far. The captured pointers
  // keep the state, the open file and the bytes alive until the answer is finished, which is after
  // Send has returned.
  res.set_content_provider(
      static_cast<std::size_t>(declared), body.contentType,
      [self, file, memory, limit, declared, piece, pause](std::size_t offset, std::size_t length,
                                                          httplib::DataSink& sink) {
        if (offset >= limit) return false;  // closes the connection short of the announced length
        // The smallest of what httplib still wants, what is left before the limit, and one piece.
        // With a limit of 500 and pieces of 64, the call at offset 448 sends the last 52 bytes.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({length, limit - offset, piece}));
        const char* data = nullptr;
        // One buffer per pool thread, reused between answers; it grows when needed and never
        // shrinks.
        thread_local std::vector<char> buffer;
        if (memory) {
          data = memory->data() + offset;
        } else {
          buffer.resize(std::max(buffer.size(), n));
          ssize_t got = ::pread(file->fd, buffer.data(), n, static_cast<off_t>(offset));
          // A read may return fewer bytes than asked, and the next call goes on from there. Zero
          // means the file became shorter than announced, so the connection is given up.
          if (got <= 0) return false;
          n = static_cast<std::size_t>(got);
          data = buffer.data();
        }
        if (!sink.write(data, n)) return false;
        // There is no pause after the final piece of a complete body. A stop during the pause ends
        // the answer early.
        if (pause > 0 && offset + n < declared && !self->Sleep(pause)) return false;
        return true;
      });
}

void LoopbackServer::State::SendGenerated(const Fault& fault, httplib::Response& res) {
  res.status = fault.status != 0 ? fault.status : 200;
  // Built once and only read afterwards, so concurrent answers share it; being static, it needs no
  // capture in the lambdas.
  static const std::string filler(kPiece, '0');
  auto self = shared_from_this();
  if (fault.endless) {
    // Chunked encoding needs no total length. The stream ends when the server stops or a write
    // fails, as when the client has gone.
    res.set_chunked_content_provider("application/octet-stream",
                                     [self](std::size_t, httplib::DataSink& sink) {
                                       return self->Sleep(0) && sink.write(filler.data(), filler.size());
                                     });
    return;
  }
  const std::uint64_t size = fault.bodyBytes;
  res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                           [self, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // Testing for a stop before each piece keeps a large body from
                             // holding up StopLocked.
                             if (offset >= size || !self->Sleep(0)) return false;
                             std::size_t n = static_cast<std::size_t>(
                                 std::min<std::uint64_t>({length, size - offset, filler.size()}));
                             return sink.write(filler.data(), n);
                           });
}

void LoopbackServer::State::StartLocked() {
  if (server) return;
  // Generated on the first start and kept, so a client that loaded the certificate file still
  // accepts the server after a restart.
  if (options.https && !certificate) {
    certificate = SelfSignedCertificate::Generate();
    certificateFile = options.certificateFile;
    if (certificateFile.empty()) {
      // The process id separates processes, and the counter separates several servers within one
      // process.
      static std::atomic<int> counter{0};
      certificateFile =
          std::filesystem::temp_directory_path() /
          ("wrenfel-server-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".pem");
    }
    certificate->WriteCertificate(certificateFile);
  }

  std::unique_ptr<httplib::Server> created;
  std::function<void(int)> raiseBacklog;
  if (options.https) {
    auto tls = std::make_unique<Listener<httplib::SSLServer>>(certificate->certificate.get(),
                                                              certificate->key.get());
    // Captures the concrete type, because RaiseBacklog is not part of httplib::Server. The pointer
    // stays valid after the move, which transfers ownership but not the object.
    raiseBacklog = [raw = tls.get()](int backlog) { raw->RaiseBacklog(backlog); };
    created = std::move(tls);
  } else {
    auto plain = std::make_unique<Listener<httplib::Server>>();
    raiseBacklog = [raw = plain.get()](int backlog) { raw->RaiseBacklog(backlog); };
    created = std::move(plain);
  }
  if (!created->is_valid()) throw std::runtime_error("loopback server: cannot set up TLS");

  const std::size_t threads = static_cast<std::size_t>(std::max(1, options.threads));
  // httplib takes ownership of the pool returned here and asks for a new one each time it starts
  // listening.
  created->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  created->set_keep_alive_max_count(1);
  created->set_tcp_nodelay(true);
  auto self = shared_from_this();
  auto serve = [self](const httplib::Request& req, httplib::Response& res) { self->Serve(req, res); };
  // One catch-all route leaves the choice of content to Serve, so files, handlers and faults can
  // be added while the server runs.
  created->Get(".*", serve);
  created->Post(".*", serve);

  if (port == 0) {
    port = created->bind_to_any_port(kHost);
    if (port <= 0) {
      // Back to zero, so that a later start asks for an ephemeral port again.
      port = 0;
      throw std::runtime_error("loopback server: cannot bind 127.0.0.1");
    }
  } else if (!created->bind_to_port(kHost, port)) {
    throw std::runtime_error("loopback server: cannot bind 127.0.0.1:" + std::to_string(port));
  }
  raiseBacklog(256);

  {
    // Must be cleared before the thread starts; otherwise, after a restart, the first delayed
    // answer would take the server to be stopping and return 503.
    std::lock_guard lock(stopMutex);
    stopping = false;
  }
  httplib::Server* raw = created.get();
  thread = std::thread([raw] { raw->listen_after_bind(); });
  // stop() only works on a server that already runs, so Start returns once it does.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!raw->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stored before the check, since StopLocked does nothing without a server and the thread must be
  // joined before the exception leaves.
  server = std::move(created);
  if (!server->is_running()) {
    StopLocked();
    throw std::runtime_error("loopback server: the listener did not start");
  }
}

// The flag is raised before the join so that delayed and trickling answers wake up; otherwise the
// join would last as long as their pauses. stopMutex is released first because those threads need
// it to notice the flag.
void LoopbackServer::State::StopLocked() {
  if (!server) return;
  {
    std::lock_guard lock(stopMutex);
    stopping = true;
  }
  stopSignal.notify_all();
  server->stop();
  if (thread.joinable()) thread.join();
  // The server's handlers hold this state; dropping the server breaks that cycle.
  server.reset();
}

LoopbackServer::LoopbackServer(ServerOptions options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->port = state_->options.port;
}

// Stop takes the lifecycle mutex itself, so it has to run before the lock here. The certificate
// file is removed only when its name was made up by StartLocked, not when the caller chose it.
LoopbackServer::~LoopbackServer() {
  Stop();
  std::lock_guard lock(state_->lifecycle);
  if (state_->certificate && state_->options.certificateFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(state_->certificateFile, ignored);
  }
}

void LoopbackServer::Start() {
  std::lock_guard lock(state_->lifecycle);
  state_->refusing = false;
  state_->StartLocked();
}

void LoopbackServer::Stop() {
  std::lock_guard lock(state_->lifecycle);
  state_->StopLocked();
}

// Also false while connections are being refused, since refusing drops the server.
bool LoopbackServer::IsRunning() const {
  std::lock_guard lock(state_->lifecycle);
  return state_->server != nullptr;
}

int LoopbackServer::Port() const {
  std::lock_guard lock(state_->lifecycle);
  return state_->port;
}

std::string LoopbackServer::BaseUrl() const {
  // The options do not change after construction, so they are read without a lock. With an
  // ephemeral port the address is usable only after the first Start.
  return std::string(state_->options.https ? "https://" : "http://") + kHost + ":" + std::to_string(Port());
}

std::string LoopbackServer::Url(std::string_view path) const {
  std::string url = BaseUrl();
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

// Empty until the first start with https, even when the options name a file.
std::filesystem::path LoopbackServer::CertificateFile() const {
  std::lock_guard lock(state_->lifecycle);
  return state_->certificateFile;
}

void LoopbackServer::AddFile(std::string path, std::string bytes, std::string contentType) {
  std::lock_guard lock(state_->mutex);
  state_->files[std::move(path)] = {std::make_shared<const std::string>(std::move(bytes)),
                                    std::move(contentType)};
}

void LoopbackServer::AddHandler(std::string path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  // Storing an empty Handler amounts to having none, because Resolve tests it before the call.
  state_->handlers[std::move(path)] = std::move(handler);
}

void LoopbackServer::SetFault(std::string path, Fault fault) {
  std::lock_guard lock(state_->mutex);
  // Replaces the path's earlier fault entirely. A default Fault exempts the path from the global
  // one.
  state_->faults[std::move(path)] = fault;
}

void LoopbackServer::SetFaultForAll(Fault fault) {
  std::lock_guard lock(state_->mutex);
  state_->globalFault = fault;
}

void LoopbackServer::ClearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
  state_->globalFault = {};
}

void LoopbackServer::SetRefusing(bool refusing) {
  std::lock_guard lock(state_->lifecycle);
  if (refusing == state_->refusing) return;
  if (refusing) {
    state_->StopLocked();
  } else {
    state_->StartLocked();
  }
  // Set last, so that when StartLocked throws, the state still says refusing and the call can be
  // repeated.
  state_->refusing = refusing;
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t LoopbackServer::RequestCount(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                                [path](const RecordedRequest& r) { return r.path == path; }));
}

std::vector<std::string> LoopbackServer::PostedBodies() const {
  std::lock_guard lock(state_->mutex);
  return state_->posted;
}

void LoopbackServer::ClearRecords() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
  state_->posted.clear();
}

}  // namespace testserver

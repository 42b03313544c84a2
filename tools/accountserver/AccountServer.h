#pragma once
// The reference account service: HTTPS on 127.0.0.1 with a certificate made at start-up, speaking
// the account protocol as a real service must.
//
// Every POST to an endpoint below "/api/" carries a JSON object; before anything else the service
// checks, in this order, and refuses with the code in brackets (HTTP 200, {"code":...,"msg":...}):
//   the game of "gameid" is configured                                        (4004)
//   "sign" is the upper-case MD5 of the other values and the game key, sorted
//   by UTF-16 code units and joined with "&"                                  (4003)
//   "timestamp" is within the time window of the service's clock             (4002)
//   "nonce" was not seen for this game while its timestamp is in the window   (4001)
//   on requests that carry "userid" and "token": the token is the user's one  (4005)
// Members an endpoint needs that are missing or of the wrong type give 4000. The reply's "data" is
// DES-CBC encrypted (Base64) under the game key's first 8 characters for configuration, app
// version, activities and announcements, and under the user key (the token's first 4 characters
// without "-", then the game key's first 4) for the archive sync.
//
// GET "/pages/feedbackserve/feedbackserve.html" and "/ranking/index" are the feedback and
// leaderboard pages, plain HTML with every value escaped.
//
// The game keys and the tokens never appear in the log or in a reply's message.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tools/accountserver/ServiceConfig.h"

namespace accountserver {

struct ServerOptions {
  ServiceConfig config;
  std::filesystem::path dataFolder;       // holds accountservice.db
  std::filesystem::path certificateFile;  // where the certificate (the clients' CA) goes
  int port = 0;                           // 0: an ephemeral port
  int threads = 128;                      // connections served at the same time
  std::FILE* log = stderr;                // refusals and start/stop; nullptr for none
  // Sees every POST body as it arrived, before any check (tests).
  std::function<void(const std::string& path, const std::string& body)> observer;
  // A path answered with a fixed reply and no checks at all: the anchor of the benchmark.
  std::string staticReplyPath;
};

class AccountServer {
 public:
  explicit AccountServer(ServerOptions options);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Opens the store, makes the certificate, binds and serves on threads of its own. Throws
  // std::runtime_error.
  void Start();
  void Stop();
  int Port() const;
  std::string BaseUrl() const;  // "https://127.0.0.1:<port>"

  // The reply to one POST, without HTTP (the HTTP handler and tests use it).
  std::string Answer(const std::string& path, const std::string& body);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The service's own signature, written apart from the clients' one so that each checks the other.
std::string ServiceSignature(const std::vector<std::string>& values, const std::string& key);

}  // namespace accountserver

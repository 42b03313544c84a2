#pragma once
// Internal to engine/http: the libcurl side of one request in flight. The client owns it; the
// request points at it while it runs. The chunk handler and the output file live here rather than
// in the request, so a request that is destroyed or aborted from inside a pump (even from its own
// chunk handler) leaves a transfer that is merely ownerless: curl finishes that call safely, and
// the client reaps it when the pump's call into curl has returned.
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/http/HttpRequest.h"

namespace engine {

// True once the running pump has used up its time budget: body callbacks then pause their
// transfer, and curl keeps the chunk for the next pump.
bool PumpBudgetSpent();

struct HttpRequest::Transfer {
  HttpRequest* owner = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  std::filesystem::path outputPath;
  std::FILE* output = nullptr;
  HttpRequest::ChunkHandler chunkHandler;
  HttpRequest::Backlogged backlogged;
  // The limit of the body kept for the chosen sink (0: none), fixed with the sink.
  std::uint64_t bodyLimit = 0;
  // Body bytes the server announced for the answer, -1 when unknown.
  std::int64_t announced = -1;
  // Decided when the first body byte arrives: a successful answer streams into the sinks above,
  // any other answer is collected in the request's memory body.
  bool sinkChosen = false;
  bool streaming = false;
  // Held back by the pump budget; the next pump lets it go on. Only http(s) transfers can be
  // held back: curl cannot pause a file:// read, which it does in one go anyway.
  bool paused = false;
  int pausable = -1;  // unknown until the first body bytes

  std::string statusLine;
  std::string location;  // the Location header of the answer being read
  // Waiting in the client's queue, not yet handed to curl.
  bool queued = false;
  std::string writeError;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    DiscardOutput();
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }

  // A transfer that does not succeed leaves no file behind under the output name.
  void DiscardOutput() {
    if (output == nullptr) return;
    std::fclose(output);
    output = nullptr;
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
  }
};

}  // namespace engine

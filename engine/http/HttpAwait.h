#pragma once
// Waiting for a request from a frame-stepped task:
//
//   engine::Task<> Fetch(std::string url) {
//     auto request = engine::HttpRequest::Get(url);
//     request->SetTimeout(15);
//     const engine::HttpResponse& response = co_await *request;  // sends it if not yet sent
//     ...
//   }
//
// The task resumes in the frame in which the pump finished the request (tested once at once, then
// once per frame, like engine::Until). A task stopped while it waits destroys its request with its
// frame, which aborts the transfer.
#include <coroutine>

#include "engine/core/Task.h"
#include "engine/http/HttpRequest.h"

namespace engine {

class HttpRequestAwaiter final : public detail::PolledWait {
 public:
  explicit HttpRequestAwaiter(HttpRequest& request) : request_(&request) {}

  bool Ready() override { return request_->IsDone(); }
  const HttpResponse& await_resume() {
    PolledWait::await_resume();
    return request_->Response();
  }

 private:
  HttpRequest* request_;
};

inline HttpRequestAwaiter operator co_await(HttpRequest& request) {
  if (!request.IsSent()) request.Send();
  return HttpRequestAwaiter(request);
}

}  // namespace engine

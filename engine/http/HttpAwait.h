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

class HttpRequestAwaiter {
 public:
  explicit HttpRequestAwaiter(HttpRequest& request)
      : request_(&request), wait_(Until([r = &request] { return r->IsDone(); })) {}

  bool await_ready() { return wait_.await_ready(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    wait_.await_suspend(handle);
  }
  const HttpResponse& await_resume() {
    wait_.await_resume();
    return request_->Response();
  }

 private:
  HttpRequest* request_;
  decltype(Until(nullptr)) wait_;
};

inline HttpRequestAwaiter operator co_await(HttpRequest& request) {
  if (!request.IsSent()) request.Send();
  return HttpRequestAwaiter(request);
}

}  // namespace engine

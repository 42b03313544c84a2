#pragma once
// The outcome of one finished HTTP request, as the system code sees it.
//
//   succeeded  the transfer completed and, for http(s), the server answered with a 2xx status
//              (a file:// read that completed counts as a success; it has no status)
//   status     the HTTP status code of the final answer, 0 when none arrived
//   error      empty on success; otherwise the transport error ("Connection refused", a time-out,
//              a certificate problem, a write failure) or, for an error status, the status line
//              exactly as the server sent it, e.g. "HTTP/1.1 404 Not Found"
//   body       the body's bytes. When the request streamed its body to a file or a chunk
//              handler, a successful body is not kept here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

struct HttpResponse {
  bool succeeded = false;
  long status = 0;
  std::string error;
  std::string body;

  std::span<const std::uint8_t> Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
  }
  // The body read as UTF-8 text; the bytes are handed over unchanged.
  std::string_view Text() const { return body; }
};

}  // namespace engine

#pragma once
// Where the body of a successful answer can go without passing the main thread: the client's
// network thread hands each piece to the sink as it arrives. For consumers that do nothing with
// the bytes but pass them on to worker threads (a download written to a file and digested on the
// way), so that a large download costs the frame loop nothing but its completion.
//
// Threads: Take, Full and End are called on the client's network thread (on the main thread with
// a test backend), one at a time, and never once the request has ended or gone away; the owner
// reads the sink's results on the main thread after the request is done. Ended and RoomAgain are
// safe anywhere.
#include <cstdint>
#include <span>

namespace engine {

class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;

  // The next body bytes, in order. Throwing fails the request with the exception's text; the
  // transfer stops there.
  virtual void Take(std::span<const std::uint8_t> bytes) = 0;
  // True while the sink holds as much as it may: the transfer is held (its socket waits, so the
  // server waits too) until the sink calls RoomAgain and Full turns false. Only http(s) transfers
  // can be held; a file:// body arrives at once.
  virtual bool Full() const = 0;
  // The body is complete: the transport finished, with a success status, and every byte was
  // taken. Called once for such an attempt (also for an empty body); the request ends in the first
  // pump that finds Ended() true, so its owner finds the sink's work finished.
  virtual void End() = 0;
  virtual bool Ended() const = 0;

 protected:
  // From any thread: a sink that was Full has room again; its held transfer goes on.
  static void RoomAgain();
};

}  // namespace engine

#pragma once
// A multicast event: subscribers are called in the order they were added.
//
//   Event<const std::string&, int> OnReply;
//   int id = OnReply.Add([](const std::string& text, int code) { ... });   // or OnReply += ...
//   OnReply("ok", 0);
//   OnReply.Remove(id);                                                     // or OnReply -= id
//
// Subscribing and unsubscribing are thread-safe: the subscriber list is copied, changed and
// swapped in under a lock, and raising walks the snapshot taken when it started. So a handler
// may add or remove handlers (also itself); the change counts from the next raise. A handler
// that throws ends that raise: the error reaches the raiser and later handlers miss the call.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Wrenfel {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Returns the subscription's id, for Remove; an empty handler is not added and gets 0.
  int Add(Handler handler) {
    if (!handler) return 0;
    std::lock_guard lock(mutex_);
    int id = ++lastId_;
    auto next = std::make_shared<List>(*handlers_);
    next->push_back({id, std::move(handler)});
    handlers_ = std::move(next);
    return id;
  }

  // Removing an id that is not subscribed does nothing.
  void Remove(int id) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<List>();
    next->reserve(handlers_->size());
    for (const auto& entry : *handlers_)
      if (entry.id != id) next->push_back(entry);
    if (next->size() != handlers_->size()) handlers_ = std::move(next);
  }

  int operator+=(Handler handler) { return Add(std::move(handler)); }
  void operator-=(int id) { Remove(id); }

  void Clear() {
    std::lock_guard lock(mutex_);
    handlers_ = std::make_shared<List>();
  }

  std::size_t Count() const { return Snapshot()->size(); }
  bool Empty() const { return Count() == 0; }

  void operator()(Args... args) const {
    auto snapshot = Snapshot();
    for (const auto& entry : *snapshot) entry.handler(args...);
  }

 private:
  struct Entry {
    int id;
    Handler handler;
  };
  using List = std::vector<Entry>;

  std::shared_ptr<const List> Snapshot() const {
    std::lock_guard lock(mutex_);
    return handlers_;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<const List> handlers_ = std::make_shared<List>();
  int lastId_ = 0;
};

}  // namespace Wrenfel

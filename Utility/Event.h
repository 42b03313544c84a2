#pragma once
// A multicast event: subscribers are called in the order they were added.
//
//   Event<const std::string&, int> OnReply;
//   int id = OnReply.Add([](const std::string& text, int code) { ... });   // or OnReply += ...
//   OnReply("ok", 0);
//   OnReply.Remove(id);                                                     // or OnReply -= id
//   ScopedConnection c = OnReply.Connect(...);   // removed when c is destroyed or reset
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

namespace detail {
// What a ScopedConnection needs of its event; shared so a connection can outlive the event.
class EventCore {
 public:
  virtual ~EventCore() = default;
  virtual void Remove(int id) = 0;
};
}  // namespace detail

// One subscription, owned: destroying or resetting it removes the handler from its event (if
// the event still exists). Move-only; a moved-from connection holds nothing.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(std::weak_ptr<detail::EventCore> event, int id) : event_(std::move(event)), id_(id) {}
  ScopedConnection(ScopedConnection&& other) noexcept
      : event_(std::move(other.event_)), id_(std::exchange(other.id_, 0)) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      Reset();
      event_ = std::move(other.event_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { Reset(); }

  // Removes the subscription now; does nothing when there is none.
  void Reset() {
    if (id_ == 0) return;
    if (auto event = event_.lock()) event->Remove(id_);
    event_.reset();
    id_ = 0;
  }
  // Holds a subscription (to an event that still exists).
  bool Connected() const { return id_ != 0 && !event_.expired(); }

 private:
  std::weak_ptr<detail::EventCore> event_;
  int id_ = 0;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Returns the subscription's id, for Remove; an empty handler is not added and gets 0.
  int Add(Handler handler) { return core_->Add(std::move(handler)); }
  // The same, as a connection that removes the handler when it goes (an empty handler gives an
  // empty connection).
  [[nodiscard]] ScopedConnection Connect(Handler handler) {
    int id = core_->Add(std::move(handler));
    if (id == 0) return {};
    return ScopedConnection(core_, id);
  }

  // Removing an id that is not subscribed does nothing.
  void Remove(int id) { core_->Remove(id); }

  int operator+=(Handler handler) { return Add(std::move(handler)); }
  void operator-=(int id) { Remove(id); }

  void Clear() { core_->Clear(); }

  std::size_t Count() const { return core_->Snapshot()->size(); }
  bool Empty() const { return Count() == 0; }

  void operator()(Args... args) const {
    auto snapshot = core_->Snapshot();
    for (const auto& entry : *snapshot) entry.handler(args...);
  }

 private:
  struct Entry {
    int id;
    Handler handler;
  };
  using List = std::vector<Entry>;

  class Core final : public detail::EventCore {
   public:
    int Add(Handler handler) {
      if (!handler) return 0;
      std::lock_guard lock(mutex_);
      int id = ++lastId_;
      auto next = std::make_shared<List>(*handlers_);
      next->push_back({id, std::move(handler)});
      handlers_ = std::move(next);
      return id;
    }
    void Remove(int id) override {
      std::lock_guard lock(mutex_);
      auto next = std::make_shared<List>();
      next->reserve(handlers_->size());
      for (const auto& entry : *handlers_)
        if (entry.id != id) next->push_back(entry);
      if (next->size() != handlers_->size()) handlers_ = std::move(next);
    }
    void Clear() {
      std::lock_guard lock(mutex_);
      handlers_ = std::make_shared<List>();
    }
    std::shared_ptr<const List> Snapshot() const {
      std::lock_guard lock(mutex_);
      return handlers_;
    }

   private:
    mutable std::mutex mutex_;
    std::shared_ptr<const List> handlers_ = std::make_shared<List>();
    int lastId_ = 0;
  };

  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace Wrenfel

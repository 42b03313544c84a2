#pragma once
// Frame-stepped tasks: C++20 coroutines that run on the main thread in steps.
//
//   engine::Task<> Blink(Lamp* lamp) {
//     for (;;) {
//       lamp->Toggle();
//       co_await engine::WaitRealSeconds(0.5);
//     }
//   }
//   component->StartTask(Blink(lamp));
//
// A task is started on a host component (Component::StartTask): its first step runs at once, up to
// its first wait; later steps run inside the frame loop, at the point the wait belongs to:
//   co_await engine::NextFrame();          the next frame, after the per-frame calls
//   co_await engine::EndOfFrame();         the end of this frame, after the GUI pass
//   co_await engine::Until(condition);     tested at once, then once per frame until true (see
//                                          Until for what a condition may capture)
//   co_await engine::WaitRealSeconds(s);   the first frame at which s seconds of real time passed
//   co_await sequence;                     a StepSequence, advanced at once and once per frame
//                                          until Advance() says stop
//   T value = co_await Other();            another task, run inline as part of this one; its
//                                          value (or its error) comes back here
//   co_await handle;                       a task already started (on any host) has ended
// A task ends when its body returns, when it throws (the error goes to the engine console and only
// this task ends), or when it is stopped: by TaskHandle::Stop, by its host's StopAllTasks, or when
// the host is destroyed or its object deactivated. A task that is stopped while it is running its
// own step finishes that step and ends at its next wait.
#include <any>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Component;
class Entity;
template <class T = void>
class Task;

// Something a task can wait on step by step: Advance is called once when the task starts waiting
// and once per frame after that, and returns true while the wait goes on.
class StepSequence {
 public:
  virtual ~StepSequence() = default;
  virtual bool Advance() = 0;
  // The sequence's current value; the engine does not use it.
  virtual std::any Current() const { return {}; }
  virtual void Reset() {}
};

namespace detail {

enum class TaskEnd { Running, Completed, Failed, Stopped };

// Control block of one coroutine frame. Outlives the frame while handles refer to it.
struct TaskCore : std::enable_shared_from_this<TaskCore> {
  std::coroutine_handle<> frame;  // null once the frame is gone
  TaskCore* parent = nullptr;     // the task that awaits this one inline
  std::exception_ptr error;       // what the body threw

  // Roots only (tasks started on a host).
  std::weak_ptr<Entity> hostLife;
  Component* host = nullptr;
  bool running = false;
  bool finished = false;       // the body has returned or thrown
  bool stopRequested = false;  // stopped while running its own step
  TaskEnd end = TaskEnd::Running;
  std::vector<std::weak_ptr<TaskCore>> waiters;  // tasks awaiting this one's end

  TaskCore* Root() {
    TaskCore* c = this;
    while (c->parent) c = c->parent;
    return c;
  }
};

// A wait registered with the frame loop; lives in the awaiting coroutine's frame.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Whether the wait is over; an error thrown here is raised inside the waiting task.
  virtual bool Ready() = 0;
  std::exception_ptr error;
};

enum class WaitPoint { Frame, EndOfFrame };
void Suspend(const std::shared_ptr<TaskCore>& leaf, Waiter* waiter, WaitPoint point);
void AwaitEnd(const std::shared_ptr<TaskCore>& leaf, const std::shared_ptr<TaskCore>& target);

class PromiseBase {
 public:
  std::shared_ptr<TaskCore> core = std::make_shared<TaskCore>();

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      TaskCore& c = *h.promise().core;
      if (c.parent) return c.parent->frame;  // hand control back to the awaiting task
      c.finished = true;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { core->error = std::current_exception(); }
};

template <class P>
std::shared_ptr<TaskCore> CoreOf(std::coroutine_handle<P> h) {
  static_assert(std::is_base_of_v<PromiseBase, P>, "engine waits can only be awaited inside an engine::Task");
  return h.promise().core;
}

template <class T>
class Promise : public PromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }
  T TakeValue() { return std::move(*value_); }

 private:
  std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void TakeValue() {}
};

// Base of the polled waits: checked once at once, then by the frame loop.
class PolledWait : public Waiter {
 public:
  bool await_ready() { return Ready(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    Suspend(CoreOf(h), this, Point());
  }
  void await_resume() {
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
  }

 protected:
  virtual WaitPoint Point() const { return WaitPoint::Frame; }
};

class NextFrameWait final : public PolledWait {
 public:
  bool Ready() override { return std::exchange(checked_, true); }

 private:
  bool checked_ = false;
};

class EndOfFrameWait final : public PolledWait {
 public:
  bool Ready() override { return std::exchange(checked_, true); }

 protected:
  WaitPoint Point() const override { return WaitPoint::EndOfFrame; }

 private:
  bool checked_ = false;
};

// The condition is kept in the wait itself, as the callable it is (no std::function).
template <class Condition>
class ConditionWait final : public PolledWait {
 public:
  explicit ConditionWait(Condition condition) : condition_(std::move(condition)) {}
  bool Ready() override { return static_cast<bool>(condition_()); }

 private:
  Condition condition_;
};

// For waits built inside the engine's own functions, outside any co_await expression.
template <class Condition>
ConditionWait<std::decay_t<Condition>> MakeConditionWait(Condition&& condition) {
  return ConditionWait<std::decay_t<Condition>>(std::forward<Condition>(condition));
}

class RealSecondsWait final : public PolledWait {
 public:
  explicit RealSecondsWait(double seconds) : seconds_(seconds) {}
  bool Ready() override;

 private:
  double seconds_;
  std::optional<double> deadline_;
};

class SequenceWait final : public PolledWait {
 public:
  explicit SequenceWait(StepSequence& sequence) : sequence_(&sequence) {}
  bool Ready() override { return !sequence_->Advance(); }

 private:
  StepSequence* sequence_;
};

}  // namespace detail

// A started task, as seen from outside: whether and how it ended, and a way to stop it.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskCore> root) : core_(std::move(root)) {}

  bool IsNull() const { return !core_; }
  // Ended in any way; an empty handle counts as ended.
  bool Done() const { return !core_ || core_->end != detail::TaskEnd::Running; }
  bool Completed() const { return core_ && core_->end == detail::TaskEnd::Completed; }
  bool Failed() const { return core_ && core_->end == detail::TaskEnd::Failed; }
  bool Stopped() const { return core_ && core_->end == detail::TaskEnd::Stopped; }
  // Stops the task if it still runs.
  void Stop() const;

  friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.core_ == b.core_; }

  // co_await handle: resumes when the task has ended (in any way); at once when it already has.
  struct Awaiter {
    std::shared_ptr<detail::TaskCore> target;
    bool await_ready() const noexcept { return !target || target->end != detail::TaskEnd::Running; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      detail::AwaitEnd(detail::CoreOf(h), target);
    }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return Awaiter{core_}; }

 private:
  std::shared_ptr<detail::TaskCore> core_;
};

// The coroutine type. A task does nothing until it is started on a host or awaited by another task.
template <class T>
class Task {
 public:
  using promise_type = detail::Promise<T>;
  using Frame = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Frame frame) noexcept : frame_(frame) {}
  Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Drop();
      frame_ = std::exchange(other.frame_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Drop(); }

  bool Valid() const { return static_cast<bool>(frame_); }

  // Awaiting a task runs it inline, as a part of the awaiting one.
  struct Awaiter {
    Frame frame;
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) {
      frame.promise().core->parent = detail::CoreOf(awaiting).get();
      return frame;
    }
    T await_resume() {
      auto& promise = frame.promise();
      if (promise.core->error) std::rethrow_exception(promise.core->error);
      return promise.TakeValue();
    }
  };
  Awaiter operator co_await() & {
    Check();
    return Awaiter{frame_};
  }
  Awaiter operator co_await() && {
    Check();
    return Awaiter{frame_};
  }

  // Hands the frame to a host (Component::StartTask).
  std::shared_ptr<detail::TaskCore> Release() {
    Check();
    auto core = frame_.promise().core;
    frame_ = {};
    return core;
  }

 private:
  void Check() const {
    if (!frame_) throw std::logic_error("engine::Task: this task was moved away or already started");
    if (frame_.done()) throw std::logic_error("engine::Task: this task has already run to its end");
  }
  void Drop() {
    if (frame_) {
      frame_.promise().core->frame = nullptr;
      frame_.destroy();
      frame_ = {};
    }
  }
  Frame frame_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  auto frame = std::coroutine_handle<Promise<T>>::from_promise(*this);
  core->frame = frame;
  return Task<T>(frame);
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  auto frame = std::coroutine_handle<Promise<void>>::from_promise(*this);
  core->frame = frame;
  return Task<void>(frame);
}
}  // namespace detail

// The waits.
inline detail::NextFrameWait NextFrame() { return {}; }
inline detail::EndOfFrameWait EndOfFrame() { return {}; }

// GCC 12 destroys an object twice when it is built inside a co_await expression by aggregate
// initialisation, and a lambda with captures is built that way: `co_await Until([p] {...})`
// would release what p holds twice. So a condition written inline in the co_await may only
// capture what is trivially destroyed (references, pointers, numbers); a condition that owns
// something is named first and handed over as a variable, which Until copies.
template <class Condition>
detail::ConditionWait<std::decay_t<Condition>> Until(Condition&& condition) {
  static_assert(std::is_lvalue_reference_v<Condition> || std::is_trivially_destructible_v<Condition>,
                "engine::Until: a condition built in place must capture by reference (or name it first)");
  return detail::MakeConditionWait(std::forward<Condition>(condition));
}

inline detail::RealSecondsWait WaitRealSeconds(double seconds) { return detail::RealSecondsWait(seconds); }
inline detail::SequenceWait WaitSteps(StepSequence& sequence) { return detail::SequenceWait(sequence); }
inline detail::SequenceWait operator co_await(StepSequence& sequence) {
  return detail::SequenceWait(sequence);
}

}  // namespace engine

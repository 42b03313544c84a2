#pragma once
// The result of a step that can fail: a value, or the text that says why there is none.
// Readers of outside bytes, the content catalog and the module runtime report failure this way
// and throw nothing across their public surface. Value() on a failure is a caller's mistake: it
// throws std::logic_error naming the failure, never hands out a value that is not there.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

template <class T>
class Outcome {
 public:
  static Outcome Ok(T value) { return Outcome(std::move(value)); }
  static Outcome Fail(std::string error) {
    Outcome o;
    o.error_ = std::move(error);
    return o;
  }

  bool IsOk() const { return value_.has_value(); }
  explicit operator bool() const { return IsOk(); }
  const T& Value() const& {
    Check();
    return *value_;
  }
  T& Value() & {
    Check();
    return *value_;
  }
  T&& Value() && {
    Check();
    return std::move(*value_);
  }
  const std::string& Error() const { return error_; }

 private:
  Outcome() = default;
  explicit Outcome(T value) : value_(std::move(value)) {}
  void Check() const {
    if (!value_) throw std::logic_error("Outcome::Value: there is no value, the step failed: " + error_);
  }
  std::optional<T> value_;
  std::string error_;
};

template <>
class Outcome<void> {
 public:
  static Outcome Ok() { return Outcome(true, {}); }
  static Outcome Fail(std::string error) { return Outcome(false, std::move(error)); }

  bool IsOk() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& Error() const { return error_; }

 private:
  Outcome(bool ok, std::string error) : ok_(ok), error_(std::move(error)) {}
  bool ok_;
  std::string error_;
};

}  // namespace engine

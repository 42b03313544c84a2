#pragma once
// The base of both implementations of the SDK bridge facade (FennickMobileEditor here,
// FennickMobileAndroid on the phone): the bridge's debug log, the creation of the two message
// receivers and the enumerations that travel to the Java side as integers.
//
// Every operation is class-wide; no object of these classes is ever needed. Main thread only.
#include <cstdint>
#include <string>

#include "Log/Format.h"
#include "engine/core/Console.h"

class FennickMobileBase {
 public:
  // Banner position.
  enum class AdPosition : std::int32_t {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    Centered = 3,
    BottomLeft = 4,
    BottomCenter = 5,
    BottomRight = 6,
  };
  // Banner height.
  enum class AdSize : std::int32_t { H_50 = 50, H_90 = 90, H_250 = 250, H_280 = 280 };
  // Leaderboard time span.
  enum class TimeSpan : std::int32_t { TIME_SPAN_DAILY = 0, TIME_SPAN_WEEKLY = 1, TIME_SPAN_ALL_TIME = 2 };

  // Makes sure both receivers exist: the object "FennickMobile" with a FennickMobileManger and
  // the object "FennickMobileServices" with a FennickMobileServicesManger, each created only
  // when its receiver's Instance is null.
  static void InitManager();

  // The bridge's debug line: "Fennick->" and the text form of log, as a plain console message,
  // only while debug logging is on (a null value leaves nothing after the arrow).
  template <class T>
  static void FennickLog(const T& log) {
    using Wrenfel::ToText;
    if (isDebug) engine::Console::Log("Fennick->" + ToText(log));
  }

  // Signing in with Apple has no Android counterpart: does nothing.
  static void _LoginUseAppleSign() {}

  // The member's own name ("BottomCenter"), or the decimal number of a value that is no member.
  static std::string AdPositionName(AdPosition position);

  // For tests only: debug logging off again, as at process start.
  static void ResetForTests() { isDebug = false; }

 protected:
  // Debug logging; false at start, changed only by the implementations' withLogDebug.
  static bool isDebug;
};

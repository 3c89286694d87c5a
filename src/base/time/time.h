#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx {
using namespace std::chrono_literals;
}

namespace qx::time {

using Duration = std::chrono::nanoseconds;

// Such as "1h0m5s", "1.5ms" or "0s".
std::string FormatDuration(Duration duration);

// A signed run of decimal numbers with the units ns, us, µs, ms, s, m and h, such as "1h30m" or "-1.5s".
Result<Duration> ParseDuration(std::string_view text);

struct Civil {
  int Year = 1;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Nanosecond = 0;
};

// An instant, and the offset from UTC in which it is shown. Comparison ignores the offset. The default is the zero
// time, 0001-01-01T00:00:00Z, which records use for "never".
class Time {
 public:
  constexpr Time() = default;

  // These two give local time.
  static Time Now();
  static Time FromUnix(int64_t seconds, int64_t nanoseconds = 0);

  // Fields out of range carry over: month 13 is January of the next year.
  static Time FromCivil(const Civil& civil, int offsetSeconds = 0);
  static Time FromLocalCivil(const Civil& civil);

  static Result<Time> ParseRFC3339(std::string_view text);

  // Reads %Y (four digits), %m, %d, %H, %M and %S (two each) and literal text, as UTC. Refuses impossible dates.
  static Result<Time> Parse(std::string_view layout, std::string_view text);

  bool IsZero() const { return *this == Time(); }
  int64_t Unix() const { return seconds_; }
  int64_t UnixMilli() const { return seconds_ * 1000 + nanoseconds_ / 1'000'000; }
  int64_t UnixNano() const;  // saturates outside the years 1678 to 2262
  int OffsetSeconds() const { return offset_; }
  Civil ToCivil() const;

  Time UTC() const;
  Time Local() const;
  Time Truncate(Duration unit) const;  // the unit is at most a second, or whole seconds

  std::string RFC3339() const;      // whole seconds
  std::string RFC3339Nano() const;  // without trailing zeros in the fraction

  // The conversions of strftime, in English; %Y always has four digits.
  std::string Format(std::string_view layout) const;

  Time operator+(Duration duration) const;
  Time operator-(Duration duration) const { return *this + -duration; }
  Duration operator-(const Time& earlier) const;  // saturates at about 292 years

  bool operator==(const Time& other) const { return std::is_eq(*this <=> other); }
  std::strong_ordering operator<=>(const Time& other) const {
    return seconds_ != other.seconds_ ? seconds_ <=> other.seconds_ : nanoseconds_ <=> other.nanoseconds_;
  }

 private:
  int64_t seconds_ = -62'135'596'800;
  int32_t nanoseconds_ = 0;
  int32_t offset_ = 0;
};

// The passing of time, for code whose waits must be tested without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Time Now() = 0;
  virtual void Sleep(Duration duration) = 0;
};

Clock& SystemClock();

// Measures on the monotonic clock, from its construction.
class Stopwatch {
 public:
  Duration Elapsed() const { return std::chrono::steady_clock::now() - start_; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace qx::time

/*
 * Writes durations as text such as "1h1m1.5s" and reads them back. Both directions work on a
 * magnitude and treat the sign apart. FormatDuration picks the unit by size, while ParseDuration
 * sums any sequence of numbers with units and refuses a total that does not fit.
 */
#include <array>

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/time/time.h"

namespace qx::time {
namespace {

struct Unit {
  std::string_view Name;
  Duration Size;
};

// Microseconds have three spellings: with u, with the micro sign and with the Greek mu.
constexpr std::array<Unit, 8> kUnits = {
    {{"ns", 1ns}, {"us", 1us}, {"µs", 1us}, {"μs", 1us}, {"ms", 1ms}, {"s", 1s}, {"m", 1min}, {"h", 1h}}};

// A count of 10^-places, without trailing zeros.
std::string decimal(uint64_t count, size_t places) {
  // Padding to one digit more than the places keeps a digit before the point. A count of 1500 with
  // 3 places gives "1.5", and 5 with 9 places gives "0.000000005".
  const std::string digits = fmt::format("{:0{}}", count, places + 1);
  const size_t point = digits.size() - places;
  const std::string_view fraction = text::TrimRight(std::string_view(digits).substr(point), "0");
  return fmt::format("{}{}{}", digits.substr(0, point), fraction.empty() ? "" : ".", fraction);
}

std::string formatMagnitude(uint64_t nanoseconds) {
  constexpr uint64_t kMinute = 60'000'000'000;
  if (nanoseconds < 1'000) return decimal(nanoseconds, 0) + "ns";
  if (nanoseconds < 1'000'000) return decimal(nanoseconds, 3) + "µs";
  if (nanoseconds < 1'000'000'000) return decimal(nanoseconds, 6) + "ms";

  const uint64_t minutes = nanoseconds / kMinute;
  std::string text;
  if (minutes >= 60) text += fmt::format("{}h", minutes / 60);
  // Minutes appear whenever hours do, so one hour reads "1h0m0s".
  if (minutes > 0) text += fmt::format("{}m", minutes % 60);
  return text + decimal(nanoseconds % kMinute, 9) + "s";
}

std::string_view takeUntil(std::string_view& text, size_t end) {
  // An end of npos takes all that is left.
  const std::string_view taken = text.substr(0, end);
  text.remove_prefix(taken.size());
  return taken;
}

}  // namespace

std::string FormatDuration(Duration duration) {
  if (duration == 0s) return "0s";
  const auto count = static_cast<uint64_t>(duration.count());
  // Negating the unsigned count is defined for every value, including the lowest, which has no
  // positive counterpart in int64_t.
  return duration < 0s ? "-" + formatMagnitude(-count) : formatMagnitude(count);
}

Result<Duration> ParseDuration(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789";
  const auto invalid = [&] { return Fail("time: invalid duration {}", Quote(text)); };

  std::string_view rest = text;
  if (rest.starts_with('-') || rest.starts_with('+')) rest.remove_prefix(1);
  if (rest == "0") return Duration(0);
  if (rest.empty()) return invalid();

  int64_t total = 0;
  while (!rest.empty()) {
    const std::string_view whole = takeUntil(rest, rest.find_first_not_of(kDigits));
    std::string_view fraction;
    // The search starts at 1 to pass the point itself, which substr then drops.
    if (rest.starts_with('.')) fraction = takeUntil(rest, rest.find_first_not_of(kDigits, 1)).substr(1);
    // "1.h" and ".5h" are accepted, but a point without digits on either side is not.
    if (whole.empty() && fraction.empty()) return invalid();

    const std::string_view name = takeUntil(rest, rest.find_first_of(".0123456789"));
    if (name.empty()) return Fail("time: missing unit in duration {}", Quote(text));
    const Unit* unit = list::Find(kUnits, name, &Unit::Name);
    if (unit == nullptr) return Fail("time: unknown unit {} in duration {}", Quote(name), Quote(text));

    int64_t part = 0;
    for (auto digit = fraction.rbegin(); digit != fraction.rend(); ++digit) {
      // Works from the last digit to the first, so part stays below one unit and cannot overflow.
      // For "1.25s" the 5 gives 500,000,000, then the 2 gives 250,000,000 nanoseconds.
      part = (part + (*digit - '0') * unit->Size.count()) / 10;
    }
    const Result<int64_t> count = text::ParseInt(whole.empty() ? "0" : whole);
    int64_t scaled = 0;
    // ParseInt fails here just for a number too large, as whole holds nothing but digits.
    if (!count || __builtin_mul_overflow(*count, unit->Size.count(), &scaled) ||
        __builtin_add_overflow(total, scaled, &total) || __builtin_add_overflow(total, part, &total)) {
      return invalid();
    }
  }
  return Duration(text.starts_with('-') ? -total : total);
}

}  // namespace qx::time

/*
 * Keeps an instant as seconds since 1970 in UTC, nanoseconds within the second and an offset that
 * matters just for display and civil fields. Calendar conversion goes through daysFromCivil and
 * its inverse civilFromDays. Parsing consumes the text from the front into a Civil, checks its
 * ranges and then calls FromCivil. Arithmetic relies on the nanoseconds lying from 0 up to a
 * billion, which operator+ restores after each sum.
 */
#include "base/time/time.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <thread>

#include "base/text/strings.h"

namespace qx::time {
namespace {

constexpr int64_t kBillion = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Far beyond any real date, and near enough that the year fits an int and no sum overflows.
constexpr int64_t kMaxSeconds = int64_t{1} << 52;

// Rounds down where plain division rounds toward zero, so that times before 1970 work: -1 by 4
// gives -1. It needs a positive b.
int64_t floorDivide(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Days since 1970 in the proleptic Gregorian calendar. Years are counted from March, which puts the leap day last.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // March becomes month 0, and January and February become 10 and 11 of the year before.
  const int64_t months = year * 12 + month - 3;
  const int64_t years = floorDivide(months, 12);
  const int64_t leapDays = floorDivide(years, 4) - floorDivide(years, 100) + floorDivide(years, 400);
  // The term with 153 gives the days before a month counted from March: 31 for April, 61 for May.
  // The last number makes 1 January 1970 day 0.
  return years * 365 + leapDays + (153 * (months - years * 12) + 2) / 5 + day - 719'469;
}

Civil civilFromDays(int64_t days) {
  // Counts days from 1 March of year 0 and splits them into eras of 400 years, each 146,097 days
  // long. Rounding down keeps dayOfEra from being negative.
  const int64_t era = floorDivide(days + 719'468, 146'097);
  const auto dayOfEra = static_cast<int>(days + 719'468 - era * 146'097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year. Day 0 has
  // dayOfEra 135,080, which gives year 369 of era 4, and dayOfYear 306.
  const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int month = (5 * dayOfYear + 2) / 153;
  // The year turns over in January, month 10 counted from March. For day 0 that makes 4 * 400 +
  // 369 + 1 = 1970.
  return {.Year = static_cast<int>(era * 400 + yearOfEra + (month >= 10 ? 1 : 0)),
          .Month = (month + 2) % 12 + 1,
          .Day = dayOfYear - (153 * month + 2) / 5 + 1};
}

std::tm localFields(int64_t seconds) {
  std::tm fields{};
  const std::time_t instant = seconds;
  localtime_r(&instant, &fields);
  return fields;
}

// Takes exactly that many digits, with no sign or space. On failure the text is left as it was,
// though number may have changed.
bool takeNumber(std::string_view& text, size_t digits, int& number) {
  if (text.size() < digits) return false;
  number = 0;
  for (const char digit : text.substr(0, digits)) {
    if (!text::IsDigit(digit)) return false;
    number = number * 10 + (digit - '0');
  }
  text.remove_prefix(digits);
  return true;
}

int& fieldOf(Civil& civil, char conversion) {
  switch (conversion) {
    case 'Y': return civil.Year;
    case 'm': return civil.Month;
    case 'd': return civil.Day;
    case 'H': return civil.Hour;
    case 'M': return civil.Minute;
    // Any conversion not listed is read as seconds.
    default: return civil.Second;
  }
}

constexpr std::string_view kMalformed = "not in the expected format";

Result<Civil> checkedCivil(const Civil& civil) {
  constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (civil.Month < 1 || civil.Month > 12) return Fail("month out of range");
  const bool leap = civil.Year % 4 == 0 && (civil.Year % 100 != 0 || civil.Year % 400 == 0);
  const int monthDays = kMonthDays[civil.Month - 1] + (civil.Month == 2 && leap ? 1 : 0);
  if (civil.Day < 1 || civil.Day > monthDays) return Fail("day out of range");
  // No lower bounds are needed, as the numbers come from digits alone. A leap second, written as
  // 60, is refused.
  if (civil.Hour > 23 || civil.Minute > 59 || civil.Second > 59) return Fail("time of day out of range");
  return civil;
}

// Consumes what the layout describes from the front of the text.
Result<Civil> takeCivil(std::string_view layout, std::string_view& text) {
  Civil civil;
  for (size_t i = 0; i < layout.size(); ++i) {
    // A percent sign that ends the layout is matched as an ordinary character.
    if (layout[i] == '%' && i + 1 < layout.size()) {
      const char conversion = layout[++i];
      if (!takeNumber(text, conversion == 'Y' ? 4 : 2, fieldOf(civil, conversion))) return Fail(kMalformed);
    } else if (text.starts_with(layout[i])) {
      text.remove_prefix(1);
    } else {
      return Fail(kMalformed);
    }
  }
  // Fields that the layout does not name keep their defaults and are checked too. The offset
  // layouts, which have just hours and minutes, depend on those defaults passing.
  return checkedCivil(civil);
}

// What takeCivil makes of "%Y-%m-%dT%H:%M:%S", which every record's times begin with, read without a layout.
Result<Civil> takeDateTime(std::string_view& text) {
  constexpr std::string_view kShape = "0000-00-00T00:00:00";
  if (text.size() < kShape.size()) return Fail(kMalformed);
  for (size_t at = 0; at < kShape.size(); ++at) {
    // A '0' in the shape stands for any digit; other characters must match exactly. Once this loop
    // is done, the lambda below can convert without checks.
    if (kShape[at] == '0' ? !text::IsDigit(text[at]) : text[at] != kShape[at]) return Fail(kMalformed);
  }
  const auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (const char digit : text.substr(at, digits)) value = value * 10 + (digit - '0');
    return value;
  };
  const Civil civil{.Year = number(0, 4),
                    .Month = number(5, 2),
                    .Day = number(8, 2),
                    .Hour = number(11, 2),
                    .Minute = number(14, 2),
                    .Second = number(17, 2)};
  text.remove_prefix(kShape.size());
  return checkedCivil(civil);
}

int takeFraction(std::string_view& text) {
  // A point without a digit after it stays in the text, where the parser of the offset then
  // refuses it.
  if (text.size() < 2 || text[0] != '.' || !text::IsDigit(text[1])) return 0;
  text.remove_prefix(1);
  int nanoseconds = 0;
  // The scale falls to 0 after nine digits, so further ones are consumed but add nothing. ".25"
  // gives 200,000,000 + 50,000,000.
  for (int scale = kBillion / 10; !text.empty() && text::IsDigit(text[0]); scale /= 10, text.remove_prefix(1)) {
    nanoseconds += (text[0] - '0') * scale;
  }
  return nanoseconds;
}

Result<Time> parseRFC3339(std::string_view text) {
  Civil civil = QX_TRY(takeDateTime(text));
  civil.Nanosecond = takeFraction(text);
  if (text == "Z") return Time::FromCivil(civil);

  // Anything but a minus is tried as a plus, and the literal sign in the layout then rejects what
  // is neither.
  const int sign = text.starts_with('-') ? -1 : 1;
  const Civil offset = QX_TRY(takeCivil(sign < 0 ? "-%H:%M" : "+%H:%M", text));
  if (!text.empty()) return Fail("extra text");
  return Time::FromCivil(civil, sign * (offset.Hour * 3600 + offset.Minute * 60));
}

std::string formatRFC3339(const Time& time, bool withFraction) {
  const Civil c = time.ToCivil();
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
  // Without the check for zero, trimming would leave a bare point.
  if (withFraction && c.Nanosecond != 0) text += text::TrimRight(fmt::format(".{:09}", c.Nanosecond), "0");
  const int minutes = std::abs(time.OffsetSeconds()) / 60;
  if (minutes == 0) return text + "Z";
  return text + fmt::format("{}{:02}:{:02}", time.OffsetSeconds() < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

class RealClock final : public Clock {
 public:
  Time Now() override { return Time::Now(); }
  void Sleep(Duration duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Time Time::Now() { return FromUnix(0, Duration(std::chrono::system_clock::now().time_since_epoch()).count()); }

Time Time::FromUnix(int64_t seconds, int64_t nanoseconds) {
  Time time;
  // The clamp keeps later sums with offsets and durations within int64_t.
  time.seconds_ = std::clamp(seconds, -kMaxSeconds, kMaxSeconds);
  return (time + Duration(nanoseconds)).Local();
}

Time Time::FromCivil(const Civil& civil, int offsetSeconds) {
  Time time;
  // The civil fields are wall-clock time, so the offset is subtracted to reach UTC: 10:00 at
  // +02:00 is 08:00.
  time.seconds_ = daysFromCivil(civil.Year, civil.Month, civil.Day) * kSecondsPerDay + int64_t{civil.Hour} * 3600 +
                  int64_t{civil.Minute} * 60 + civil.Second - offsetSeconds;
  time.offset_ = offsetSeconds;
  return time + Duration(civil.Nanosecond);
}

Time Time::FromLocalCivil(const Civil& civil) {
  // The offset depends on the instant, so a first guess may fall on the wrong side of a change.
  const Time guess = FromCivil(civil, FromCivil(civil).Local().offset_).Local();
  // Uses the offset in force at the guess. On the day New York goes from -05:00 to -04:00 at 07:00
  // UTC, a local 03:30 is first guessed as 08:30 UTC, where -04:00 holds, and so becomes 07:30
  // UTC.
  return FromCivil(civil, guess.offset_).Local();
}

Result<Time> Time::ParseRFC3339(std::string_view text) { return QX_TRY(parseRFC3339(text), "parsing time"); }

Result<Time> Time::Parse(std::string_view layout, std::string_view text) {
  const Civil civil = QX_TRY(takeCivil(layout, text), "parsing time");
  // takeCivil has removed what it matched, so whatever remains is not covered by the layout.
  if (!text.empty()) return Fail("parsing time: extra text");
  return FromCivil(civil);
}

// Inherits the limits of operator-: an instant more than about 292 years from 1970 gives the
// largest or smallest result instead of overflowing.
int64_t Time::UnixNano() const { return (*this - FromCivil({.Year = 1970})).count(); }

Civil Time::ToCivil() const {
  // Rounding down keeps the second of the day positive. One second before 1970 is day -1 and
  // second 86,399, hence 23:59:59.
  const int64_t days = floorDivide(seconds_ + offset_, kSecondsPerDay);
  const auto second = static_cast<int>(seconds_ + offset_ - days * kSecondsPerDay);
  Civil civil = civilFromDays(days);
  civil.Hour = second / 3600;
  civil.Minute = second / 60 % 60;
  civil.Second = second % 60;
  civil.Nanosecond = nanoseconds_;
  return civil;
}

Time Time::UTC() const {
  Time time = *this;
  time.offset_ = 0;
  return time;
}

Time Time::Local() const {
  Time time = *this;
  // RFC 3339 has no seconds in an offset, and the mean times of old dates do.
  time.offset_ = static_cast<int32_t>(localFields(seconds_).tm_gmtoff / 60 * 60);
  return time;
}

Time Time::Truncate(Duration unit) const {
  Time time = *this;
  if (unit >= 1s) {
    // Multiples are counted from 1970 in UTC, whatever the offset, so a unit of 24 hours cuts at
    // midnight UTC and not at local midnight.
    time.seconds_ = floorDivide(seconds_, unit / 1s) * (unit / 1s);
    time.nanoseconds_ = 0;
  } else if (unit > 0s) {
    // Below a second, multiples are counted from the start of the second. A unit of zero or less
    // changes nothing.
    time.nanoseconds_ -= static_cast<int32_t>(nanoseconds_ % unit.count());
  }
  return time;
}

std::string Time::RFC3339() const { return formatRFC3339(*this, false); }
std::string Time::RFC3339Nano() const { return formatRFC3339(*this, true); }

std::string Time::Format(std::string_view layout) const {
  std::tm fields{};
  const std::time_t wallClock = seconds_ + offset_;
  // Shifting by the offset first makes gmtime_r yield wall-clock fields for any offset, not just
  // the local one. It also fills in the weekday and the day of the year.
  gmtime_r(&wallClock, &fields);
  const std::tm local = localFields(seconds_);
  fields.tm_gmtoff = offset_;
  const int minutes = std::abs(offset_) / 60;
  const std::string foreignZone =
      offset_ == 0 ? "UTC" : fmt::format("{}{:02}{:02}", offset_ < 0 ? '-' : '+', minutes / 60, minutes % 60);
  // The zone's name is known just for the local offset; others show digits such as +0530. The
  // field points into foreignZone, which must therefore live until strftime is done.
  fields.tm_zone = local.tm_gmtoff == offset_ ? local.tm_zone : foreignZone.c_str();

  std::array<char, 256> buffer;
  // Pads years below 1000 to four digits, as formatRFC3339 does.
  const std::string padded = text::ReplaceAll(layout, "%Y", "%04Y");
  // strftime returns 0 when the result does not fit the buffer, which gives an empty string.
  return {buffer.data(), std::strftime(buffer.data(), buffer.size(), padded.c_str(), &fields)};
}

Time Time::operator+(Duration duration) const {
  // The sum lies between minus one billion and two billion, so the carry is -1, 0 or 1. Adding
  // -0.5s to 0.2s gives -300,000,000, which becomes 700,000,000 with a carry of -1.
  const int64_t nanoseconds = nanoseconds_ + duration.count() % kBillion;
  const int64_t carry = floorDivide(nanoseconds, kBillion);
  Time time = *this;
  time.seconds_ += duration.count() / kBillion + carry;
  time.nanoseconds_ = static_cast<int32_t>(nanoseconds - carry * kBillion);
  return time;
}

Duration Time::operator-(const Time& earlier) const {
  int64_t nanoseconds = 0;
  if (__builtin_mul_overflow(seconds_ - earlier.seconds_, kBillion, &nanoseconds) ||
      __builtin_add_overflow(nanoseconds, nanoseconds_ - earlier.nanoseconds_, &nanoseconds)) {
    // Saturates instead of wrapping. The lower bound is -max and not min, so that a caller can
    // negate it.
    return *this < earlier ? -Duration::max() : Duration::max();
  }
  return Duration(nanoseconds);
}

Clock& SystemClock() {
  // Never deleted, so the clock still works in destructors that run while the program exits.
  static auto* clock = new RealClock;
  return *clock;
}

}  // namespace qx::time

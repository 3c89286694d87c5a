#include "terminal/output/human.h"

namespace qx::output {
namespace {

constexpr time::Duration kDay = 24h;
constexpr time::Duration kWeek = 7 * kDay;
constexpr time::Duration kMonth = 30 * kDay;
constexpr time::Duration kYear = 12 * kMonth;

struct Magnitude {
  time::Duration Below;
  std::string_view Text;
  time::Duration Unit{};  // zero when the text has its own number
};

constexpr Magnitude kMagnitudes[] = {
    {2s, "1 second"},        {1min, "seconds", 1s},    {2min, "1 minute"},           {1h, "minutes", 1min},
    {2h, "1 hour"},          {kDay, "hours", 1h},      {2 * kDay, "1 day"},          {kWeek, "days", kDay},
    {2 * kWeek, "1 week"},   {kMonth, "weeks", kWeek}, {2 * kMonth, "1 month"},      {kYear, "months", kMonth},
    {18 * kMonth, "1 year"}, {2 * kYear, "2 years"},   {37 * kYear, "years", kYear},
};

}  // namespace

std::string TimeToISO(const time::Time& when) { return when.RFC3339(); }

std::string TimeToRelative(const time::Time& when) { return RelativeTime(when, time::Time::Now()); }

std::string RelativeTime(const time::Time& when, const time::Time& now) {
  const time::Duration distance = when > now ? when - now : now - when;
  const std::string_view direction = when > now ? "from now" : "ago";
  if (distance < 1s) return "now";
  for (const auto& [below, text, unit] : kMagnitudes) {
    if (distance >= below) continue;
    return unit == 0s ? fmt::format("{} {}", text, direction)
                      : fmt::format("{} {} {}", distance / unit, text, direction);
  }
  return fmt::format("a long while {}", direction);
}

TimeFormatter StandardTimeFormatter(bool useISOTimestamps) { return useISOTimestamps ? TimeToISO : TimeToRelative; }

Human::Human() = default;
Human::Human(std::string text) : text_(std::move(text)) {}
Human::Human(std::string_view text) : text_(text) {}
Human::Human(const char* text) : text_(text) {}
Human::Human(Kind kind) : kind_(kind) {}
Human::Human(const Human&) = default;
Human::Human(Human&&) noexcept = default;
Human::~Human() = default;

Human& Human::operator=(Human other) noexcept {
  kind_ = other.kind_;
  text_ = std::move(other.text_);
  parts_ = std::move(other.parts_);
  return *this;
}

Human Human::Labelled(std::initializer_list<HumanField> fields) {
  Human record(Kind::kLabelled);
  record.parts_ = fields;
  return record;
}

Human Human::Row(std::initializer_list<HumanField> fields) {
  Human record = Labelled(fields);
  record.kind_ = Kind::kRow;
  return record;
}

Human Human::Permissions(const std::vector<std::string>& names) {
  Human list = names;
  list.kind_ = Kind::kPermissions;
  return list;
}

void Human::Append(Human element) { Add({}, std::move(element)); }

void Human::Add(std::string_view label, Human value) { parts_.push_back({label, std::move(value)}); }

}  // namespace qx::output

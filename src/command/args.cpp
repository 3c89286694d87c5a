#include "command/args.h"

#include <algorithm>

#include "terminal/usage/usage.h"

namespace qx::command {
namespace {

bool isArray(const ArgValue& value) { return value.Type == ArgType::kStringArray; }

Status validateArgCountsAndFormat(std::span<const ArgValue> values, size_t count) {
  const bool hasArray = !values.empty() && isArray(values.back());
  const auto singles = values.first(values.size() - (hasArray ? 1 : 0));
  const auto isOptional = [](const ArgValue& value) { return value.Options.Optional; };
  if (std::ranges::any_of(singles, isArray))
    return Fail("only the last ArgValue passed into Bind can be an array type");
  if (hasArray && std::ranges::any_of(singles, isOptional)) {
    return Fail("optional ArgValue cannot precede array type ArgValue");
  }
  const size_t optional = std::ranges::count_if(values, isOptional);
  if (optional > 1) return Fail("there must be at most 1 optional ArgValue");

  const size_t required = values.size() - optional;
  if (count < required) return usage::Errorf("expected at least {} arguments but got {} instead", required, count);
  if (!hasArray && count > values.size()) {
    return usage::Errorf("expected at most {} arguments but got {} instead", values.size(), count);
  }
  return {};
}

}  // namespace

std::string ArgValue::Use() const {
  if (!Options.Use.empty()) return std::string(Options.Use);
  const std::string words = fmt::format("<{}>{}", Options.Name, Type == ArgType::kString ? "" : "...");
  return Options.Optional ? fmt::format("[ {} ]", words) : words;
}

ArgValue Arg(std::string& target, ArgOptions options) {
  return {ArgType::kString, options, [&target](std::string_view text) -> Status {
            target = text;
            return {};
          }};
}

ArgValue Arg(std::vector<std::string>& target, ArgOptions options) {
  return {ArgType::kStringArray, options, [&target](std::string_view text) -> Status {
            target.emplace_back(text);
            return {};
          }};
}

Status AssignArgs(std::span<const ArgValue> values, std::span<const std::string> args) {
  QX_TRY(validateArgCountsAndFormat(values, args.size()));
  for (size_t i = 0; i < args.size(); ++i) QX_TRY(values[std::min(i, values.size() - 1)].Set(args[i]));
  return {};
}

}  // namespace qx::command

#include "sandbox/http/message.h"

#include "base/text/strings.h"

namespace qx::sandbox {

std::optional<std::vector<std::string>> Request::Match(std::string_view pattern) const {
  std::vector<std::string> arguments;
  if (pattern == "*") return arguments;

  const text::Halves route = text::Cut(pattern, " ");
  if (route.Before != Method) return std::nullopt;
  const std::vector<std::string> wanted = text::Split(route.After, "/");
  const std::vector<std::string> given = text::Split(Target.EscapedPath(), "/");
  if (wanted.size() != given.size()) return std::nullopt;

  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] == "*") {
      arguments.push_back(url::PathUnescape(given[i]).value_or(""));
    } else if (wanted[i] != given[i]) {
      return std::nullopt;
    }
  }
  return arguments;
}

std::string Request::Asked() const {
  url::Values query = Target.Query();
  query.Remove("__t");
  const std::string rest = query.Encode();
  return rest.empty() ? Target.EscapedPath() : Target.EscapedPath() + "?" + rest;
}

}  // namespace qx::sandbox

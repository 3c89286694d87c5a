/*
 * Keeps header fields in a map whose keys all pass through CanonicalName, so that names differing
 * only in letter case share one entry, and builds a reply's status line, with the reason from a
 * table where the server gave none.
 */
#include "platform/http/message.h"

#include <boost/beast/http/status.hpp>

#include "base/text/strings.h"

namespace qx::http {

std::string CanonicalName(std::string_view name) {
  constexpr char kCaseBit = 'a' - 'A';
  std::string canonical(name);
  bool startsWord = true;
  for (char& c : canonical) {
    // Flipping this one bit changes the case of an ASCII letter, and other characters pass
    // untouched: "ETAG" becomes "Etag".
    if (startsWord ? text::IsAsciiLower(c) : text::IsAsciiUpper(c)) c ^= kCaseBit;
    startsWord = c == '-';
  }
  return canonical;
}

Headers::Headers(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  for (const auto& [name, value] : fields) Add(name, value);
}

bool Headers::Has(std::string_view name) const { return fields_.contains(CanonicalName(name)); }

std::string Headers::Get(std::string_view name) const {
  const auto found = fields_.find(CanonicalName(name));
  // An entry is made only along with a value, so front() has one to return. An empty result can
  // mean a missing field or an empty value, which Has tells apart.
  return found == fields_.end() ? "" : found->second.front();
}

void Headers::Add(std::string_view name, std::string_view value) { fields_[CanonicalName(name)].emplace_back(value); }

void Headers::Add(const Headers& others) {
  for (const auto& [name, values] : others.fields_) {
    for (const std::string& value : values) Add(name, value);
  }
}

void Headers::Set(std::string_view name, std::string_view value) {
  fields_[CanonicalName(name)] = {std::string(value)};
}

void Headers::Remove(std::string_view name) { fields_.erase(CanonicalName(name)); }

std::string Response::StatusLine() const {
  const std::string_view reason = Reason.empty() ? StatusText(StatusCode) : Reason;
  // Without a known reason the space goes too, so that code 799 gives just "799".
  return fmt::format("{}{}{}", StatusCode, reason.empty() ? "" : " ", reason);
}

// For a status line that a server sent without a reason, Beast keeps the table. It also names three codes that only one
// web server sends, which no standard does, and lacks one of a later standard.
std::string_view StatusText(int code) {
  namespace wire = boost::beast::http;
  if (code == 425) return "Too Early";
  if (code < 0 || code == 444 || code == 499 || code == 599) return "";
  const wire::status status = wire::int_to_status(static_cast<unsigned>(code));
  if (status == wire::status::unknown) return "";
  const auto reason = wire::obsolete_reason(status);
  return {reason.data(), reason.size()};
}

}  // namespace qx::http

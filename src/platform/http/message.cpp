#include "platform/http/message.h"

#include "base/text/strings.h"

namespace qx::http {
namespace {

struct Reason {
  int Code;
  std::string_view Text;
};

// The standard reason phrases, for a status line that a server sent without one.
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {511, "Network Authentication Required"},
};

}  // namespace

std::string CanonicalName(std::string_view name) {
  constexpr char kCaseBit = 'a' - 'A';
  std::string canonical(name);
  bool startsWord = true;
  for (char& c : canonical) {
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
  return fmt::format("{}{}{}", StatusCode, reason.empty() ? "" : " ", reason);
}

std::string_view StatusText(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == code) return reason.Text;
  }
  return "";
}

}  // namespace qx::http

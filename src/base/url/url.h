#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::url {

// Percent-escapes all but letters, digits and "-_.~"; a blank becomes "+".
std::string QueryEscape(std::string_view text);
Result<std::string> QueryUnescape(std::string_view text);

// Makes a text one path segment. "." and ".." pass unchanged: refuse them where they would matter.
std::string PathEscape(std::string_view text);
Result<std::string> PathUnescape(std::string_view text);

// The parameters of a query or form.
class Values {
 public:
  using Map = std::map<std::string, std::vector<std::string>, std::less<>>;

  Values() = default;
  Values(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

  // Fails on a bad escape or a ";".
  static Result<Values> Parse(std::string_view query);
  // Skips the pairs on which Parse would fail.
  static Values ParseLeniently(std::string_view query);

  bool Has(std::string_view key) const { return values_.contains(key); }
  std::string Get(std::string_view key) const;  // the first value, or empty
  const Map& All() const { return values_; }

  void Add(std::string_view key, std::string_view value);
  void Set(std::string_view key, std::string_view value);
  void Remove(std::string_view key);

  // Escaped, and sorted by key.
  std::string Encode() const;

 private:
  Map values_;
};

struct Userinfo {
  std::string Username;
  std::optional<std::string> Password;
};

// [scheme:][//[userinfo@]host][/]path[?query][#fragment], or scheme:opaque[?query][#fragment].
struct URL {
  std::string Scheme;  // lower case
  std::string Opaque;
  std::optional<Userinfo> User;
  std::string Host;         // with any port
  std::string Path;         // decoded
  std::string RawPath;      // as written; used as long as it still decodes to Path
  bool ForceQuery = false;  // a "?" with nothing after it
  std::string RawQuery;
  std::string Fragment;     // decoded
  std::string RawFragment;  // as RawPath

  std::string Hostname() const;  // without port and IPv6 brackets
  std::string Port() const;
  std::string EscapedPath() const;
  std::string RequestURI() const;  // path and query; "/" for an empty path
  Values Query() const { return Values::ParseLeniently(RawQuery); }
  std::string String() const;

  // The URL that a link on this page leads to (RFC 3986, section 5.2).
  URL Resolve(const URL& reference) const;
};

// Reads an absolute or relative URL; "example.com/a" is all path. The error quotes the text, and its Cause() does not.
Result<URL> Parse(std::string_view text);

}  // namespace qx::url

#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/context.h"

namespace qx::http {

// The name with a capital at its start and after each "-": "x-request-ID" is "X-Request-Id".
std::string CanonicalName(std::string_view name);

// Header fields. Names are kept in their canonical form, so their letter case never matters.
class Headers {
 public:
  using Map = std::map<std::string, std::vector<std::string>, std::less<>>;

  Headers() = default;
  Headers(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

  bool Has(std::string_view name) const;
  std::string Get(std::string_view name) const;  // the first value, or empty
  const Map& All() const { return fields_; }

  void Add(std::string_view name, std::string_view value);
  void Add(const Headers& others);
  void Set(std::string_view name, std::string_view value);
  void Remove(std::string_view name);

 private:
  Map fields_;
};

struct Request {
  std::string Method = "GET";
  std::string URL;  // http or https; path and query are sent as they stand
  Headers Header;   // nothing is added but Host, Content-Length and, with compression, Accept-Encoding
  std::string Body;
  task::Context Context;
  // Above 0 where the status is all that counts: no more of the reply's body is read than so many bytes, and a failure
  // to read it only cuts it short.
  size_t BodyExcerpt = 0;
};

struct Response {
  int StatusCode = 0;
  Headers Header;
  std::string Body;
  std::string Reason;  // as the server sent it; HTTP/2 has none

  // Such as "404 Not Found".
  std::string StatusLine() const;
};

// The standard reason phrase, or empty.
std::string_view StatusText(int code);

}  // namespace qx::http

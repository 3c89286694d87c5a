#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/stream.h"
#include "base/task/context.h"
#include "base/time/time.h"

namespace qx::http {

// The most bytes of reply body held in memory, counted after unpacking. Listing a vault of 10,000 items reads 6.2 MB in
// all, so this is over 20 times what a large account needs, and still far from what would exhaust a small machine.
inline constexpr uint64_t kMaxReplySize = uint64_t{128} << 20;
// The most bytes of reply body streamed to a sink: files of up to 4 GiB, with room for their encryption's overhead.
inline constexpr uint64_t kMaxStreamedReplySize = (uint64_t{4} << 30) + (uint64_t{64} << 20);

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
  // In place of Body, for one too large to hold: exactly BodySize bytes, read once. A redirect that would send it
  // again ends the call with an error.
  io::Reader* BodySource = nullptr;
  uint64_t BodySize = 0;
  // Where the body of a 2xx reply goes as it arrives, in place of Response::Body: for downloads to disk.
  io::Writer* ReplySink = nullptr;
  // The most bytes of a 2xx reply's body accepted, counted after unpacking; 0 is the default cap (held in memory:
  // kMaxReplySize; streamed to ReplySink: kMaxStreamedReplySize, for files of up to 4 GiB). Other replies, which
  // explain a failure, keep the default.
  uint64_t MaxReplySize = 0;
  // The request or its reply is a file's bytes, even when held whole, so that Client gives it no deadline of its own.
  // A streamed body or reply always counts as one.
  bool CarriesFile = false;
  // Of a file call's budget, what its earlier exchanges spent: the budget is the whole call's, redirects included.
  time::Duration BudgetSpent{};
};

// Whether the request or its reply is a file's bytes.
inline bool CarriesAFile(const Request& request) {
  return request.CarriesFile || request.BodySource != nullptr || request.ReplySink != nullptr;
}

struct Response {
  int StatusCode = 0;
  Headers Header;
  std::string Body;
  std::string Reason;  // as the server sent it; HTTP/2 has none
  // Request::BudgetSpent, this exchange's share included.
  time::Duration BudgetSpent{};
  // A large body held in memory keeps one of the few turns that such bodies take, until the last copy of the reply is
  // gone, so that many large replies at once cost a few times the largest. Move the body out to keep it longer.
  std::shared_ptr<const void> Turn;

  // Such as "404 Not Found".
  std::string StatusLine() const;
};

// The standard reason phrase, or empty.
std::string_view StatusText(int code);

}  // namespace qx::http

/*
 * Assembles a request's URL and body step by step and hands them over as an Endpoint. Escaping
 * happens as segments are made, before they enter the path.
 */
#include "velmo/endpoint/route.h"

#include "base/text/strings.h"

namespace qx::endpoint {

Segment::Segment(const std::vector<std::string>& list) {
  for (const std::string& element : list) {
    // Compares addresses, not text, so a repeated element still gets its comma.
    if (&element != list.data()) Escaped += ',';
    Escaped += url::PathEscape(element);
  }
}

Route::Route(request::HttpMethod method, std::string_view path, std::initializer_list<Segment> segments) {
  std::string escaped(path);
  for (const Segment& segment : segments) escaped = text::ReplaceFirst(escaped, "{}", segment.Escaped);
  method_ = method;
  // The plain path is read from the escaped one, so this has to come before the move below.
  url_.Path = *url::PathUnescape(escaped);
  url_.RawPath = std::move(escaped);
}

Route&& Route::Query(std::string_view key, std::string_view value) && {
  return value.empty() ? std::move(*this) : std::move(*this).QueryEvenIfEmpty(key, value);
}

Route&& Route::QueryEvenIfEmpty(std::string_view key, std::string_view value) && {
  url::Values query = url_.Query();
  // Set replaces an earlier value of the same key.
  query.Set(key, value);
  url_.RawQuery = query.Encode();
  return std::move(*this);
}

Route&& Route::Attrs(const Attributes& attributes) && {
  return std::move(*this).Query("attrs", text::Join(attributes, ","));
}

Endpoint Route::Asks(request::Asked asked) && {
  return {.Method = method_, .URL = std::move(url_), .Body = std::move(body_), .Asks = std::move(asked)};
}

Route&& Route::Bytes(std::string body) && {
  body_ = std::move(body);
  return std::move(*this);
}

}  // namespace qx::endpoint

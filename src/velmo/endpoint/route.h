#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/record.h"
#include "velmo/endpoint/endpoint.h"

// What the route functions are written with; for this package only.
namespace qx::endpoint {

using enum request::HttpMethod;

// A value on its way into a path. Some come from other users, so none may reach beyond its segment.
struct Segment {
  Segment(std::string_view text) : Escaped(url::PathEscape(text)) {}
  Segment(const std::string& text) : Segment(std::string_view(text)) {}
  Segment(std::integral auto number) : Escaped(std::to_string(number)) {}
  Segment(const std::vector<std::string>& list);  // joined with ","

  std::string Escaped;
};

class Route {
 public:
  // Each "{}" of the path takes the next segment.
  Route(request::HttpMethod method, std::string_view path, std::initializer_list<Segment> segments = {});

  // Leaves the key out when the value is empty.
  Route&& Query(std::string_view key, std::string_view value) &&;
  Route&& QueryEvenIfEmpty(std::string_view key, std::string_view value) &&;
  Route&& Attrs(const Attributes& attributes) &&;

  // What the route asks for: its reply has to be that (request::Admit).
  Route&& Asks(request::Asked asked) &&;

  Route&& Bytes(std::string body) &&;
  Route&& JSON(const auto& body) && { return std::move(*this).Bytes(json::Encode(body)); }

  operator Endpoint() && { return std::move(endpoint_); }

 private:
  Endpoint endpoint_;
};

}  // namespace qx::endpoint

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

// Why a reply carries nothing to check, for the reasons that several routes share. A proxy that gives an earlier reply
// of such a route again cannot be told from the service.
namespace unchecked {
// A change of nothing that a name finds, such as a device, a session or the account's settings. A change of an object
// that a name finds says which (request::Asked::Change), so that what is known of it moves.
inline constexpr std::string_view kNotRead = "a change of nothing that a name finds, whose reply is not read";
// A creation answered with "{}": no reply from before the change shows the object made.
inline constexpr std::string_view kMade = "a creation answered with \"{}\", of an object that no earlier reply shows";
inline constexpr std::string_view kAccountWide = "a record of the account as a whole, which names nothing sent";
inline constexpr std::string_view kPreflight = "a preflight: what the service offers, which names nothing sent";
inline constexpr std::string_view kSignIn = "a step of sign-in, which the session that it leads to proves or fails";
}  // namespace unchecked

// A route is an Endpoint only once it says what its reply has to be: Asks comes last, and a route without it does
// not compile.
class Route {
 public:
  // Each "{}" of the path takes the next segment.
  Route(request::HttpMethod method, std::string_view path, std::initializer_list<Segment> segments = {});

  // Leaves the key out when the value is empty.
  Route&& Query(std::string_view key, std::string_view value) &&;
  Route&& QueryEvenIfEmpty(std::string_view key, std::string_view value) &&;
  Route&& Attrs(const Attributes& attributes) &&;

  Route&& Bytes(std::string body) &&;
  Route&& JSON(const auto& body) && { return std::move(*this).Bytes(json::Encode(body)); }

  // What the route asks for: its reply has to be that (request::Admit), or carries nothing to check
  // (request::Asked::Nothing, with the reason).
  Endpoint Asks(request::Asked asked) &&;

 private:
  request::HttpMethod method_ = request::HttpMethod::kGet;
  url::URL url_;
  request::Request::Body body_;
};

}  // namespace qx::endpoint

#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/url/url.h"
#include "platform/http/client.h"
#include "velmo/request/request.h"

// The routes of the account service: one function a route, one header a family. No path is written anywhere else.
namespace qx::endpoint {

// The optional parts that a reply should include; the words are in records/model/attributes.h.
using Attributes = std::vector<std::string_view>;

// A route, and what its reply has to be: an Endpoint cannot be made without saying that.
struct Endpoint {
  request::HttpMethod Method = request::HttpMethod::kGet;
  url::URL URL;  // path and query only
  request::Request::Body Body;
  http::Client Client;  // the default one unless a caller sets another
  request::Asked Asks;  // what every reply has to be, or why it carries nothing to check

  // The route on the source's server, under its session. Both bindings refuse a path with a "." or ".." segment.
  Result<request::Request> Request(std::shared_ptr<request::AuthSource> auth) &&;

  // The route without time stamp, MAC and client, for the calls that have no session key yet.
  Result<request::Request> RequestWithoutMAC(std::string_view serverURL, std::string_view sessionID = {}) &&;
};

// For a caller that holds a path of its own, and so knows what its reply can show: `asks`. The method may have any
// letter case; an unknown one is announced on standard output and becomes GET.
Endpoint GenericEndpoint(std::string_view method, url::URL url, request::Asked asks, request::Request::Body body = {});

}  // namespace qx::endpoint

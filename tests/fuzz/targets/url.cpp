/*
 * Checks that escaping and printing URLs can be undone, first for the input as bare text and as a
 * query, then for the URL that it parses to.
 */
#include "base/url/url.h"

#include "base/url/public_suffix.h"
#include "core/url/address.h"
#include "fuzz/fuzz.h"

namespace qx::fuzz {

// Escaping loses nothing, and a URL that is printed still leads to its host.
void Run(std::string_view input) {
  REQUIRE(Must(url::QueryUnescape(url::QueryEscape(input))) == input);
  REQUIRE(Must(url::PathUnescape(url::PathEscape(input))) == input);
  const url::Values query = url::Values::ParseLeniently(input);
  // The lenient reader takes any input; what it kept must pass the strict one with the same
  // values.
  REQUIRE(Must(url::Values::Parse(query.Encode())).All() == query.All());

  if (const auto address = url::QxURL::New(input)) Ignore(address->Shorthand());

  const Result<url::URL> parsed = url::Parse(input);
  if (!parsed) return;
  Ignore(url::RegistrableDomain(parsed->Hostname()));
  Ignore(Must(url::Parse("https://example.com/a/b?c")).Resolve(*parsed).RequestURI());
  // The round trip is asked only of a URL with a host.
  if (parsed->Host.empty()) return;
  const url::URL reread = Must(url::Parse(parsed->String()));
  REQUIRE(reread.Scheme == parsed->Scheme && reread.Host == parsed->Host && reread.Path == parsed->Path);
}

}  // namespace qx::fuzz

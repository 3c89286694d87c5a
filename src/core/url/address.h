#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "base/url/url.h"

namespace qx::url {

// The sign-in address of an account.
struct QxURL : URL {
  // Normalises and parses the address. A host without a dot gets the default domain, before any port.
  static Result<QxURL> New(std::string_view address);

  // The host's first label.
  std::string Shorthand() const;
};

// With "https://" in front unless it names http or https, and without one trailing "/".
std::string NormalizeSignInAddress(std::string_view address);

}  // namespace qx::url

#pragma once

#include <optional>
#include <string_view>

namespace qx::url {

// The public suffix of a host name and one more label, pointing into the argument: "example.co.uk" for
// "www.example.co.uk". Nothing for a name that is itself a public suffix or has an empty label.
std::optional<std::string_view> RegistrableDomain(std::string_view host);

}  // namespace qx::url

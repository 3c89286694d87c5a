#pragma once

#include <string_view>

#include "base/result/result.h"
#include "terminal/output/secret_reference.h"

namespace qx::output {
struct Item;
}

// The text form of a secret reference: qx://<vault>/<item>[/<section>]/<field>[?<key>=<value>]. It has no escapes, so a
// name with other characters has to be replaced by its ID.
namespace qx::refsyntax {

inline constexpr std::string_view kScheme = "qx://";

// What may follow the scheme: ASCII letters, digits and "_.-/?= ".
bool IsReferenceCharacter(char32_t rune);

Result<output::SecretReference> ParseReference(std::string_view text);

// Gives every field of the item its reference, by name where a name can be written.
void GenerateReferences(output::Item& item);

}  // namespace qx::refsyntax

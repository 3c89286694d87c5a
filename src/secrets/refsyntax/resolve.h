#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "secrets/refsyntax/environ/environ.h"
#include "terminal/output/secret_reference.h"

namespace qx::refsyntax {

// What resolving needs of the secret-reading client. Both operations apply a reference's query parameters.
class SecretReader {
 public:
  virtual ~SecretReader() = default;

  virtual Result<std::string> GetSecret(const output::SecretReference& reference) = 0;

  // An entry for each reference, in their order; one is absent where the backend gave no value.
  virtual Result<std::vector<std::optional<std::string>>> GetSecrets(
      std::span<const output::SecretReference> references) = 0;
};

Result<std::string> GetSecret(SecretReader& client, std::string_view reference);

// From names to references, or to their values.
using Batch = std::map<std::string, std::string, std::less<>>;

// Asks the client once, even for an empty batch, and only when every reference parses.
Result<Batch> GetSecrets(SecretReader& client, const Batch& references);

struct SourcedEnvironment {
  std::vector<std::string> Entries;  // for the child, as "NAME=value"
  std::vector<std::string> Secrets;  // to conceal in its output
};

// Replaces every value that begins with the scheme by its secret. Without such a value the client is not asked.
Result<SourcedEnvironment> SourceEnvironment(SecretReader& client, environ::Env& env);

}  // namespace qx::refsyntax

#include "secrets/refsyntax/resolve.h"

#include "secrets/refsyntax/reference.h"

namespace qx::refsyntax {
namespace {

Result<output::SecretReference> parse(std::string_view text) {
  return QX_TRY(ParseReference(text), "invalid secret reference '{}'", text);
}

}  // namespace

Result<std::string> GetSecret(SecretReader& client, std::string_view reference) {
  return client.GetSecret(QX_TRY(parse(reference)));
}

Result<Batch> GetSecrets(SecretReader& client, const Batch& references) {
  std::vector<output::SecretReference> parsed;
  for (const auto& [name, text] : references) parsed.push_back(QX_TRY(parse(text)));
  std::vector<std::optional<std::string>> answers = QX_TRY(client.GetSecrets(parsed));

  Batch values;
  auto answer = answers.begin();
  for (auto entry = references.begin(); entry != references.end() && answer != answers.end(); ++entry, ++answer) {
    if (*answer) values.emplace(entry->first, std::move(**answer));
  }
  return values;
}

Result<SourcedEnvironment> SourceEnvironment(SecretReader& client, environ::Env& env) {
  Batch references;
  for (const auto& [name, value] : env.Parsed) {
    if (value.starts_with(kScheme)) references.emplace(name, value);
  }
  SourcedEnvironment sourced;
  if (!references.empty()) {
    Batch values = QX_TRY(GetSecrets(client, references));
    for (auto& [name, value] : values) {
      env.Set(name, value);
      sourced.Secrets.push_back(std::move(value));
    }
  }
  sourced.Entries = env.Entries();
  return sourced;
}

}  // namespace qx::refsyntax

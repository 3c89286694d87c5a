/*
 * Parses the input as a template and renders it with a reader that answers each reference with the
 * same secret. Text without template syntax must come out unchanged.
 */
#include "secrets/refsyntax/tpl/template.h"

#include "base/text/strings.h"
#include "fuzz/fuzz.h"
#include "secrets/refsyntax/reference.h"

namespace qx::fuzz {
namespace {

// Every secret looks like a template itself, and must come out as it stands.
constexpr std::string_view kSecret = "{{ qx://$A/\"'";

class AnySecret final : public refsyntax::SecretReader {
 public:
  Result<std::string> GetSecret(const output::SecretReference& /*reference*/) override { return std::string(kSecret); }

  Result<std::vector<std::optional<std::string>>> GetSecrets(
      std::span<const output::SecretReference> references) override {
    // One answer for each reference, in a vector of the same length.
    return std::vector<std::optional<std::string>>(references.size(), std::string(kSecret));
  }
};

}  // namespace

void Run(std::string_view input) {
  // Input with neither braces nor a reference is plain, and for it a refusal to parse is a failure
  // too.
  const bool plain = !input.empty() && !text::Contains(input, "{{") && !text::Contains(input, refsyntax::kScheme);
  const Result<tpl::Template> parsed = tpl::Parse(input);
  REQUIRE(parsed || !plain);
  if (!parsed) return;

  AnySecret client;
  const Result<tpl::Rendered> rendered = parsed->EvaluateWithProblems({{"A", "a"}, {"EMPTY", ""}}, client);
  if (plain) REQUIRE(Must(rendered).Text == input);
  // The secret has braces and a reference in it, so rendering it a second time would alter it and
  // fail here.
  if (rendered && parsed->ContainsSecrets()) REQUIRE(text::Contains(rendered->Text, kSecret));
}

}  // namespace qx::fuzz

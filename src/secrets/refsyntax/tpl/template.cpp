#include "secrets/refsyntax/tpl/template.h"

#include <algorithm>
#include <set>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "secrets/refsyntax/reference.h"

namespace qx::tpl {
namespace {

Result<std::string> expand(const std::vector<Node>& parts, const environ::Variables& variables);

Result<std::string> valueOf(const Node& variable, const environ::Variables& variables) {
  if (const auto found = variables.find(variable.Text); found != variables.end()) return found->second;
  std::string fallback = expand(variable.Parts, variables).value_or("");
  if (!fallback.empty()) return fallback;
  return Fail(
      "no value was supplied for '{0}' either through an env var or default value convention (e.g. "
      "${{{0}:-defaultValue}})",
      variable.Text);
}

Result<std::string> expand(const std::vector<Node>& parts, const environ::Variables& variables) {
  std::string expanded;
  for (const Node& part : parts) {
    expanded += part.Type == Node::Kind::kVariable ? QX_TRY(valueOf(part, variables)) : part.Text;
  }
  return expanded;
}

std::string batchKey(size_t index) { return fmt::format("reference{}", index); }

bool hasControlCharacter(std::string_view value) {
  const std::u32string runes = text::ToRunes(value);
  return std::any_of(runes.begin(), runes.end(), text::IsControl);
}

bool beginsWithYAMLIndicator(std::string_view value) {
  const std::string_view start = text::TrimLeft(value, " ").substr(0, 2);
  return text::ContainsAny(start.substr(0, 1), "{[&*!") || start == "-" || start == "- " || start == "?" ||
         start == "? ";
}

}  // namespace

Result<std::string> Template::Evaluate(const environ::Variables& variables, refsyntax::SecretReader& client) const {
  return QX_TRY(EvaluateWithProblems(variables, client)).Text;
}

Result<Rendered> Template::EvaluateWithProblems(const environ::Variables& variables,
                                                refsyntax::SecretReader& client) const {
  refsyntax::Batch references;
  for (size_t index = 0; index < nodes_.size(); ++index) {
    if (nodes_[index].Type != Node::Kind::kReference) continue;
    const std::string path = QX_TRY(expand(nodes_[index].Parts, variables));
    references[batchKey(index)].append(refsyntax::kScheme).append(text::TrimSpace(path));
  }
  const refsyntax::Batch values = QX_TRY(refsyntax::GetSecrets(client, references));

  Rendered rendered;
  std::set<std::string_view> reported;
  for (size_t index = 0; index < nodes_.size(); ++index) {
    if (nodes_[index].Type != Node::Kind::kReference) {
      rendered.Text += nodes_[index].Text;
      continue;
    }
    const std::string& reference = references[batchKey(index)];
    const auto value = values.find(batchKey(index));
    if (value == values.end()) return Fail("could not read the secret value of {}", Quote(reference));
    rendered.Text += value->second;
    std::vector<std::string_view> categories = ProblematicCategories(value->second);
    if (!categories.empty() && reported.insert(reference).second) {
      rendered.Problems.push_back({reference, std::move(categories)});
    }
  }
  return rendered;
}

bool Template::ContainsSecrets() const {
  return std::any_of(nodes_.begin(), nodes_.end(),
                     [](const Node& node) { return node.Type == Node::Kind::kReference; });
}

std::vector<std::string_view> ProblematicCategories(std::string_view value) {
  const std::pair<bool, std::string_view> tests[] = {
      {!text::IsValidUTF8(value), "not valid UTF-8"},
      {hasControlCharacter(value), "control character"},
      {text::Contains(value, "\u2028") || text::Contains(value, "\u2029"), "U+2028 or U+2029"},
      {text::ContainsAny(value, "\"'\\$`<"),
       "quoting or expansion character (quotation mark, apostrophe, backslash, dollar sign, backtick, or less-than "
       "sign)"},
      {beginsWithYAMLIndicator(value),
       "leading YAML indicator (left brace, left bracket, ampersand, asterisk, or exclamation mark, or a hyphen or "
       "question mark alone or followed by a space)"},
      {text::Contains(value, ": ") || value.ends_with(':'),
       "YAML mapping indicator (colon followed by a space or at the end)"},
  };
  std::vector<std::string_view> categories;
  for (const auto& [applies, category] : tests) {
    if (applies) categories.push_back(category);
  }
  return categories;
}

}  // namespace qx::tpl

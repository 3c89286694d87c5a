#include "terminal/validator/validator.h"

#include <algorithm>

#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "terminal/usage/usage.h"

namespace qx::validator {
namespace {

// One mailbox of RFC 5322, with the characters of RFC 6532. No blank reaches it.
std::string mailboxExpression() {
  const std::string atom = R"([-A-Za-z0-9!#$%&'*+/=?^_`{|}~\x{80}-\x{10FFFF}]+)";
  const std::string quoted = R"("(?:[^"\\\x00-\x08\x0A-\x1F\x7F]|\\[\t -~])+")";
  const std::string dotted = fmt::format(R"({0}(?:\.{0})*)", atom);
  const std::string address = fmt::format(R"((?:{0}|{1})@(?:{0}|\[[!-Z^-~]+\]))", dotted, quoted);
  const std::string name = fmt::format(R"((?:{}|{}|[.\t])*)", atom, quoted);
  return fmt::format(R"(^\t*(?:{0}(?:\t*\([^()]*\))?|{1}<{0}>)\t*$)", address, name);
}

}  // namespace

Status InspectQuery(std::string_view query) {
  if (query.empty()) return ErrEmpty;
  if (text::TrimSpace(query).empty()) return ErrBlank;
  return {};
}

Status EnvironmentNameValidator(std::string_view name) {
  QX_TRY(InspectQuery(name));
  if (text::TrimSpace(name) != name) return ErrUntrimmed;
  return {};
}

Status EnvironmentSecretNameValidator(std::string_view name) {
  if (name.empty()) return ErrEmpty;
  const std::u32string runes = text::ToRunes(name);
  if (std::any_of(runes.begin(), runes.end(), text::IsSpace)) return ErrContainsSpaces;
  const auto isAllowed = [](char32_t rune) { return text::IsAsciiAlnum(rune) || rune == '_'; };
  if (text::IsDigit(runes.front()) || !std::all_of(runes.begin(), runes.end(), isAllowed)) return ErrInvalidName;
  return {};
}

Status InspectFlag(std::string_view value) {
  if (value.empty()) return Fail("it's empty.");
  if (text::TrimSpace(value).empty()) return Fail("it only contains whitespace.");
  return {};
}

Status InspectEmail(std::string_view text) {
  QX_TRY(InspectQuery(text));
  static const text::Pattern mailbox(mailboxExpression());
  const Result<std::string> unescaped = url::QueryUnescape(text);
  if (!unescaped.ok() || !mailbox.Matches(text::ReplaceAll(*unescaped, " ", "+"))) return ErrNotEmail;
  return {};
}

Result<std::string> InspectEmailAndReturnValidEmail(std::string_view text) {
  QX_TRY(InspectEmail(text));
  return std::string(text);
}

qx::Error Error(std::string_view placeholder, std::string_view value, const qx::Error& failure) {
  if (failure.Is(ErrNotEmail)) return usage::Errorf("Nothing to do. \"{}\" {}", value, failure);
  return usage::Errorf("Nothing to do. {} {}", placeholder, failure);
}

Status RequireQuery(std::string_view placeholder, std::string_view query) {
  if (const Status checked = InspectQuery(query); !checked.ok()) return Error(placeholder, query, checked.error());
  return {};
}

}  // namespace qx::validator

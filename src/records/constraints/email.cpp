#include "records/constraints/email.h"

#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"

namespace qx::constraints {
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

Status InspectEmail(std::string_view text) {
  QX_TRY(InspectQuery(text));
  static const text::Pattern mailbox(mailboxExpression());
  const Result<std::string> unescaped = url::QueryUnescape(text);
  if (!unescaped.ok() || !mailbox.Matches(text::ReplaceAll(*unescaped, " ", "+"))) return ErrNotEmail;
  return {};
}

}  // namespace qx::constraints

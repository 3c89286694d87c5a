#include "terminal/input/url_assignment.h"

#include <algorithm>

#include "base/text/strings.h"
#include "terminal/input/statement.h"

namespace qx::input {
namespace {

using decryptedvaultitem::VaultItemOverview;
using decryptedvaultitem::VaultItemURL;

constexpr std::string_view kDeleteSuffix = "[delete]";
constexpr std::string_view kPrimarySuffix = "[primary]";

bool primaryIsListed(const VaultItemOverview& overview) {
  return std::any_of(overview.URLs.begin(), overview.URLs.end(),
                     [&](const VaultItemURL& entry) { return entry.U == overview.URL; });
}

void removeURL(VaultItemOverview& overview, size_t position) {
  overview.URLs.erase(overview.URLs.begin() + position);
  if (!primaryIsListed(overview)) overview.URL = overview.URLs.empty() ? "" : overview.URLs.front().U;
}

Result<URLAssignment> parseURLAssignment(std::string_view text, bool creating) {
  if (text.empty()) return ErrEmptyStatement;
  Statement statement = ScanStatement(text);
  if (statement.BadEscape) {
    return Fail(
        R"(a single backslash in an assignment should only be used to escape the special characters "=", and "\" )"
        "- to include a backslash as a part the url label, escape it by using a double backslash");
  }
  if (!statement.Value && !text.ends_with(kPrimarySuffix) && !text.ends_with(kDeleteSuffix)) {
    statement = {.Target = "website", .Value = text};
  }

  const std::string label = text::ReplaceAll(text::ReplaceAll(statement.Target, "\\\\", "\\"), "\\=", "=");
  const bool deleting = label.ends_with(kDeleteSuffix);
  if (deleting && creating) return Fail("cannot delete urls while creating items");
  if (deleting && statement.Value) return Fail("cannot modify and delete urls at the same time");

  URLAssignment assignment(
      URLReference(std::string(text::TrimSuffix(label, deleting ? kDeleteSuffix : kPrimarySuffix))));
  assignment.URL = statement.Value;
  assignment.DeleteURL = deleting;
  assignment.Primary = label.ends_with(kPrimarySuffix);
  return assignment;
}

}  // namespace

std::vector<size_t> URLReference::Match(std::span<const VaultItemURL> urls) const {
  std::vector<size_t> matches;
  for (size_t position = 0; position < urls.size(); ++position) {
    if (urls[position].L == Label) matches.push_back(position);
  }
  return matches;
}

Status URLAssignment::Apply(VaultItemOverview& overview) const {
  const std::vector<size_t> matches = Reference.Match(overview.URLs);
  if (matches.size() > 1) return Fail("the item has more than one {} url", Quote(Reference.Label));
  if (DeleteURL) {
    if (!matches.empty()) removeURL(overview, matches.front());
    return {};
  }
  if (matches.empty() && !URL) return Fail("cannot add {} url with no value", Quote(Reference.Label));

  if (matches.empty()) overview.URLs.push_back({.L = Reference.Label});
  VaultItemURL& entry = matches.empty() ? overview.URLs.back() : overview.URLs[matches.front()];
  if (URL) entry.U = *URL;
  if (Primary || !primaryIsListed(overview)) overview.URL = entry.U;
  return {};
}

Result<std::vector<URLAssignment>> ParseURLAssignments(std::span<const std::string> statements, bool creating) {
  std::vector<URLAssignment> assignments;
  bool hasPrimary = false;
  for (const std::string& statement : statements) {
    assignments.push_back(QX_TRY(parseURLAssignment(statement, creating)));
    if (assignments.back().Primary && std::exchange(hasPrimary, true))
      return Fail("cannot create multiple primary urls");
  }
  return assignments;
}

}  // namespace qx::input

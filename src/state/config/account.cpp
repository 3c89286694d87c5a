/*
 * Renders accounts as text, and compares addresses and IDs with what a user typed. Both sides of
 * an address comparison pass through the same normalization.
 */
#include "state/config/account.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/url/address.h"

namespace qx::config {
namespace {

std::string normalizeSignInAddress(std::string_view address) {
  const std::string lower = text::ToLower(address);
  return std::string(text::TrimSuffix(text::TrimPrefix(text::TrimSpace(lower), "https://"), "/"));
}

}  // namespace

// An address that cannot be parsed gives an empty name, not an error.
std::string AccountInformation::GetShorthand() const {
  if (!Shorthand.empty()) return Shorthand;
  const Result<url::QxURL> address = url::QxURL::New(URL);
  return address ? address->Shorthand() : "";
}

std::string AccountInformation::String() const { return fmt::format("{} ({})", URL, Email); }

std::string AccountListText(std::span<const AccountInformation> accounts) {
  if (accounts.empty()) return "";
  std::vector<std::array<std::string, 3>> rows = {{"SHORTHAND", "EMAIL", "SIGN-IN ADDRESS"}};
  for (const AccountInformation& account : accounts) {
    // The header is already in rows, so the first account gets number 1.
    rows.push_back({fmt::format("{}. {}", rows.size(), account.Shorthand), account.Email, account.URL});
  }

  // The last column needs no width, as nothing follows it. Widths count code points, not bytes, or
  // accented names would shift the columns.
  std::array<size_t, 2> widths = {};
  for (const auto& row : rows) {
    for (size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], text::RuneCount(row[i]));
  }
  constexpr std::string_view kGap = "    ";
  std::string table;
  for (const auto& row : rows) {
    for (size_t i = 0; i < widths.size(); ++i) {
      table.append(kGap).append(row[i]).append(widths[i] - text::RuneCount(row[i]), ' ');
    }
    table.append(kGap).append(row.back()).append("\n");
  }
  return table;
}

bool SignInAddressMatchesFilter(std::string_view address, std::string_view filter, bool matchFirstLabel) {
  const std::string host = normalizeSignInAddress(address);
  const std::string wanted = normalizeSignInAddress(filter);
  return !wanted.empty() && (wanted == host || (matchFirstLabel && wanted == text::Cut(host, ".").Before));
}

bool UUIDMatchesFilter(std::string_view uuid, std::string_view filter) {
  filter = text::TrimSpace(filter);
  return !filter.empty() && filter == text::TrimSpace(uuid);
}

}  // namespace qx::config

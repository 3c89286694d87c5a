#include "records/decryptedvaultitem/password_strength.h"

#include <algorithm>
#include <bitset>
#include <string>

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::decryptedvaultitem {
namespace {

// One text, searched from the start: a command scores a password or two, so an index would cost more than it saves.
constexpr char kCommonPasswords[] =
#include "records/decryptedvaultitem/common_passwords.inc"
    ;

bool isCommon(const std::string& password) {
  return !text::Contains(password, ' ') && text::Contains(kCommonPasswords, ' ' + password + ' ');
}

std::string replaceLeetSpeak(std::string password) {
  constexpr std::string_view kLetterOfDigit = "ol2eas6t89";
  for (char& c : password) {
    if (text::IsDigit(c)) c = kLetterOfDigit[c - '0'];
  }
  return password;
}

int numCharsetsUsed(std::string_view password) {
  enum Charset { kUppercase, kLowercase, kDigits, kWhitespace, kPunctuation, kSymbols, kCount };
  const auto charsetOf = [](char c) {
    if (text::IsAsciiUpper(c)) return kUppercase;
    if (text::IsAsciiLower(c)) return kLowercase;
    if (text::IsDigit(c)) return kDigits;
    if (c == ' ') return kWhitespace;
    return text::Contains(".?!,;:-\"'()", c) ? kPunctuation : kSymbols;
  };
  std::bitset<kCount> used;
  for (const char c : password) {
    if (c >= ' ' && c <= '~') used.set(charsetOf(c));
  }
  return static_cast<int>(used.count());
}

double lengthScore(double length) {
  constexpr double kShortScores[] = {0, 4, 6, 8, 10, 12, 14, 16, 18, 20, 21};
  return kShortScores[static_cast<size_t>(std::clamp(length, 0.0, 10.0))] + 1.5 * std::clamp(length - 10, 0.0, 10.0) +
         std::max(length - 20, 0.0);
}

}  // namespace

double CalculatePasswordStrength(std::string_view username, std::string_view password) {
  if (password.empty()) return 0;
  const std::string lowered = text::ToLower(password);
  if (isCommon(lowered)) return 1;

  double length = password.size();
  if (!username.empty() && text::Contains(lowered, text::ToLower(username))) length -= username.size() + 1;
  const double score = isCommon(replaceLeetSpeak(lowered)) ? 4 : 2 * lengthScore(length);
  // No floor: a password of no character class that holds nothing but its username scores -6.
  return std::min(score + 6 * (numCharsetsUsed(password) - 1), 100.0);
}

double OverviewPasswordStrength(std::string_view username, std::string_view password) {
  return std::max(CalculatePasswordStrength(username, password), 0.0);
}

}  // namespace qx::decryptedvaultitem

#include "security/spg/spg.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "base/log/log.h"
#include "base/os/file.h"
#include "base/os/random.h"
#include "base/text/unicode.h"
#include "security/crypto/bigint.h"

namespace qx::spg {
namespace {

constexpr int kMaxAttempts = 200;
constexpr double kMaxFailRate = 1e-9;

constexpr std::pair<CTFlag, std::string_view> kClasses[] = {
    {kUppers, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {kLowers, "abcdefghijklmnopqrstuvwxyz"},
    {kDigits, "0123456789"},
    {kSymbols, "!@.-_*"},
    {kAmbiguous, "0O1Il5S"},
};

using Characters = std::u32string;

Characters without(Characters characters, const Characters& unwanted) {
  std::erase_if(characters, [&](char32_t c) { return unwanted.find(c) != Characters::npos; });
  return characters;
}

// A recipe's characters, after its exclusions.
struct Pool {
  Characters Alphabet;               // without duplicates
  std::vector<Characters> Required;  // none is empty
};

Pool poolOf(const CharRecipe& recipe) {
  std::string allowed = recipe.AllowChars;
  std::string excludedText = recipe.ExcludeChars;
  std::vector<std::string> required = recipe.RequireSets;
  for (const auto& [flag, characters] : kClasses) {
    if ((recipe.Allow & flag) != 0) allowed += characters;
    if ((recipe.Require & flag) != 0) required.emplace_back(characters);
    if ((recipe.Exclude & flag) != 0) excludedText += characters;
  }

  const Characters excluded = text::ToRunes(excludedText);
  Pool pool{.Alphabet = without(text::ToRunes(allowed), excluded)};
  for (const std::string& set : required) {
    const Characters left = without(text::ToRunes(set), excluded);
    if (left.empty()) continue;
    pool.Alphabet += left;
    pool.Required.push_back(left);
  }
  std::ranges::sort(pool.Alphabet);
  pool.Alphabet.erase(std::unique(pool.Alphabet.begin(), pool.Alphabet.end()), pool.Alphabet.end());
  return pool;
}

// The passwords that meet the other requirements, less those among them that avoid the first set.
crypto::BigInt countValid(const Characters& alphabet, std::span<const Characters> required, int length) {
  if (required.empty()) return crypto::BigInt(alphabet.size()).Pow(std::max(length, 0));
  const auto others = required.subspan(1);
  return countValid(alphabet, others, length) - countValid(without(alphabet, required.front()), others, length);
}

float unconstrainedEntropy(const Pool& pool, int length) {
  if (pool.Alphabet.empty()) {
    Ignore(os::Stdout().Write("entropySimple: There must be a positive number of elements. Not 0\n"));
  }
  return static_cast<float>(length * std::log2(static_cast<double>(pool.Alphabet.size())));
}

// Unlike random::Intn, this takes an n of 1.
uint32_t uniformIndex(uint32_t n) {
  if (n == 0) Panic("randomUint32n called with 0");
  const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  uint32_t draw = 0;
  do {
    const Status drawn = os::FillRandom({reinterpret_cast<char*>(&draw), sizeof draw});
    if (!drawn) Panic("PRNG gen error:" + drawn.error().Message());
  } while (draw >= limit);
  return draw % n;
}

}  // namespace

float CharRecipe::Entropy() const {
  const Pool pool = poolOf(*this);
  if (pool.Required.empty()) return unconstrainedEntropy(pool, Length);
  return static_cast<float>(countValid(pool.Alphabet, pool.Required, Length).Log2());
}

float CharRecipe::SuccessProbability() const {
  const float difference = Entropy() - unconstrainedEntropy(poolOf(*this), Length);
  if (difference > 0) {
    log::Warn("successProbability: eDiff is positive. Setting to 0");
    return 1;
  }
  return std::exp2(difference);
}

Result<Password> CharRecipe::Generate() const {
  if (Length < 1) return Fail("don't ask for passwords of length {}", Length);
  const float entropy = Entropy();
  const Pool pool = poolOf(*this);
  if (pool.Alphabet.empty()) return Fail("no characters to build pwd from");

  const double failRate = std::pow(1.0 - SuccessProbability(), kMaxAttempts);
  if (failRate > kMaxFailRate) {
    return Fail("Chance of not generated a valid password ({}) is too high", static_cast<float>(failRate));
  }

  // Drawing again, rather than mending a draw, keeps every valid password equally likely.
  Characters draw(Length, U'\0');
  const auto isMet = [&](const Characters& set) { return draw.find_first_of(set) != Characters::npos; };
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    for (char32_t& character : draw) character = pool.Alphabet[uniformIndex(pool.Alphabet.size())];
    if (std::ranges::all_of(pool.Required, isMet)) return Password{text::FromRunes(draw), entropy};
  }
  return Fail("couldn't generate password complying with requirements after {} attempts", kMaxAttempts);
}

}  // namespace qx::spg

#include "secrets/refsyntax/dotenv/dotenv.h"

#include "base/text/strings.h"
#include "fuzz/fuzz.h"

namespace qx::fuzz {

// The input as a file, and as a value, which single quotes and their two escapes keep byte for byte.
void Run(std::string_view input) {
  if (const auto file = dotenv::Parse(input)) Ignore(file->Evaluate({{"A", "a"}, {"EMPTY", ""}}));

  const std::string escaped = text::ReplaceAll(text::ReplaceAll(input, R"(\)", R"(\\)"), "'", R"(\')");
  const dotenv::Variables quoted = Must(dotenv::Parse(fmt::format("KEY='{}'\n", escaped))).Evaluate({{"A", "a"}});
  REQUIRE(quoted.size() == 1 && quoted.at("KEY") == input);
}

}  // namespace qx::fuzz

#include "secrets/refsyntax/environ/environ.h"

#include <algorithm>

#include "base/os/env.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::environ {
namespace {

// The portable character set of POSIX, without NUL and "=".
bool isEnvarName(std::string_view name) {
  const auto isPortable = [](char c) { return (c >= '\a' && c <= '\r') || (c >= ' ' && c <= '~' && c != '='); };
  return !name.empty() && std::all_of(name.begin(), name.end(), isPortable);
}

}  // namespace

void Env::Set(std::string_view name, std::string_view value) { Parsed[std::string(name)] = value; }

std::vector<std::string> Env::Entries() const {
  std::vector<std::string> entries = Unparsable;
  for (const auto& [name, value] : Parsed) entries.push_back(name + "=" + value);
  return entries;
}

Env FromSlice(const std::vector<std::string>& entries) {
  Env env;
  for (const std::string& entry : entries) {
    const text::Halves halves = text::Cut(entry, "=");
    if (const std::string_view name = text::TrimSpace(halves.Before); isEnvarName(name)) {
      env.Set(name, text::TrimSpace(halves.After));
    } else {
      env.Unparsable.push_back(entry);
    }
  }
  return env;
}

Env OS() { return FromSlice(os::Environ()); }

Result<Env> FromEnvFiles(const Env& base, const std::vector<std::string>& files) {
  Env env = base;
  for (const std::string& file : files) {
    const dotenv::Parsed parsed = QX_TRY(dotenv::Parse(file), "parsing Dotenv file");
    for (const auto& [name, value] : parsed.Evaluate(base.Parsed)) env.Set(name, value);
  }
  return env;
}

}  // namespace qx::environ

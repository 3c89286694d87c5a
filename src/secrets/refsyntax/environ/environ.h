#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "secrets/refsyntax/dotenv/dotenv.h"

namespace qx::environ {

using Variables = dotenv::Variables;

// The environment that a child is to get.
struct Env {
  Variables Parsed;
  std::vector<std::string> Unparsable;  // entries without a portable name, passed on as they are

  void Set(std::string_view name, std::string_view value);

  // As "NAME=value": the unparsable ones, then the others by name.
  std::vector<std::string> Entries() const;
};

// Names and values lose the white space around them, and the later of two equal names wins.
Env FromSlice(const std::vector<std::string>& entries);
Env OS();

// Lays the contents of dotenv files over the base, in order. A file's variables see the base and its own earlier
// records, never another file.
Result<Env> FromEnvFiles(const Env& base, const std::vector<std::string>& files);

}  // namespace qx::environ

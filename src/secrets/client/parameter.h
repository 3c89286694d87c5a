#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "terminal/output/secret_reference.h"

// What the query parameter of a reference selects, whichever backend found the field or file.
namespace qx::client::internal {

inline constexpr std::string_view kSSHFormatKey = "ssh-format";

struct FieldFacts {
  std::string_view ItemID;
  std::string_view ID;
  std::string_view Title;
  std::string_view Type;
  std::string_view Purpose;
  std::string_view Value;
  bool IsOTP = false;
  bool IsSSHKey = false;
};

struct FileFacts {
  std::string_view ID;
  std::string_view Name;
  int64_t Size = 0;
  std::function<Result<std::string>()> Content;
};

// The reference's parameter, or null. More than one is an error.
Result<const output::QueryParameter*> ParameterOf(const output::SecretReference& reference);

bool IsAttributeKey(std::string_view key);
Error UnknownKey(std::string_view key);

// By the attribute's main name. "json" gives an object; "csv" joins the texts with commas, and quotes nothing.
using Attributes = std::map<std::string, std::string>;
Result<std::string> FormatCompliantAttributes(const Attributes& attributes, std::string_view format);

Result<std::string> Select(const FieldFacts& field, const output::QueryParameter& parameter);
Result<std::string> Select(const FileFacts& file, const output::QueryParameter& parameter);

}  // namespace qx::client::internal

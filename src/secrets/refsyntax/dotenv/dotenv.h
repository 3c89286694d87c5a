#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

// The dialect of --env-file:
//
//   export HOST=db.internal   # the keyword and the comment are optional
//   URL="https://${HOST:-localhost}/\n"
//   PRICE='$5'
//
// Single quotes keep everything; only double quotes know \n. Variables nest at most three deep.
namespace qx::dotenv {

// Far above any real file, and above what a process's environment can hold.
inline constexpr size_t kMaxFileSize = 16 << 20;

using Variables = std::map<std::string, std::string, std::less<>>;

// A piece of a value.
struct Node {
  std::string Text;  // of a variable, its name
  bool IsVariable = false;
  std::vector<Node> Default;  // for a variable that is not set; an empty one is set
};

struct Record {
  std::string Key;
  std::vector<Node> Value;
};

struct Parsed {
  std::vector<Record> Records;

  // The file's own keys. A record sees the inputs and the records before it.
  Variables Evaluate(const Variables& inputs) const;
};

struct ErrUnexpectedCharacter : ErrorDetail {
  explicit ErrUnexpectedCharacter(char32_t actual) : Actual(actual) {}
  std::string Message() const override;

  char32_t Actual;
};

struct ErrMissingCharacter : ErrorDetail {
  explicit ErrMissingCharacter(char expected, char32_t actual = 0) : Expected(expected), Actual(actual) {}
  std::string Message() const override;

  char Expected;
  char32_t Actual;
};

Result<Parsed> Parse(std::string_view text);

}  // namespace qx::dotenv

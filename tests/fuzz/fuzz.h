#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/json/record.h"
#include "base/result/result.h"

// Each file of targets/ is a fuzzer, and corpus/ has a folder of inputs for it. scripts/fuzz runs them.
namespace qx::fuzz {

// The one function of a target. It may refuse any input, but never crash, leak, hang or break a REQUIRE.
void Run(std::string_view input);

[[noreturn]] void Broken(std::string_view what, const char* file, int line);

template <class T>
T Must(Result<T> result, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (!result) Broken(result.error().Message(), file, line);
  return *std::move(result);
}

// Takes the first byte off the input, as a choice among `count` things.
size_t Choose(std::string_view& input, size_t count);

}  // namespace qx::fuzz

#define REQUIRE(condition) ((condition) ? void() : ::qx::fuzz::Broken(#condition, __FILE__, __LINE__))

namespace qx::fuzz {

// What was read from anywhere is written in a form that reads back as itself.
template <class T>
void RequireStableJSON(const T& record) {
  const std::string written = json::Encode(record);
  REQUIRE(json::Encode(Must(json::Decode<T>(written))) == written);
}

}  // namespace qx::fuzz

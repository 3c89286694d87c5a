#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/stream.h"
#include "base/result/result.h"

// Diagnostics on standard error, silent until SetLevel is called. Safe from any thread. Never log a secret.
//   log::Debug("cache miss", {{"key", key}, {"err", error}});  // 3:04PM | DEBUG | cache miss err=... key=...
namespace qx::log {

enum class Level { kDebug, kInfo, kWarn, kError, kOff };

struct Field {
  Field(std::string_view key, std::string_view value) : Key(key), Value(value) {}
  Field(std::string_view key, const qx::Error& error) : Key(key), Value(error.Message()) {}
  template <class T>
  requires std::is_arithmetic_v<T> Field(std::string_view key, T value) : Key(key), Value(fmt::format("{}", value)) {}

  std::string_view Key;
  std::string Value;
};

void SetLevel(Level level);
bool Enabled(Level level);

// Sends the lines elsewhere; null restores standard error.
void SetOutput(io::Writer* output);

// Fields are written sorted by key.
void Write(Level level, std::string_view message, std::vector<Field> fields);

void Debug(std::string_view message, std::initializer_list<Field> fields = {});
void Info(std::string_view message, std::initializer_list<Field> fields = {});
void Warn(std::string_view message, std::initializer_list<Field> fields = {});
void Error(std::string_view message, std::initializer_list<Field> fields = {});

}  // namespace qx::log

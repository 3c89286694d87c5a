#include "base/log/log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "base/os/file.h"
#include "base/text/unicode.h"
#include "base/time/time.h"

namespace qx::log {
namespace {

constinit std::atomic<Level> threshold = Level::kOff;
constinit std::mutex outputMutex;
constinit io::Writer* redirected = nullptr;

std::string fieldText(const std::string& value) {
  const auto needsQuotes = [](char c) { return c <= ' ' || c > '~' || c == '"' || c == '\\'; };
  return std::any_of(value.begin(), value.end(), needsQuotes) ? Quote(value) : value;
}

void writeIfEnabled(Level level, std::string_view message, std::initializer_list<Field> fields) {
  if (Enabled(level)) Write(level, message, fields);
}

}  // namespace

void SetLevel(Level level) { threshold = level; }
bool Enabled(Level level) { return level >= threshold && level != Level::kOff; }

void SetOutput(io::Writer* output) {
  const std::lock_guard lock(outputMutex);
  redirected = output;
}

void Write(Level level, std::string_view message, std::vector<Field> fields) {
  constexpr std::array<std::string_view, 4> kNames = {"DEBUG", "INFO", "WARN", "ERROR"};
  if (!Enabled(level)) return;

  std::string line = fmt::format("{} | {} |", time::Time::Now().Format("%-I:%M%p"), kNames[static_cast<size_t>(level)]);
  if (!message.empty()) line += " " + text::StripUnprintable(message);
  std::ranges::stable_sort(fields, {}, [](const Field& field) { return std::pair(field.Key != "err", field.Key); });
  for (const Field& field : fields) line += fmt::format(" {}={}", field.Key, fieldText(field.Value));

  const std::lock_guard lock(outputMutex);
  Ignore((redirected != nullptr ? *redirected : os::Stderr()).Write(line + "\n"));
}

void Debug(std::string_view message, std::initializer_list<Field> fields) {
  writeIfEnabled(Level::kDebug, message, fields);
}

void Info(std::string_view message, std::initializer_list<Field> fields) {
  writeIfEnabled(Level::kInfo, message, fields);
}

void Warn(std::string_view message, std::initializer_list<Field> fields) {
  writeIfEnabled(Level::kWarn, message, fields);
}

void Error(std::string_view message, std::initializer_list<Field> fields) {
  writeIfEnabled(Level::kError, message, fields);
}

}  // namespace qx::log

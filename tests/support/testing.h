#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "base/time/time.h"

namespace qx {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The text of a result's error, or "(no error)".
std::string ErrorText(const auto& result) { return result.ok() ? "(no error)" : result.error().Message(); }

// EXPECT_TRUE(FailsWith(Parse("x"), "part of the message"));
::testing::AssertionResult FailsWith(const auto& result, std::string_view part) {
  if (!result.ok() && ErrorText(result).find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wanted an error with " << Quote(part) << ", got " << ErrorText(result);
}

::testing::AssertionResult Succeeds(const auto& result) {
  return result.ok() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << ErrorText(result);
}

template <class T>
T Must(Result<T> result, const char* file, int line) {
  if (!result.ok()) throw std::runtime_error(fmt::format("{}:{}: {}", file, line, result.error()));
  return *std::move(result);
}

// The value of a result; a failure ends the test.
#define MUST(...) ::qx::Must((__VA_ARGS__), __FILE__, __LINE__)
#define ASSERT_OK(...) ASSERT_TRUE(::qx::Succeeds(__VA_ARGS__))
#define EXPECT_OK(...) EXPECT_TRUE(::qx::Succeeds(__VA_ARGS__))

// An owner-only directory that is removed with all it holds.
class TempDir {
 public:
  TempDir();
  explicit TempDir(std::string_view parent);
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const;

  // Makes the file and its parents, and gives its path.
  std::string Write(std::string_view name, std::string_view content, unsigned mode = 0600) const;

 private:
  std::string path_;
};

// A parent for directories that, like the compilation cache, must have no ancestor that anyone but its owner may write:
// the directory of the test program, else the home directory. A checkout below the system's temporary directory has
// only the second. When neither will do, the first, and the test fails saying why.
std::string PrivateParent();

// Whether this is a checked build, whose allocator keeps freed memory aside for a while and whose shadow of each byte
// costs more.
inline constexpr bool kSanitized = QX_SANITIZED;

// Whether a checked build's sanitizer handles the signal itself, to report the fault, so that qx leaves it alone as it
// leaves any other handler; and sending it would leave a report that fails the run.
inline bool SanitizerOwns(int number) {
  return kSanitized &&
         (number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL || number == SIGABRT);
}

// A figure of a process's memory from the kernel, such as "VmRSS:" now or "VmHWM:" at its peak, in bytes.
int64_t ProcessMemory(std::string_view field, std::string_view process = "self");

// Sets or unsets a variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A clock whose sleeps only move its hands.
class FakeClock final : public time::Clock {
 public:
  time::Time Now() override { return Current; }
  void Sleep(time::Duration duration) override { Current = Current + duration; }

  time::Time Current = time::Time::Now();
};

// The standard output of a bash script; any other exit status than 0 ends the test.
std::string Shell(std::string_view script, std::string_view input = {});

// The path of a file of the source tree, such as "tests/data/keys.json".
std::string SourcePath(std::string_view name);

}  // namespace qx

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Failure as a value, in the manner of src/base/result. The modules cannot share that code: its formatting and Unicode
// libraries would be most of their size, and every byte of a module is translated before it runs.
namespace qx {

struct Error {
  std::string_view Code;  // by which the host tells failures apart; empty for none in particular
  std::string Message;
  std::string Detail;  // JSON, for codes that carry more
};

std::string Concat(std::initializer_list<std::string_view> pieces);

// An error whose text is the pieces, joined.
Error Fail(const auto&... pieces) { return {.Message = Concat({pieces...})}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  Error& error() { return *error_; }
  T& operator*() & { return value_; }
  T operator*() && { return std::move(value_); }
  T* operator->() { return &value_; }

 private:
  T value_{};
  std::optional<Error> error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  Error& error() { return *error_; }
  void operator*() const {}

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

// Says that a failure is of no consequence here.
void Ignore(const auto& /*result*/) {}

// The error with "context: " before its text.
Error WithContext(Error error, std::string_view context = {});

}  // namespace qx

// The value of a Result, or returns its error from the enclosing function, after any context.
#define QX_TRY(expression, ...)                                                                    \
  ({                                                                                               \
    auto qxTried = (expression);                                                                   \
    if (!qxTried) return ::qx::WithContext(std::move(qxTried.error()) __VA_OPT__(, ) __VA_ARGS__); \
    *std::move(qxTried);                                                                           \
  })

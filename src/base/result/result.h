#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "base/result/error.h"
#include "base/text/quote.h"

namespace qx {

namespace internal {
template <class T>
concept Failure = std::same_as<std::remove_cvref_t<T>, Error> || std::same_as<std::remove_cvref_t<T>, Sentinel> ||
    std::derived_from<std::remove_cvref_t<T>, ErrorDetail>;
}

// A value, or the reason why there is none. Made from either, or from a Sentinel or an ErrorDetail.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T&& value) : value_(std::move(value)) {}

  template <class From>
  requires(!internal::Failure<From> && !std::same_as<std::remove_cvref_t<From>, Result> && std::convertible_to<From, T>)
      Result(From&& value)
      : value_(std::forward<From>(value)) {}

  Result(internal::Failure auto&& failure) : error_(std::forward<decltype(failure)>(failure)) {}

  Result(const Result& other) requires std::copy_constructible<T> : error_(other.error_) {
    if (ok()) new (&value_) T(other.value_);
  }
  Result(Result&& other) noexcept : error_(other.error_) {
    if (ok()) new (&value_) T(std::move(other.value_));
  }
  Result& operator=(Result other) noexcept {
    if (ok()) value_.~T();
    error_ = other.error_;
    if (ok()) new (&value_) T(std::move(other.value_));
    return *this;
  }
  ~Result() {
    if (ok()) value_.~T();
  }

  bool ok() const { return error_.detail_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

  T& operator*() & { return checked(); }
  const T& operator*() const& { return const_cast<Result*>(this)->checked(); }
  T operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &**this; }

  T value_or(T fallback) const& { return ok() ? value_ : std::move(fallback); }
  T value_or(T fallback) && { return ok() ? std::move(value_) : std::move(fallback); }

 private:
  T& checked() {
    if (!ok()) Panic("used the value of a failed result");
    return value_;
  }

  Error error_;
  union {
    T value_;
  };
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(internal::Failure auto&& failure) : error_(std::forward<decltype(failure)>(failure)) {}

  bool ok() const { return error_.detail_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  void operator*() const {}

 private:
  Error error_;
};

// Success (`return {};`) or an error.
using Status = Result<void>;

// Says that a failure is of no consequence here.
void Ignore(const auto& /*result*/) {}

}  // namespace qx

// The value of a Result, or returns its error from the enclosing function. Further arguments are a format for
// WithContext. Temporaries of the expression end with it, so take views of them elsewhere.
//   const auto text = QX_TRY(os::ReadFile(path), "reading {}", Quote(path));
#define QX_TRY(expression, ...)                                                              \
  ({                                                                                         \
    auto qxTried = (expression);                                                             \
    if (!qxTried.ok()) return ::qx::WithContext(qxTried.error() __VA_OPT__(, ) __VA_ARGS__); \
    *std::move(qxTried);                                                                     \
  })

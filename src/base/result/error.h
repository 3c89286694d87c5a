#pragma once

#include <fmt/core.h>

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qx {

class Error;

// One link of an error chain. Derive from it for an error that carries data or that callers look for by type.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
  // The whole text, that of the cause included.
  virtual std::string Message() const = 0;
  virtual const Error* Cause() const { return nullptr; }
};

// A well-known failure that is recognised by identity, not by its text:
//   inline constexpr Sentinel ErrLocked{"the account is locked"};
struct Sentinel {
  std::string_view Text;
};

// A failure and the chain of its causes. Copies are cheap and share their links.
class [[nodiscard]] Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, Error cause);
  Error(const Sentinel& sentinel);
  Error(const Sentinel&&) = delete;

  template <std::derived_from<ErrorDetail> Detail>
  Error(Detail detail) : detail_(std::make_shared<Detail>(std::move(detail))) {}

  Error(const Error&);
  Error(Error&&) noexcept;
  Error& operator=(const Error&);
  Error& operator=(Error&&) noexcept;
  ~Error();

  std::string Message() const { return detail_->Message(); }
  const Error* Cause() const { return detail_->Cause(); }

  // Whether any link of the chain is that sentinel, or that very error.
  bool Is(const Sentinel& sentinel) const;
  bool Is(const Error& other) const;

  // The outermost link of that type, or null. It is shared with every copy of this error.
  template <class Detail>
  Detail* As() const {
    for (const Error* link = this; link != nullptr; link = link->Cause()) {
      if (auto* found = link->Outermost<Detail>()) return found;
    }
    return nullptr;
  }

  // Like As, but without looking at the causes.
  template <class Detail>
  Detail* Outermost() const {
    return dynamic_cast<Detail*>(detail_.get());
  }

 private:
  template <class>
  friend class Result;
  Error() = default;

  std::shared_ptr<ErrorDetail> detail_;
};

namespace internal {
inline const Error* AsCause(const Error& error) { return &error; }
inline const Sentinel* AsCause(const Sentinel& sentinel) { return &sentinel; }
inline std::nullptr_t AsCause(const auto&) { return nullptr; }

// The first error among a message's arguments.
struct FirstCause {
  const Error* error = nullptr;
  const Sentinel* sentinel = nullptr;

  void Offer(std::nullptr_t) {}
  void Offer(const Error* candidate);
  void Offer(const Sentinel* candidate);
};

Error FormatError(fmt::string_view format, fmt::format_args args, FirstCause cause);
Error FormatContext(Error cause, fmt::string_view format, fmt::format_args args);
}  // namespace internal

// An error with a formatted text. The first Error or Sentinel among the arguments stays reachable as the cause; pass
// its Message() instead to cut the chain.
template <class... Args>
Error Fail(fmt::format_string<const Args&...> format, const Args&... args) {
  internal::FirstCause cause;
  (cause.Offer(internal::AsCause(args)), ...);
  return internal::FormatError(format, fmt::make_format_args(args...), cause);
}

// The cause with "context: " before its text.
template <class... Args>
Error WithContext(Error cause, fmt::format_string<const Args&...> context, const Args&... args) {
  return internal::FormatContext(std::move(cause), context, fmt::make_format_args(args...));
}
inline Error WithContext(Error cause) { return cause; }

// Stops the program. Only for faults that no input can cause.
[[noreturn]] void Panic(std::string_view message);
// The same when memory has run out: it allocates nothing, so it serves the handler of a failed allocation, on any
// thread, and the allocators that we hand to libraries.
[[noreturn]] void PanicOutOfMemory();

}  // namespace qx

template <>
struct fmt::formatter<qx::Error> : fmt::formatter<fmt::string_view> {
  fmt::appender format(const qx::Error& error, fmt::format_context& context) const;
};

template <>
struct fmt::formatter<qx::Sentinel> : fmt::formatter<fmt::string_view> {
  fmt::appender format(const qx::Sentinel& sentinel, fmt::format_context& context) const;
};

#include "base/result/error.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/os/ending_signal.h"

namespace qx {
namespace {

struct TextDetail final : ErrorDetail {
  TextDetail(std::string text, std::optional<Error> cause) : text(std::move(text)), cause(std::move(cause)) {}
  std::string Message() const override { return text; }
  const Error* Cause() const override { return cause ? &*cause : nullptr; }

  std::string text;
  std::optional<Error> cause;
};

struct SentinelDetail final : ErrorDetail {
  explicit SentinelDetail(const Sentinel& sentinel) : sentinel(&sentinel) {}
  std::string Message() const override { return std::string(sentinel->Text); }

  const Sentinel* sentinel;
};

}  // namespace

Error::Error(std::string message) : Error(TextDetail(std::move(message), std::nullopt)) {}
Error::Error(std::string message, Error cause) : Error(TextDetail(std::move(message), std::move(cause))) {}
Error::Error(const Sentinel& sentinel) : Error(SentinelDetail(sentinel)) {}

Error::Error(const Error&) = default;
Error::Error(Error&&) noexcept = default;
Error& Error::operator=(const Error&) = default;
Error& Error::operator=(Error&&) noexcept = default;
Error::~Error() = default;

bool Error::Is(const Sentinel& sentinel) const {
  const auto* found = As<SentinelDetail>();
  return found != nullptr && found->sentinel == &sentinel;
}

bool Error::Is(const Error& other) const {
  for (const Error* link = this; link != nullptr; link = link->Cause()) {
    if (link->detail_ == other.detail_) return true;
  }
  return false;
}

namespace internal {

void FirstCause::Offer(const Error* candidate) {
  if (error == nullptr && sentinel == nullptr) error = candidate;
}

void FirstCause::Offer(const Sentinel* candidate) {
  if (error == nullptr && sentinel == nullptr) sentinel = candidate;
}

Error FormatError(fmt::string_view format, fmt::format_args args, FirstCause cause) {
  std::string text = fmt::vformat(format, args);
  if (cause.error != nullptr) return {std::move(text), *cause.error};
  if (cause.sentinel != nullptr) return {std::move(text), *cause.sentinel};
  return Error(std::move(text));
}

Error FormatContext(Error cause, fmt::string_view format, fmt::format_args args) {
  std::string text = fmt::vformat(format, args) + ": " + cause.Message();
  return {std::move(text), std::move(cause)};
}

}  // namespace internal

namespace {

// Threads often fail together, such as when memory runs out: the first says why qx ends, and the others wait for its
// exit rather than add a line of their own.
[[nodiscard]] bool firstToEnd() {
  static std::atomic_flag said;
  return !said.test_and_set();
}

[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

}  // namespace

void Panic(std::string_view message) {
  if (!firstToEnd()) waitForTheEnd();
  os::OnEndingSignal::RunArmed();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  // Not abort(): a core dump would hold secrets.
  std::_Exit(2);
}

void PanicOutOfMemory() {
  if (!firstToEnd()) waitForTheEnd();
  // What it does allocates nothing: a temporary that holds a secret goes, and the terminal gets its settings back.
  os::OnEndingSignal::RunArmed();
  constexpr std::string_view kMessage = "out of memory\n";
  // The status of any failure of the system: 2 is what a wrapped service error gives.
  if (::write(STDERR_FILENO, kMessage.data(), kMessage.size()) < 0) std::_Exit(EXIT_FAILURE);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace qx

// For the C that qx builds, which allocates too: the runtime of compiled modules.
extern "C" [[noreturn]] void qx_panic_out_of_memory() { qx::PanicOutOfMemory(); }

fmt::appender fmt::formatter<qx::Error>::format(const qx::Error& error, fmt::format_context& context) const {
  return formatter<fmt::string_view>::format(error.Message(), context);
}

fmt::appender fmt::formatter<qx::Sentinel>::format(const qx::Sentinel& sentinel, fmt::format_context& context) const {
  return formatter<fmt::string_view>::format(sentinel.Text, context);
}

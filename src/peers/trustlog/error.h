#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/log.h"
#include "base/result/result.h"
#include "platform/http/message.h"

namespace qx::trustlog {

inline constexpr std::string_view kCodeInternal = "internal";
inline constexpr std::string_view kCodeVersionIncompatible = "version_incompatible";
inline constexpr std::string_view kCodeTransport = "transport";
inline constexpr std::string_view kCodeHTTP = "http";
inline constexpr std::string_view kCodeConnect = "connect";
inline constexpr std::string_view kCodeRetry = "retry";

struct HTTPError {
  int Status = 0;
  std::string Body;
  http::Headers Headers;
};

struct ConnectError {
  uint32_t Code = 0;
  std::string Message;
};

// A failed call of the trust-log module, which may report other codes than those above. Its text never holds a body.
struct Error : ErrorDetail {
  std::string Message() const override;
  const qx::Error* Cause() const override { return Err ? &*Err : nullptr; }

  // For diagnostics, in JSON or as log fields: the codes and the context, but no body, header or message.
  std::string JSON() const;
  std::vector<log::Field> LogFields() const;

  std::string Code;
  std::string Context;
  std::optional<HTTPError> HTTP;
  std::optional<ConnectError> RPC;
  std::optional<qx::Error> Err;
};

}  // namespace qx::trustlog

#pragma once

#include <string_view>

#include "runtime/json.h"

// What the trust log asks of qx.
namespace qx::trustlog {

inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kTransport = "transport";
inline constexpr std::string_view kHTTP = "http";
inline constexpr std::string_view kConnect = "connect";
inline constexpr std::string_view kRetry = "retry";

// The body of a 2xx reply from the account service. Any other is a kHTTP error.
Result<json::Value> Request(std::string_view method, std::string_view endpoint, const json::Value& body = {});

bool HasStatus(const Error& error, uint64_t status);

// Null when there is none.
Result<json::Value> ReadBookmark(std::string_view id);
Status WriteBookmark(std::string_view id, const json::Value& bookmark);

// These have qx make its own request with the entry, and give the reply.
Result<json::Value> SendChange(std::string_view entry);
Result<json::Value> SendServiceAccount(std::string_view entry, std::string_view bookmark);

Status ReportSigningKey(const json::Value& key);

uint64_t UnixSeconds();

}  // namespace qx::trustlog

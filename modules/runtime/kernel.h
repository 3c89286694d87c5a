#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/result.h"

#define QX_IMPORT(space, name) __attribute__((import_module(space), import_name(name)))
#define QX_EXPORT(name) __attribute__((export_name(name)))

// The module's side of src/platform/wasm.
namespace qx::kernel {

// Bytes on their way to or from the host. Whoever receives a block uses it up.
using Block = uint64_t;

Block Give(std::string_view bytes);
std::string Take(Block block);

// For the result of a host function that may fail.
Result<std::string> TakeResult(Block block);

std::string Input();
void SetOutput(std::string_view bytes);
void SetError(std::string_view text);

// Shown under --debug. Never log a secret.
void Log(std::string_view message);

struct Response {
  uint32_t Status = 0;
  std::string Body;
};

// The headers are lines of the form "Name: value". A reply of any status is a success.
Result<Response> Request(std::string_view method, std::string_view url, std::string_view headers,
                         std::string_view body);

}  // namespace qx::kernel

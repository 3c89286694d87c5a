/*
 * Moves bytes between this module and its host, and wraps the host's calls as ordinary functions.
 * Data crosses as block handles: Give has the host make a block from a string, and Take asks a
 * block's length, then copies its bytes out into a new string. The functions below put these two
 * around an imported call.
 */
#include "runtime/kernel.h"

namespace qx::kernel {

namespace host {
QX_IMPORT("kernel", "block_new") Block BlockNew(const char* bytes, size_t size);
QX_IMPORT("kernel", "block_length") uint64_t BlockLength(Block block);
QX_IMPORT("kernel", "block_take") void BlockTake(Block block, char* target);
QX_IMPORT("kernel", "input") Block Input();
QX_IMPORT("kernel", "set_output") void SetOutput(Block bytes);
QX_IMPORT("kernel", "set_error") void SetError(Block text);
QX_IMPORT("kernel", "last_failure") Block LastFailure();
QX_IMPORT("kernel", "log_enabled") bool LogEnabled();
QX_IMPORT("kernel", "log") void Log(Block message);
QX_IMPORT("kernel", "http_request") Block HTTPRequest(Block method, Block url, Block headers, Block body);
QX_IMPORT("kernel", "http_status") uint32_t HTTPStatus();
}  // namespace host

Block Give(std::string_view bytes) { return host::BlockNew(bytes.data(), bytes.size()); }

std::string Take(Block block) {
  const uint64_t size = host::BlockLength(block);
  // Checked before the length becomes a size_t, which may be narrower: with 32 bits, a length of
  // 2^32 + 5 would shrink to 5.
  if (size > INT32_MAX) __builtin_trap();
  std::string bytes(size, '\0');
  host::BlockTake(block, bytes.data());
  return bytes;
}

Result<std::string> TakeResult(Block block) {
  // Block 0 stands for failure, whose text the host holds until it is asked for.
  if (block == 0) return Fail(Take(host::LastFailure()));
  return Take(block);
}

std::string Input() { return Take(host::Input()); }
void SetOutput(std::string_view bytes) { host::SetOutput(Give(bytes)); }
void SetError(std::string_view text) { host::SetError(Give(text)); }

void Log(std::string_view message) {
  // Asking first saves making a block for a message that would not be logged.
  if (host::LogEnabled()) host::Log(Give(message));
}

Result<Response> Request(std::string_view method, std::string_view url, std::string_view headers,
                         std::string_view body) {
  std::string reply = QX_TRY(TakeResult(host::HTTPRequest(Give(method), Give(url), Give(headers), Give(body))));
  // HTTPStatus takes nothing that names a request, so it is read here, before another request can
  // be sent.
  return Response{host::HTTPStatus(), std::move(reply)};
}

}  // namespace qx::kernel

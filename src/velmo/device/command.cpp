#include "velmo/device/command.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::device {
namespace {

constexpr size_t kMaxCommandSize = 128;

CommandInfo& current() {
  static auto* info = new CommandInfo;  // never destroyed: a usage report may still be on its way at exit
  return *info;
}

}  // namespace

void SetCommand(std::string_view path, std::string_view typedPath) {
  current() = {
      .Path = std::string(path),
      .AliasPath = std::string(typedPath == path ? "" : typedPath),
      .HeaderValue = std::string(ValidCommand(path) ? path : ""),
  };
}

const CommandInfo& Command() { return current(); }

bool ValidCommand(std::string_view path) {
  return (path == "qx" || path.starts_with("qx ")) && path.size() <= kMaxCommandSize && text::IsValidUTF8(path) &&
         !text::ContainsAny(path, "\r\n");
}

}  // namespace qx::device

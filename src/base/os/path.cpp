#include "base/os/path.h"

#include <array>
#include <climits>
#include <cstdlib>

#include "base/os/env.h"
#include "base/os/error.h"
#include "base/text/strings.h"

namespace qx::path {

std::string Clean(std::string_view path) {
  std::vector<std::string> kept;
  for (std::string& element : text::Split(path, "/")) {
    if (element.empty() || element == ".") continue;
    if (element == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (element != ".." || !IsAbs(path)) {
      kept.push_back(std::move(element));
    }
  }
  if (IsAbs(path)) return "/" + text::Join(kept, "/");
  return kept.empty() ? "." : text::Join(kept, "/");
}

std::string Join(std::initializer_list<std::string_view> elements) {
  std::vector<std::string_view> present(elements);
  std::erase(present, "");
  return present.empty() ? "" : Clean(text::Join(present, "/"));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  path = text::TrimRight(path, "/");
  return path.empty() ? "/" : std::string(path.substr(path.rfind('/') + 1));
}

std::string Dir(std::string_view path) { return Clean(path.substr(0, path.rfind('/') + 1)); }

std::string Ext(std::string_view path) {
  const size_t last = path.find_last_of("./");
  return last != std::string_view::npos && path[last] == '.' ? std::string(path.substr(last)) : "";
}

Result<std::string> Abs(std::string_view path) {
  if (IsAbs(path)) return Clean(path);
  return Join(QX_TRY(os::WorkingDir()), path);
}

Result<std::string> Resolve(std::string_view path) {
  std::array<char, PATH_MAX> buffer;
  if (text::Contains(path, '\0')) return os::SystemError("lstat", path, EINVAL);
  if (realpath(std::string(path).c_str(), buffer.data()) == nullptr) return os::SystemError("lstat", path);
  return buffer.data();
}

}  // namespace qx::path

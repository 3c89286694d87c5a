#include "base/os/env.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"

namespace qx::os {
namespace {

bool isWorkingDir(std::string_view directory) {
  const Result<FileInfo> named = Stat(directory);
  const Result<FileInfo> current = Stat(".");
  return named && current && named->Device == current->Device && named->Inode == current->Inode;
}

}  // namespace

std::optional<std::string> LookupEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

std::string Getenv(std::string_view name) { return LookupEnv(name).value_or(""); }

std::vector<std::string> Environ() {
  std::vector<std::string> entries;
  for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

Status Setenv(std::string_view name, std::string_view value) {
  if (text::Contains(name, '\0') || text::Contains(value, '\0')) return SystemError("setenv", "", EINVAL);
  if (setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) return SystemError("setenv");
  return {};
}

void Unsetenv(std::string_view name) { unsetenv(std::string(name).c_str()); }

Result<std::string> HomeDir() {
  std::string home = Getenv("HOME");
  if (home.empty()) return Fail("$HOME is not defined");
  return home;
}

Result<std::string> ConfigDir() {
  if (std::string directory = Getenv("XDG_CONFIG_HOME"); !directory.empty()) return directory;
  return path::Join(QX_TRY(HomeDir()), ".config");
}

Result<std::string> CacheDir() {
  if (std::string directory = Getenv("XDG_CACHE_HOME"); !directory.empty()) {
    if (!path::IsAbs(directory)) return Fail("path in $XDG_CACHE_HOME is relative");
    return directory;
  }
  const std::string home = Getenv("HOME");
  if (home.empty()) return Fail("neither $XDG_CACHE_HOME nor $HOME are defined");
  return path::Join(home, ".cache");
}

std::string TempDir() {
  const std::string directory = Getenv("TMPDIR");
  return directory.empty() ? "/tmp" : directory;
}

Result<std::string> WorkingDir() {
  // The shell's name for it keeps the links through which the user came.
  if (std::string named = Getenv("PWD"); path::IsAbs(named) && isWorkingDir(named)) return named;
  std::array<char, PATH_MAX> buffer;
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return SystemError("getwd");
  return buffer.data();
}

Result<std::string> Executable() {
  const std::string target = QX_TRY(ReadLink("/proc/self/exe"));
  return std::string(text::TrimSuffix(target, " (deleted)"));
}

Result<std::string> Hostname() {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (gethostname(buffer.data(), buffer.size()) != 0) return SystemError("gethostname");
  return buffer.data();
}

}  // namespace qx::os

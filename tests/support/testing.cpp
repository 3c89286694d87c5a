/*
 * Gives tests scratch directories, scoped environment variables, shell scripts and figures from
 * the kernel. Most steps go through MUST, so a failed one throws where it happens. TempDir and
 * ScopedEnv undo in their destructors what they set up, so nested scopes unwind in reverse.
 */
#include "support/testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/text/strings.h"

namespace qx {
namespace {

// No value unsets the variable, while an empty string sets it to empty.
void assign(const std::string& name, const std::optional<std::string>& value) {
  value ? MUST(os::Setenv(name, *value)) : os::Unsetenv(name);
}

// Whether the directory and all above it belong to us or to root, and are written by nobody else.
bool isPrivate(std::string directory) {
  while (true) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) return false;
    // 022 is write permission for group and others: a directory of mode 1777 fails, sticky bit or
    // not.
    if ((status.st_mode & 022) != 0 || (status.st_uid != 0 && status.st_uid != geteuid())) return false;
    if (directory == "/") return true;
    // The climb succeeds only at "/", so the path has to be absolute, as PrivateParent checks
    // first.
    directory = path::Dir(directory);
  }
}

}  // namespace

int64_t ProcessMemory(std::string_view field, std::string_view process) {
  const std::string status = MUST(os::ReadFile(fmt::format("/proc/{}/status", process)));
  // "VmRSS:  2048 kB" is cut to "2048", and the shift by 10 makes it 2097152 bytes.
  return MUST(text::ParseInt(text::Trim(text::Cut(text::Cut(status, field).After, "kB").Before, " \t"))) << 10;
}

std::string PrivateParent() {
  const std::string programs = path::Dir(MUST(os::Executable()));
  for (const std::string& candidate : {programs, os::Getenv("HOME")}) {
    if (path::IsAbs(candidate) && isPrivate(candidate)) return candidate;
  }
  return programs;
}

TempDir::TempDir() : TempDir(os::TempDir()) {}
TempDir::TempDir(std::string_view parent) : path_(MUST(os::MkdirTemp(parent, "qx-test-"))) {}
TempDir::~TempDir() { Ignore(os::RemoveAll(path_)); }

std::string TempDir::operator/(std::string_view name) const { return path::Join(path_, name); }

std::string TempDir::Write(std::string_view name, std::string_view content, unsigned mode) const {
  std::string file = *this / name;
  MUST(os::MkdirAll(path::Dir(file)));
  MUST(os::WriteFile(file, content));
  MUST(os::Chmod(file, mode));
  return file;
}

// The old value is looked up before assign overwrites it, through name_, which is declared and so
// initialised first.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(os::LookupEnv(name_)) {
  assign(name_, value);
}

ScopedEnv::~ScopedEnv() { assign(name_, previous_); }

std::string Shell(std::string_view script, std::string_view input) {
  const os::Command command{.Args = {"bash", "-o", "pipefail", "-ec", std::string(script)}};
  os::Output output = MUST(os::Capture(command, input, task::Context().WithTimeout(2min)));
  if (!output.Exit.Success()) {
    throw std::runtime_error(fmt::format("{}\n{}{}", script, output.Stderr, output.Exit.String()));
  }
  return std::move(output.Stdout);
}

std::string SourcePath(std::string_view name) { return path::Join(path::Dir(MUST(os::Executable())), "source", name); }

}  // namespace qx

#include "plugins/sdk/importer/file.h"

#include "base/os/file.h"
#include "plugins/sdk/importer/source.h"

namespace qx::importer {
namespace {

std::string resolve(const std::string& file, const sdk::ImportInput& in) {
  if (file.starts_with("~/")) return in.FromHomeDir(file.substr(2));
  return path::IsAbs(file) ? in.FromRootDir(file) : file;
}

Status parseFile(const std::string& file, const FileParser& parser, const sdk::ImportInput& in,
                 sdk::ImportAttempt& attempt) {
  // Such a pipe is how a running tool is being handed its credentials: reading it would steal them, or hang.
  if (const auto info = os::Stat(file); info && info->IsNamedPipe()) return Fail("read {}: is a named pipe", file);

  auto bytes = os::ReadFile(file);
  if (!bytes) return os::IsNotExist(bytes.error()) ? Status() : bytes.error();
  return parser(FileContents(*std::move(bytes)), in, attempt);
}

}  // namespace

sdk::Importer TryFile(std::string path, FileParser parser) {
  return [path = std::move(path), parser = std::move(parser)](const sdk::ImportInput& in, sdk::ImportOutput& out) {
    sdk::ImportAttempt& attempt = out.NewAttempt(SourceFile(path));
    if (const Status status = parseFile(resolve(path, in), parser, in, attempt); !status) {
      attempt.Candidates.clear();
      attempt.AddError(status.error());
    }
  };
}

}  // namespace qx::importer

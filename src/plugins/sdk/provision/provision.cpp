#include "plugins/sdk/provision/provision.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/sdk/provisioning.h"
#include "security/random/random.h"

namespace qx::provision {
namespace {

class FunctionProvisioner final : public sdk::Provisioner {
 public:
  FunctionProvisioner(std::string description, ProvisionFunction provision)
      : description_(std::move(description)), provision_(std::move(provision)) {}

  std::string Description() const override { return description_; }

  void Provision(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) const override {
    if (const Status status = provision_(in, out); !status) out.AddError(status.error());
  }

 private:
  std::string description_;
  ProvisionFunction provision_;
};

std::string choosePath(const sdk::ProvisionInput& in, const FileOptions& options) {
  if (!options.AtFixedPath.empty()) return options.AtFixedPath;
  if (!options.Filename.empty()) return in.FromTempDir(options.Filename);
  return in.FromTempDir(hex::Encode(random::NBytes(16)));
}

Result<std::string> render(std::string_view argTemplate, std::string_view path) {
  std::string word;
  while (true) {
    const auto [literal, rest, opened] = text::Cut(argTemplate, "{{");
    word += literal;
    if (!opened) return word;
    const auto [action, tail, closed] = text::Cut(rest, "}}");
    if (!closed) return Fail("template: arg: unclosed action");
    if (text::TrimSpace(action) != ".Path") return Fail("template: arg: unknown action {}", Quote(action));
    word += path;
    argTemplate = tail;
  }
}

Result<std::vector<std::string>> renderAll(const std::vector<std::string>& templates, std::string_view path) {
  std::vector<std::string> words;
  words.reserve(templates.size());
  for (const std::string& argTemplate : templates) words.push_back(QX_TRY(render(argTemplate, path)));
  return words;
}

Status provisionFile(std::string contents, const FileOptions& options, const sdk::ProvisionInput& in,
                     sdk::ProvisionOutput& out) {
  const std::string file = choosePath(in, options);
  out.AddSecretFile(file, std::move(contents));
  if (!options.SetPathAsEnvVar.empty()) out.AddEnvVar(options.SetPathAsEnvVar, file);
  if (!options.SetDirAsEnvVar.empty()) out.AddEnvVar(options.SetDirAsEnvVar, path::Dir(file));

  const auto first = QX_TRY(renderAll(options.PrependArgs, file));
  const auto last = QX_TRY(renderAll(options.AddArgs, file));
  out.PrependArgs(first);
  out.AddArgs(last);
  return {};
}

}  // namespace

sdk::ProvisionerPtr EnvVars(sdk::EnvTable table) {
  std::vector<std::string> names;
  for (const sdk::EnvVar& variable : table) names.push_back(variable.Name);
  return Custom("Provision environment variables: " + text::Join(names, ", "),
                [table = std::move(table)](const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
                  for (const auto& [name, field] : table) {
                    if (const std::string* value = in.FindField(field)) out.AddEnvVar(name, *value);
                  }
                  return Status();
                });
}

sdk::ProvisionerPtr TempFile(ItemToFileContents contents, FileOptions options) {
  return Custom("Provision secret file",
                [contents = std::move(contents), options = std::move(options)](const sdk::ProvisionInput& in,
                                                                               sdk::ProvisionOutput& out) -> Status {
                  return provisionFile(QX_TRY(contents(in)), options, in, out);
                });
}

sdk::ProvisionerPtr Custom(std::string description, ProvisionFunction provision) {
  return std::make_shared<FunctionProvisioner>(std::move(description), std::move(provision));
}

sdk::ProvisionerPtr NoOp() {
  return Custom("Provision nothing", [](const sdk::ProvisionInput&, sdk::ProvisionOutput&) { return Status(); });
}

}  // namespace qx::provision

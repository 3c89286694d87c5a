#include "plugins/local/client.h"

#include "base/json/record.h"
#include "base/list/list.h"
#include "base/log/log.h"
#include "base/os/path.h"
#include "base/task/pool.h"
#include "base/text/unicode.h"
#include "plugins/local/host.h"
#include "plugins/local/proto.h"

namespace qx::localplugin {
namespace {

using Process = std::shared_ptr<PluginProcess>;

// Provisioners and importers may have to wait for a server, or for a person.
constexpr time::Duration kWorkTimeout = 5min;

// Plugins started at once while a directory is loaded.
constexpr size_t kParallelStarts = 8;

template <class Reply>
Result<Reply> call(const Process& process, std::string_view method, const auto& request, time::Duration timeout) {
  return json::Decode<Reply>(QX_TRY(process->Call(method, json::Encode(request), timeout)));
}

// A plugin's words are shown inside lines of ours, each as one bounded line.
Error failed(const auto& id, const Error& cause) {
  return Fail("calling the local plugin ({}): {}", proto::String(id), text::ForeignLine(cause.Message()));
}

void tidy(sdk::Diagnostics& diagnostics) {
  for (sdk::Diagnostic& error : diagnostics.Errors) error.Message = text::ForeignLine(error.Message);
}

void tidy(sdk::ImportAttempt& attempt) {
  tidy(attempt.Diagnostics);
  for (sdk::ImportCandidate& candidate : attempt.Candidates) candidate.NameHint = text::ForeignLine(candidate.NameHint);
  sdk::ImportSource& source = attempt.Source;
  source.Other.Type = text::ForeignLine(source.Other.Type);
  for (auto* names : {&source.Env, &source.Files, &source.Other.Value}) {
    for (std::string& name : *names) name = text::ForeignLine(name);
  }
}

void tidyNames(schema::Plugin& plugin) {
  for (std::string* name : {&plugin.Name, &plugin.Platform.Name}) *name = text::ForeignLine(*name);
  for (schema::CredentialType& credential : plugin.Credentials) {
    credential.Name = text::ForeignLine(credential.Name);
    for (schema::CredentialField& field : credential.Fields) {
      field.Name = text::ForeignLine(field.Name);
      for (std::string& name : field.AlternativeNames) name = text::ForeignLine(name);
    }
  }
  for (schema::Executable& executable : plugin.Executables) {
    executable.Name = text::ForeignLine(executable.Name);
    // A usage names a credential type as the type names itself.
    for (schema::CredentialUsage& usage : executable.Uses) {
      for (std::string* text : {&usage.Name, &usage.Plugin, &usage.Description}) *text = text::ForeignLine(*text);
    }
  }
}

// JSON cannot carry an argument that is not UTF-8, such as some file names. One that comes back gets its bytes again.
void restoreRawWords(const std::vector<std::string>& sent, std::vector<std::string>& received) {
  for (const std::string& word : sent) {
    if (text::IsValidUTF8(word)) continue;
    auto* found = list::Find(received, json::Decode<std::string>(json::Encode(word)).value_or(word));
    if (found != nullptr) *found = word;
  }
}

class RPCProvisioner final : public sdk::Provisioner {
 public:
  RPCProvisioner(Process process, proto::ProvisionerID id) : process_(std::move(process)), id_(id) {}

  std::string Description() const override {
    const auto description = call<std::string>(process_, proto::kDescription, id_, kStartTimeout);
    return description ? text::ForeignLine(*description) : proto::String(id_);
  }

  void Provision(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) const override {
    const proto::ProvisionCredentialRequest request{id_, in, out};
    auto reply = call<sdk::ProvisionOutput>(process_, proto::kProvision, request, kWorkTimeout);
    if (!reply) return out.AddError(failed(id_, reply.error()));
    restoreRawWords(out.CommandLine, reply->CommandLine);
    tidy(reply->Diagnostics);
    out = *std::move(reply);
  }

  void Deprovision(const sdk::DeprovisionInput& in, sdk::DeprovisionOutput& out) const override {
    const proto::DeprovisionCredentialRequest request{id_, in, out};
    auto reply = call<sdk::DeprovisionOutput>(process_, proto::kDeprovision, request, kWorkTimeout);
    if (!reply) return out.Diagnostics.Errors.push_back({failed(id_, reply.error()).Message()});
    tidy(reply->Diagnostics);
    out = *std::move(reply);
  }

 private:
  Process process_;
  proto::ProvisionerID id_;
};

sdk::Importer remoteImporter(const Process& process, proto::CredentialID id) {
  return [process, id](const sdk::ImportInput& in, sdk::ImportOutput& out) {
    const proto::ImportCredentialRequest request{id, in, out};
    auto reply = call<sdk::ImportOutput>(process, proto::kImport, request, kWorkTimeout);
    if (!reply) return out.NewAttempt({}).AddError(failed(id, reply.error()));
    for (sdk::ImportAttempt& attempt : reply->Attempts) tidy(attempt);
    out = *std::move(reply);
  };
}

sdk::NeedsAuthentication remoteNeedsAuth(const Process& process, proto::ExecutableID id) {
  return [process, id](const sdk::NeedsAuthenticationInput& in) {
    const auto reply = call<bool>(process, proto::kNeedsAuth, proto::ExecutableNeedsAuthRequest{id, in}, kStartTimeout);
    if (!reply) log::Warn(failed(id, reply.error()).Message());
    return reply.value_or(true);
  };
}

void attachCredentialOperations(const Process& process, proto::GetPluginResponse& reply) {
  for (size_t i = 0; i < reply.Plugin.Credentials.size(); ++i) {
    schema::CredentialType& credential = reply.Plugin.Credentials[i];
    const proto::CredentialID id{i};
    if (reply.CredentialHasImporter[String(id)]) credential.Importer = remoteImporter(process, id);
    credential.DefaultProvisioner =
        std::make_shared<RPCProvisioner>(process, proto::ProvisionerID{.IsDefaultProvisioner = true, .Credential = id});
  }
}

void attachExecutableOperations(const Process& process, proto::GetPluginResponse& reply) {
  for (size_t i = 0; i < reply.Plugin.Executables.size(); ++i) {
    schema::Executable& executable = reply.Plugin.Executables[i];
    const proto::ExecutableID id{i};
    if (reply.ExecutableHasNeedAuth[String(id)]) executable.NeedsAuth = remoteNeedsAuth(process, id);
    for (size_t j = 0; j < executable.Uses.size(); ++j) {
      const proto::CredentialUsageID usage{id, j};
      if (!reply.CredentialUsageHasProvisioner[String(usage)]) continue;
      executable.Uses[j].Provisioner =
          std::make_shared<RPCProvisioner>(process, proto::ProvisionerID{.CredentialUsage = usage});
    }
  }
}

}  // namespace

Result<schema::Plugin> GetPlugin(const std::string& path) {
  const Result<Process> process = PluginProcess::Start(path);
  if (!process) {
    const auto* mismatch = process.error().As<ProtocolMismatch>();
    if (mismatch == nullptr) return process.error();
    return mismatch->Version > proto::kProtocolVersion ? Error(ErrCLIOutdated) : Error(ErrPluginOutdated);
  }
  Result<proto::GetPluginResponse> asked =
      call<proto::GetPluginResponse>(*process, proto::kGetPlugin, 0, kStartTimeout);
  if (!asked) return Error(text::ForeignLine(asked.error().Message()));
  proto::GetPluginResponse& reply = *asked;
  tidyNames(reply.Plugin);
  attachCredentialOperations(*process, reply);
  attachExecutableOperations(*process, reply);
  for (schema::Executable& executable : reply.Plugin.Executables) executable.Name += kTestBuildSuffix;
  return std::move(reply.Plugin);
}

Result<std::vector<LoadedPlugin>> ListPluginsFromDirectory(std::string_view directory) {
  struct Candidate {
    std::string Name;
    bool Executable = false;
    std::optional<Result<schema::Plugin>> Record;
  };
  std::vector<Candidate> candidates;
  for (std::string& name : QX_TRY(os::ReadDir(directory))) {
    const os::FileInfo info = QX_TRY(os::Lstat(path::Join(directory, name)));
    if (info.IsRegular()) candidates.push_back({std::move(name), (info.Permissions() & 0111) != 0});
  }
  // Started together, so that plugins that never answer cost one time-out rather than one each.
  QX_TRY(task::ForEach(candidates.size(), kParallelStarts, [&](size_t i) -> Status {
    if (candidates[i].Executable) candidates[i].Record.emplace(GetPlugin(path::Join(directory, candidates[i].Name)));
    return {};
  }));
  // Said in name order, as if they had been started one after another.
  std::vector<LoadedPlugin> plugins;
  for (Candidate& candidate : candidates) {
    if (!candidate.Executable) {
      log::Warn(fmt::format("skipping plugin {} because it is not executable", candidate.Name));
      continue;
    }
    Result<schema::Plugin>& record = *candidate.Record;
    if (record) {
      log::Debug("loaded plugin " + candidate.Name);
    } else if (!record.error().Is(ErrPluginOutdated) && !record.error().Is(ErrCLIOutdated)) {
      log::Warn(fmt::format("failed loading plugin {}: {}", candidate.Name, record.error()));
      continue;
    }
    plugins.push_back({path::Join(directory, candidate.Name), std::move(record)});
  }
  return plugins;
}

}  // namespace qx::localplugin

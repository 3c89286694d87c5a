#include "plugins/sdk/importing.h"

#include <algorithm>

#include "base/json/record.h"

namespace qx::sdk {
namespace {

struct OutputRecord {
  std::vector<ImportAttempt> Attempts;

  static void Describe(auto& self, auto& field) { field("Attempts", self.Attempts); }
};

}  // namespace

bool ImportCandidate::Equal(const ImportCandidate& other) const {
  return Fields.size() == other.Fields.size() && std::ranges::all_of(Fields, [&](const auto& field) {
           const auto theirs = other.Fields.find(field.first);
           return theirs == other.Fields.end() ? field.second.empty() : field.second == theirs->second;
         });
}

void ImportAttempt::AddCandidate(ImportCandidate candidate) { Candidates.push_back(std::move(candidate)); }

void ImportAttempt::AddError(const Error& error) { Diagnostics.Errors.push_back({error.Message()}); }

ImportAttempt& ImportOutput::NewAttempt(ImportSource source) {
  return Attempts.emplace_back(ImportAttempt{.Source = std::move(source)});
}

std::vector<Diagnostic> ImportOutput::Errors() const {
  std::vector<Diagnostic> all;
  for (const ImportAttempt& attempt : Attempts) {
    all.insert(all.end(), attempt.Diagnostics.Errors.begin(), attempt.Diagnostics.Errors.end());
  }
  return all;
}

std::vector<ImportCandidate> ImportOutput::AllCandidates() const {
  std::vector<ImportCandidate> all;
  for (const ImportAttempt& attempt : Attempts)
    all.insert(all.end(), attempt.Candidates.begin(), attempt.Candidates.end());
  return all;
}

Status ImportOutput::ReadJSON(json::Reader& reader) {
  OutputRecord record;
  QX_TRY(json::Read(reader, record));
  Attempts.assign(record.Attempts.begin(), record.Attempts.end());
  return {};
}

void ImportOutput::WriteJSON(json::Writer& writer) const {
  json::Write(writer, OutputRecord{{Attempts.begin(), Attempts.end()}});
}

}  // namespace qx::sdk

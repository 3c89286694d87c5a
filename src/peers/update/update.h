#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"

// Finding and fetching a newer release. The archive is only saved: never unpacked, run or installed.
namespace qx::update {

struct UpdateSource {
  std::string Name;
  std::string URL;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("url", self.URL);
  }
};

struct UpdateResponse {
  std::string Available;
  std::string Version;
  std::string Relnotes;
  std::optional<std::vector<UpdateSource>> Sources;

  bool IsAvailable() const { return Available == "1"; }

  // The page from which a person can get the release.
  std::string DownloadLink() const;

  static void Describe(auto& self, auto& field) {
    field("available", self.Available);
    field("version", self.Version);
    field("relnotes", self.Relnotes);
    field("sources", self.Sources);
  }
};

Result<UpdateResponse> Check(bool beta);

// ~/Downloads, else the home directory, else the working directory.
Result<std::string> GetDefaultDownloadPath();

// Saves the archive under a name that is still free, and gives its path. A failure leaves no file.
Result<std::string> DownloadCLI(const UpdateResponse& release, std::string_view directory);

std::string FormatUpToDateResponse(std::string_view channel);
std::string FormatAvailableResponse(const UpdateResponse& release);
std::string FormatDownloadFailureResponse(const UpdateResponse& release);

}  // namespace qx::update

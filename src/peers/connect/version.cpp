#include "peers/connect/version.h"

#include <array>

#include "base/text/strings.h"

namespace qx::connect {
namespace {

using Version = std::array<int64_t, 3>;

constexpr Version kFirstWithFiles = {1, 3, 0};
constexpr Version kLastWithoutHeader = {1, 2, 0};

std::optional<Version> parseVersion(std::string_view header) {
  const std::vector<std::string> parts = text::Split(header, ".");
  Version version{};
  if (parts.size() != version.size()) return std::nullopt;
  for (size_t index = 0; index < version.size(); ++index) {
    const Result<int64_t> number = text::ParseInt(parts[index]);
    if (!number) return std::nullopt;
    version[index] = *number;
  }
  return version;
}

std::string versionText(const Version& version) { return fmt::format("{}.{}.{}", version[0], version[1], version[2]); }

}  // namespace

Status CheckServesFiles(const http::Response& reply) {
  const std::string header = reply.Header.Get("Torvane-Zivizer-Version");
  const std::optional<Version> version = header.empty() ? kLastWithoutHeader : parseVersion(header);
  if (!version || *version >= kFirstWithFiles) return {};
  return Fail(
      "need at least version {} of Zivizer for this function, detected version {}{}. Please update your Zivizer server",
      versionText(kFirstWithFiles), versionText(*version), header.empty() ? " (or earlier)" : "");
}

}  // namespace qx::connect

#include "e2e/file_trace.h"

#include <climits>
#include <cstdlib>
#include <map>

#include "base/os/path.h"
#include "base/text/strings.h"
#include "fmt/format.h"

namespace qx::e2e {
namespace {

// The path within the angle brackets that -y puts after a descriptor, as in "3</home/out>".
std::string decoratedPath(std::string_view argument) {
  const size_t open = argument.find('<');
  if (open == std::string_view::npos) return {};
  argument.remove_prefix(open + 1);
  return std::string(argument.substr(0, argument.find('>')));
}

// The quoted arguments of a call, which hold no escapes for the paths of the tests.
std::vector<std::string> quoted(std::string_view call) {
  std::vector<std::string> found;
  for (size_t open = call.find('"'); open != std::string_view::npos; open = call.find('"', open + 1)) {
    const size_t close = call.find('"', open + 1);
    if (close == std::string_view::npos) break;
    found.emplace_back(call.substr(open + 1, close - open - 1));
    open = close;
  }
  return found;
}

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) == nullptr ? path : std::string(resolved);
}

}  // namespace

bool IsTemporary(std::string_view name) {
  return text::Contains(name, ".tmp-") || name.starts_with(".qx-partial") || name.starts_with("TorvaneShellPlugins-");
}

FileTrace::FileTrace(std::string_view trace, const std::string& workingDirectory) {
  for (const std::string& line : text::Lines(trace)) {
    const std::string_view call = text::TrimLeft(text::Cut(line, " ").After, " ");
    if (!call.starts_with('<') && !call.starts_with("+++") && !call.starts_with("---")) calls_.emplace_back(call);
  }
  const std::string base = realPath(workingDirectory);
  const auto absolute = [&](const std::string& path) {
    return path::Clean(path.starts_with('/') ? path : base + "/" + path);
  };
  std::map<std::string, bool> synced;        // by path: whether the last write was followed by a sync
  std::map<std::string, std::string> paths;  // by descriptor, as last seen
  std::vector<std::pair<std::string, size_t>> placed;
  std::map<std::string, size_t> directorySynced;  // by path, the last time
  for (size_t at = 0; at < calls_.size(); ++at) {
    const std::string_view call = calls_[at];
    const std::string name(call.substr(0, call.find('(')));
    const std::string_view arguments = call.substr(name.size());
    const std::string path = decoratedPath(arguments);
    if (!path.empty()) paths[std::string(text::Cut(arguments.substr(1), "<").Before)] = path;
    if (name == "write" || name == "pwrite64" || name == "writev") {
      synced[path] = false;
    } else if (name == "fsync" || name == "fdatasync") {
      synced[path] = true;
      directorySynced[path] = at;
    } else if ((name.starts_with("rename") || name.starts_with("link")) && text::Contains(call, ") = 0")) {
      const std::vector<std::string> named = quoted(call);
      if (named.empty()) continue;
      std::string from = named.size() > 1 ? named[named.size() - 2] : "";
      if (from.starts_with("/proc/self/fd/")) {
        from = paths[from.substr(14)];
      } else {
        from = from.empty() ? path : absolute(from);
      }
      const std::string to = absolute(named.back());
      synced[to] = synced[from];
      if (IsTemporary(path::Base(to))) continue;
      placed_.push_back(to);
      placed.emplace_back(to, at);
      if (!synced[from])
        unsynced_.push_back(fmt::format("{} was put in place before its content was synced: {}", to, call));
    }
  }
  for (const auto& [file, at] : placed) {
    const auto last = directorySynced.find(realPath(path::Dir(file)));
    if (last == directorySynced.end() || last->second < at) {
      unsynced_.push_back(fmt::format("the directory of {} is not synced after it is put in place", file));
    }
  }
}

int FileTrace::Writes(std::string_view within) const {
  int count = 0;
  for (const std::string& call : calls_) {
    const std::string path = decoratedPath(call);
    if (!call.starts_with("write(") || !path.starts_with(within)) continue;
    if (!path.starts_with("/dev/") && !path.starts_with("/proc/") && !path.starts_with("/sys/")) ++count;
  }
  return count;
}

}  // namespace qx::e2e

#include "e2e/file_trace.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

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
  // Descriptors are the process's own: the same number in two processes of one trace names two files.
  std::vector<std::string> processes;
  for (const std::string& line : text::Lines(trace)) {
    const text::Halves split = text::Cut(line, " ");
    const std::string_view call = text::TrimLeft(split.After, " ");
    if (call.starts_with('<') || call.starts_with("+++") || call.starts_with("---")) continue;
    calls_.emplace_back(call);
    processes.emplace_back(split.Before);
  }
  const std::string base = realPath(workingDirectory);
  const auto absolute = [&](const std::string& path) {
    return path::Clean(path.starts_with('/') ? path : base + "/" + path);
  };
  // A file is known by what it was first called: its first name, or an unnamed one's descriptor path. Its later names
  // lead there.
  std::map<std::string, std::string> known;
  const auto identity = [&](const std::string& path) {
    const auto found = known.find(path);
    return found == known.end() ? path : found->second;
  };
  std::map<std::string, bool> synced;                  // by identity: whether the last write was followed by a sync
  std::map<std::string, std::vector<size_t>> syncs;    // by identity and by path, when
  std::map<std::string, std::vector<size_t>> namings;  // by identity, when an unnamed file got a name
  std::map<std::string, std::string> paths;            // by process and descriptor, as last seen
  struct Change {
    std::string Path;
    size_t At;
    std::string What;  // "placed", "made" or "removed"
  };
  std::vector<Change> changes;
  for (size_t at = 0; at < calls_.size(); ++at) {
    const std::string_view call = calls_[at];
    const std::string name(call.substr(0, call.find('(')));
    const std::string_view arguments = call.substr(name.size());
    const std::string path = decoratedPath(arguments);
    const auto descriptor = [&](std::string_view number) { return fmt::format("{} {}", processes[at], number); };
    if (!path.empty()) paths[descriptor(text::Cut(arguments.substr(1), "<").Before)] = path;
    const bool succeeded = text::Contains(call, ") = 0");
    if (name == "write" || name == "pwrite64" || name == "writev") {
      synced[identity(path)] = false;
    } else if (name == "fsync" || name == "fdatasync") {
      synced[identity(path)] = true;
      syncs[identity(path)].push_back(at);
      if (identity(path) != path) syncs[path].push_back(at);
    } else if ((name.starts_with("rename") || name.starts_with("link")) && succeeded) {
      const std::vector<std::string> named = quoted(call);
      if (named.empty()) continue;
      std::string from = named.size() > 1 ? named[named.size() - 2] : "";
      const bool unnamed = from.starts_with("/proc/self/fd/") || from.empty();
      if (from.starts_with("/proc/self/fd/")) {
        from = paths[descriptor(from.substr(14))];
      } else {
        from = from.empty() ? path : absolute(from);
      }
      const std::string to = absolute(named.back());
      const std::string file = identity(from);
      known[to] = file;
      if (name.starts_with("rename") && from != to) known.erase(from);
      if (unnamed) namings[file].push_back(at);
      if (IsTemporary(path::Base(to))) continue;
      placed_.push_back(to);
      changes.push_back({to, at, "placed"});
      if (!synced[file])
        unsynced_.push_back(fmt::format("{} was put in place before its content was synced: {}", to, call));
    } else if ((name == "mkdir" || name == "mkdirat" || name.starts_with("unlink") || name == "rmdir") && succeeded) {
      const std::vector<std::string> named = quoted(call);
      if (named.empty()) continue;
      const std::string target = absolute(named.front());
      // What lives in a temporary directory goes with it.
      if (IsTemporary(path::Base(target)) || IsTemporary(path::Base(path::Dir(target)))) continue;
      changes.push_back({target, at, name.starts_with("mkdir") ? "made" : "removed"});
    }
  }
  // The first sync of the path after the call, if any.
  const auto syncAfter = [&](const std::string& path, size_t at) -> std::optional<size_t> {
    for (const size_t when : syncs[path]) {
      if (when > at) return when;
    }
    return std::nullopt;
  };
  for (const Change& change : changes) {
    const std::optional<size_t> directory = syncAfter(realPath(path::Dir(change.Path)), change.At);
    if (!directory) {
      unsynced_.push_back(
          change.What == "placed"
              ? fmt::format("the directory of {} is not synced after it is put in place", change.Path)
              : fmt::format("the directory of {} is not synced after it is {}", change.Path, change.What));
      continue;
    }
    // A new directory's own inode and entries must be on the disk before its parent's entry names it.
    if (change.What == "made") {
      const std::optional<size_t> itself = syncAfter(realPath(change.Path), change.At);
      if (!itself || *itself > *directory) {
        unsynced_.push_back(fmt::format("the new directory {} is not synced itself before its parent", change.Path));
      }
      continue;
    }
    // An unnamed file's link count reaches the disk only with a sync after it has a name, and before the directory
    // makes that name last; a journal may write it all the same, but nothing else does.
    const std::string file = identity(change.Path);
    size_t named = 0;
    bool wasUnnamed = false;
    for (const size_t when : namings[file]) {
      if (when <= change.At) named = when, wasUnnamed = true;
    }
    if (change.What != "placed" || !wasUnnamed) continue;
    const std::optional<size_t> itself = syncAfter(file, named);
    if (!itself || *itself > *directory) {
      unsynced_.push_back(
          fmt::format("{} was made unnamed and is not synced after it has a name, before its directory", change.Path));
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

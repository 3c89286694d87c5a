#include "state/daemon/known.h"

#include <algorithm>

#include "platform/rpc/frame.h"

namespace qx::daemon {

std::string PackKnown(std::span<const KnownRecord> records) {
  rpc::Packer packed;
  for (const KnownRecord& record : records) {
    packed.Field(record.Name).Number(record.Versions[0]).Number(record.Versions[1]);
  }
  return packed.Take();
}

Result<std::vector<KnownRecord>> UnpackKnown(std::string_view packed) {
  std::vector<KnownRecord> records;
  for (rpc::Unpacker list(packed); !list.Rest().empty();) {
    if (records.size() == kMaxKnown) return Fail("a list of more than {} known records", kMaxKnown);
    KnownRecord record;
    const std::string_view name = QX_TRY(list.Field());
    if (name.empty() || name.size() > kMaxKnownName) {
      return Fail("a known record's name of {} bytes, where 1 to {} are taken", name.size(), kMaxKnownName);
    }
    record.Name = name;
    for (uint32_t& version : record.Versions) version = QX_TRY(list.Number());
    records.push_back(std::move(record));
  }
  return records;
}

Result<size_t> KnownVersions::Raise(std::string_view packed) {
  const std::vector<KnownRecord> raised = QX_TRY(UnpackKnown(packed));
  size_t added = 0;
  const std::lock_guard lock(mutex_);
  for (const KnownRecord& record : raised) {
    auto found = records_.find(record.Name);
    if (found == records_.end()) {
      if (records_.size() == kMaxKnown) continue;
      found = records_.emplace(record.Name, std::array<uint32_t, 2>()).first;
      ++added;
    }
    for (size_t at = 0; at < record.Versions.size(); ++at) {
      found->second[at] = std::max(found->second[at], record.Versions[at]);
    }
  }
  return added;
}

std::string KnownVersions::Packed() const {
  rpc::Packer packed;
  const std::lock_guard lock(mutex_);
  for (const auto& [name, versions] : records_) packed.Field(name).Number(versions[0]).Number(versions[1]);
  return packed.Take();
}

}  // namespace qx::daemon

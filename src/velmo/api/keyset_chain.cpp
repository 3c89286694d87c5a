#include "velmo/api/keyset_chain.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/task/pool.h"
#include "core/errors/errors.h"

namespace qx::api {

namespace {

Result<std::shared_ptr<crypto::Keyset>> openWith(const crypto::EncryptedKeyset& record, const crypto::Keyset& parent,
                                                 crypto::Openings* openings) {
  if (openings == nullptr) return record.Decrypt(parent);
  return record.Decrypt(crypto::Remembering(parent, *openings));
}

// Whether opening the record costs no RSA decryption, as the openings hold the one that it takes.
bool isHeld(const crypto::EncryptedKeyset& record, const crypto::Keyset& parent, const crypto::Openings* openings) {
  if (openings == nullptr) return false;
  std::optional<std::string> entry;
  if (const auto v1 = record.AsV1(); v1 && (*v1)->EncSymKey)
    entry = crypto::Openings::EntryOf(parent, *(*v1)->EncSymKey);
  if (const auto v2 = record.AsV2(); v2 && (*v2)->EncKeyData)
    entry = crypto::Openings::EntryOf(parent, *(*v2)->EncKeyData);
  return entry && openings->Find(*entry);
}

}  // namespace

Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted,
                                   const AlongsideKeysets& alongside, crypto::Openings* openings) {
  OpenKeysets open;
  std::map<std::string, const crypto::Keyset*> byID;
  const auto add = [&](std::shared_ptr<const crypto::Keyset> keyset) {
    byID[keyset->KeyID()] = keyset.get();
    open.List.push_back(std::move(keyset));
  };

  if (const crypto::EncryptedKeysetV1* primary = encrypted.EncryptedByMP()) {
    open.Active = std::make_shared<crypto::KeysetV1>(QX_TRY(primary->DecryptV1(muk)));
    add(open.Active);
  }

  // A record may open to a keyset of another ID than its own, so the IDs cannot tell which records are done.
  const size_t count = encrypted.Keysets.size();
  std::vector<bool> opened(count);
  for (bool progress = true; std::exchange(progress, false);) {
    // Each record costs an RSA decryption, and those whose parent is open at the start of a pass are independent, so
    // they are opened side by side first. The pass itself still goes one record after the other and only takes these
    // results, so the order of the list and the first error are those of opening them one by one.
    std::vector<const crypto::Keyset*> parents(count);
    std::vector<size_t> ready;
    for (size_t index = 0; index < count; ++index) {
      const crypto::EncryptedKeyset& record = encrypted.Keysets[index];
      if (opened[index] || byID.contains(record.GetUUID())) continue;
      const Result<std::string> parentID = record.GetEncryptedBy();
      if (!parentID.ok()) continue;
      if (const auto parent = byID.find(*parentID); parent != byID.end()) {
        parents[index] = parent->second;
        ready.push_back(index);
      }
    }
    if (alongside.Awaits) {
      std::stable_partition(ready.begin(), ready.end(),
                            [&](size_t index) { return alongside.Awaits(encrypted.Keysets[index].GetUUID()); });
    }
    // What the openings hold costs no RSA decryption, and is left to the pass itself.
    std::erase_if(ready, [&](size_t index) { return isHeld(encrypted.Keysets[index], *parents[index], openings); });
    std::vector<std::optional<Result<std::shared_ptr<crypto::Keyset>>>> early(count);
    const Alongside besides = alongside.Work ? alongside.Work(open.List) : Alongside();
    if (const size_t work = ready.size() + besides.size(); ready.size() > 1 || !besides.empty()) {
      const Status ignored = task::ForEach(work, std::min(work, task::CoreCount()), [&](size_t at) {
        if (at >= ready.size()) {
          besides[at - ready.size()]();
          return Status{};
        }
        const size_t index = ready[at];
        const auto& keyset = early[index].emplace(openWith(encrypted.Keysets[index], *parents[index], openings));
        // What waits for this keyset alone starts here at once, rather than after the slowest of the pass.
        if (alongside.Work && keyset.ok() && *keyset) {
          crypto::Keysets withIt = open.List;
          withIt.push_back(*keyset);
          for (const std::function<void()>& work : alongside.Work(withIt)) work();
        }
        return Status{};
      });
      (void)ignored;
    }

    for (size_t index = 0; index < count; ++index) {
      const crypto::EncryptedKeyset& record = encrypted.Keysets[index];
      if (opened[index] || byID.contains(record.GetUUID())) continue;
      const Result<std::string> parentID = record.GetEncryptedBy();
      if (!parentID.ok()) {
        return errors::Wrapf(parentID.error(), "failed to GetEncryptedBy for encrypted keyset {}", record.GetUUID());
      }
      const auto parent = byID.find(*parentID);
      if (parent == byID.end()) continue;
      const bool openedEarly = early[index] && parents[index] == parent->second;
      if (auto keyset = QX_TRY(openedEarly ? *std::move(early[index]) : openWith(record, *parent->second, openings))) {
        add(std::move(keyset));
      }
      opened[index] = progress = true;
    }
  }
  return open;
}

}  // namespace qx::api

#include <algorithm>

#include "base/list/list.h"
#include "sandbox/service/route.h"

namespace qx::sandbox {
namespace {

using Access = model::ObjectDataAccessDeprecated;
using Copy = model::ObjectDataTransition;

bool manages(const Access& access) { return list::Contains(access.ACL, objects::kScopeManage); }

const Access* accessOf(const ObjectStore& store, std::string_view accessorUUID) {
  return list::Find(store.Accessors, accessorUUID, &Access::AccessorUUID);
}

// An accessor through which the caller has every object, or null.
const Access* fullAccess(const Call& call, const ObjectStore& store) {
  return list::FindIf(store.Accessors, [&](const Access& access) {
    return manages(access) && call.Stored.Reaches(access.AccessorUUID, call.Session->UserUUID);
  });
}

// The store of the route's type, for an administrator or someone with full access to it.
Result<ObjectStore*> managedStore(const Call& call) {
  ObjectStore& store = call.Stored.Objects[call.Args[0]];
  if (fullAccess(call, store) == nullptr) QX_TRY(call.Require(model::kPermissionAdmin));
  return &store;
}

std::vector<Copy> copiesOf(const ObjectStore& store, const Access& access) {
  std::vector<Copy> copies = store.Data;
  std::erase_if(copies, [&](const Copy& copy) { return copy.EncryptedBy != access.KID; });
  return copies;
}

void dropAccessor(ObjectStore& store, const Access access) {
  std::erase_if(store.Data, [&](const Copy& copy) { return copy.EncryptedBy == access.KID; });
  std::erase_if(store.Accessors, [&](const Access& held) { return held.KID == access.KID; });
}

Result<Reply> combinedAccess(const Call& call, std::string_view type, int statusWithoutAccess) {
  const ObjectStore* store = QX_TRY(Find(call.Stored.Objects, type));
  model::UserCombinedObjectDataAccessDeprecated combined{
      std::string(type),
      std::string(fullAccess(call, *store) != nullptr ? objects::kScopeManage : objects::kScopeSome)};
  for (const Access& access : store->Accessors) {
    if (!call.Stored.Reaches(access.AccessorUUID, call.Session->UserUUID)) continue;
    combined.Keysets.push_back(access.EncKeyset);
    for (Copy& copy : copiesOf(*store, access)) combined.Data.push_back(std::move(copy));
  }
  if (combined.Keysets.empty()) return Refusal(statusWithoutAccess);
  return model::UserCombinedObjectDataAccessResponseDeprecated{std::move(combined)};
}

Result<Reply> combined(Call& call) { return combinedAccess(call, call.Args[0], 404); }

Result<Reply> googleCredential(Call& call) {
  if (!call.Stored.HostedProvisioning) return Refusal(400, "unsupported");
  return combinedAccess(call, kGoogleCredentialType, 403);
}

Result<Reply> accessPreflight(Call& call) {
  const ObjectStore* store = QX_TRY(managedStore(call));
  model::ObjectDataAccessorPreflightResponseDeprecated reply{.ObjectType = call.Args[0]};
  const model::Group* owners = call.Stored.GroupByType(model::group_type::kOwners);
  if (owners != nullptr && accessOf(*store, owners->UUID) == nullptr) reply.RequiredGroups = {owners->UUID};

  if (call.Args[1] == objects::kScopeSome) {
    const Access* existing = accessOf(*store, call.Request.Target.Query().Get("accessoruuid"));
    if (existing != nullptr) reply.ExistingAccess = *existing;
  } else if (const Access* mine = fullAccess(call, *store)) {
    reply.Keyset = mine->EncKeyset;
    reply.Data = copiesOf(*store, *mine);
  } else if (!store->Data.empty()) {
    return Refusal(403);
  }
  return reply;
}

// It takes the place of any access that the group had.
Result<Reply> createAccess(Call& call) {
  ObjectStore* store = QX_TRY(managedStore(call));
  const auto request = QX_TRY(call.Read<model::CreateObjectDataAccessRequestDeprecated>());
  const Access& access = request.Access;
  const model::Group* group = QX_TRY(call.FindGroup(access.AccessorUUID));
  if (access.AccessorType != "G" || access.KID != access.EncKeyset.GetUUID() ||
      QX_TRY(access.EncKeyset.GetEncryptedBy()) != group->ActiveKeysetUUID) {
    return Fail("the access keyset is not encrypted to group {}", group->UUID);
  }
  std::set<std::string> carried;
  for (const Copy& copy : request.Data) {
    if (copy.EncryptedBy != access.KID) return Fail("a copy is not encrypted to the new accessor");
    carried.insert(copy.ObjectUUID);
  }
  const auto isCarried = [&](const Copy& copy) { return carried.contains(copy.ObjectUUID); };
  if (manages(access) && !std::ranges::all_of(store->Data, isCarried)) return Fail("full access needs every object");

  if (const Access* old = accessOf(*store, group->UUID)) dropAccessor(*store, *old);
  store->Accessors.push_back(access);
  store->Data.insert(store->Data.end(), request.Data.begin(), request.Data.end());
  return Reply();
}

// The owners cannot be shut out.
Result<const Access*> removableAccess(const Call& call, const ObjectStore& store) {
  const Access* access = accessOf(store, call.Args.back());
  if (access == nullptr) return Refusal(404);
  if (QX_TRY(call.FindGroup(access->AccessorUUID))->Type == model::group_type::kOwners) return Refusal(403);
  return access;
}

Result<Reply> removeAccess(Call& call) {
  ObjectStore* store = QX_TRY(managedStore(call));
  dropAccessor(*store, *QX_TRY(removableAccess(call, *store)));
  return Reply();
}

Result<Reply> dataPreflight(Call& call) {
  const auto store = QX_TRY(managedStore(call));
  model::ObjectDataPreflightResponseDeprecated reply{call.Args[0], store->Accessors};
  std::erase_if(reply.Accessors, [](const Access& access) { return !manages(access); });
  if (reply.Accessors.empty()) return Refusal(404);
  return reply;
}

Result<std::vector<Copy>> readCopies(const Call& call, const ObjectStore& store) {
  auto request = QX_TRY(call.Read<model::CreateObjectDataRequestDeprecated>());
  if (request.Data.empty()) return Fail("there is nothing to store");
  for (const Copy& copy : request.Data) {
    if (copy.ObjectUUID != request.ObjectUUID || copy.ObjectType != call.Args[0] ||
        !list::Contains(store.Accessors, copy.EncryptedBy, &Access::KID)) {
      return Fail("a copy is for another object, or for no accessor");
    }
  }
  return std::move(request.Data);
}

Result<Reply> createData(Call& call) {
  ObjectStore* store = QX_TRY(managedStore(call));
  const std::vector<Copy> copies = QX_TRY(readCopies(call, *store));
  if (list::Contains(store->Data, copies.front().ObjectUUID, &Copy::ObjectUUID)) return Refusal(409);
  for (const Access& access : store->Accessors) {
    if (manages(access) && !list::Contains(copies, access.KID, &Copy::EncryptedBy)) {
      return Fail("there is no copy for {}", access.AccessorUUID);
    }
  }
  store->Data.insert(store->Data.end(), copies.begin(), copies.end());
  return Reply();
}

size_t dropCopy(ObjectStore& store, std::string_view objectUUID, std::string_view kid) {
  return std::erase_if(store.Data,
                       [&](const Copy& copy) { return copy.ObjectUUID == objectUUID && copy.EncryptedBy == kid; });
}

Result<Reply> addData(Call& call) {
  ObjectStore* store = QX_TRY(managedStore(call));
  for (const Copy& copy : QX_TRY(readCopies(call, *store))) {
    dropCopy(*store, copy.ObjectUUID, copy.EncryptedBy);
    store->Data.push_back(copy);
  }
  return Reply();
}

Result<Reply> removeData(Call& call) {
  ObjectStore* store = QX_TRY(managedStore(call));
  if (dropCopy(*store, call.Args[1], QX_TRY(removableAccess(call, *store))->KID) == 0) return Refusal(404);
  return Reply();
}

}  // namespace

Routes ObjectRoutes() {
  return {
      {"GET /api/v1/objects/*/access/combined", combined},
      {"GET /api/v1/objects/*/access/preflight/*", accessPreflight},
      {"POST /api/v1/objects/*/access", createAccess},
      {"DELETE /api/v1/objects/*/access/G/*", removeAccess},
      {"GET /api/v2/objects/*/preflight", dataPreflight},
      {"POST /api/v1/objects/*", createData},
      {"PATCH /api/v1/objects/*", addData},
      {"DELETE /api/v1/objects/*/*/G/*", removeData},
      {"GET /api/v1/hp/credential/access", googleCredential},
  };
}

}  // namespace qx::sandbox

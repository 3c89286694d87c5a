/*
 * Carries one entry of the audit log: who did what to which object, when and from which address.
 * The actor's details may be missing, but the actor's UUID has a field of its own.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/record.h"
#include "base/time/time.h"

namespace qx::model {

// These keys are written even when their text is empty.
struct EventActor {
  std::string Avatar;
  std::string Email;
  std::string FirstName;
  std::string LastName;
  std::string Name;
  std::string State;
  std::string Type;
  std::string UUID;

  static void Describe(auto& self, auto& field) {
    field("avatar", self.Avatar);
    field("email", self.Email);
    field("firstName", self.FirstName);
    field("lastName", self.LastName);
    field("name", self.Name);
    field("state", self.State);
    field("type", self.Type);
    field("uuid", self.UUID);
  }
};

struct AuditEvent {
  int64_t EID = 0;
  time::Time Time;
  std::string ActorUUID;
  // Check for presence before reading; ActorUUID identifies the actor either way.
  std::optional<EventActor> Actor;
  std::string Action;
  std::string ObjectType;
  std::string ObjectUUID;
  std::string AuxInfo;
  std::string AuxUUID;
  std::string IPAddress;

  static void Describe(auto& self, auto& field) {
    field("eid", self.EID);
    field("time", self.Time);
    field("actorUuid", self.ActorUUID);
    field("actor", self.Actor, json::kOmitEmpty);
    field("action", self.Action);
    // The object and auxiliary keys are left out when empty.
    field("objectType", self.ObjectType, json::kOmitEmpty);
    field("objectUuid", self.ObjectUUID, json::kOmitEmpty);
    field("auxInfo", self.AuxInfo, json::kOmitEmpty);
    // The spelling differs from objectUuid above, and each must stay as it is to match the JSON.
    field("auxUUID", self.AuxUUID, json::kOmitEmpty);
    field("ipAddress", self.IPAddress);
  }
};

}  // namespace qx::model

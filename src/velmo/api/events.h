#pragma once

#include <string_view>
#include <vector>

#include "records/model/audit_event.h"
#include "velmo/api/hub.h"

namespace qx::api {

class EventsAPI final : public Resource {
 public:
  using Resource::Resource;

  // One page of the audit log. Of each event's actor only the ID is kept.
  Result<std::vector<model::AuditEvent>> GetEvents(int64_t startID, std::string_view direction) const;
};

}  // namespace qx::api

/*
 * Gives callers of the hub read access to templates, nothing more.
 */
#pragma once

#include "records/model/templates.h"
#include "velmo/api/hub.h"

namespace qx::api {

class TemplateAPI final : public Resource {
 public:
  using Resource::Resource;

  Result<model::Templates> GetAll() const;
};

}  // namespace qx::api

#pragma once

#include <memory>

#include "velmo/request/auth_source.h"

namespace qx::auth {

// A source that hands out one session for ever and never allows a renewal.
std::shared_ptr<request::AuthSource> NewStaticSessionAuthController(std::shared_ptr<model::Session> session);

}  // namespace qx::auth

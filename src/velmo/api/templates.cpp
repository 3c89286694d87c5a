/*
 * Fetches the templates from the service with one request per call and keeps no copy.
 */
#include "velmo/api/templates.h"

#include "velmo/api/client.h"
#include "velmo/endpoint/account.h"

namespace qx::api {

TemplateAPI& Hub::Templates() { return resource<TemplateAPI>(); }

Result<model::Templates> TemplateAPI::GetAll() const { return client_.Send<model::Templates>(endpoint::Templates()); }

}  // namespace qx::api

/*
 * Reads a field's details from JSON, storing them first and then checking them by tag.
 */
#include "peers/sdk/item.h"

namespace qx::sdk {

Status ItemFieldDetails::ReadJSON(json::Reader& reader) {
  QX_TRY(read(reader, {"type", "content"}));
  QX_TRY(check<OTPFieldDetails>("Otp"));
  QX_TRY(check<SSHKeyAttributes>("SshKey"));
  return check<AddressFieldDetails>("Address");
}

}  // namespace qx::sdk

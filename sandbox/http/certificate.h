#pragma once

#include "platform/tls/certificate.h"

namespace qx::sandbox {

// Clients trust it through SSL_CERT_FILE.
using tls::Certificate;

}  // namespace qx::sandbox

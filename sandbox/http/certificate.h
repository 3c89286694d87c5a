#pragma once

#include <string>

#include "platform/tls/certificate.h"

namespace qx::sandbox {

// Clients trust it through SSL_CERT_FILE.
using tls::Certificate;

// A self-signed certificate that names the host only in its subject's common name, with no subject alternative name,
// as no client should accept.
Certificate SubjectOnlyCertificate(const std::string& host);

}  // namespace qx::sandbox

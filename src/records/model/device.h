#pragma once

#include <string>

#include "base/json/record.h"

namespace qx::model {

struct Device {
  std::string UUID;
  std::string ClientName;
  std::string ClientVersion;
  std::string Name;
  std::string Model;
  std::string OSName;
  std::string OSVersion;
  std::string UserAgent;

  // "name/version" of the client.
  std::string Descriptor() const;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("clientName", self.ClientName);
    field("clientVersion", self.ClientVersion);
    field("name", self.Name);
    field("model", self.Model);
    field("osName", self.OSName);
    field("osVersion", self.OSVersion);
    field("userAgent", self.UserAgent, json::kOmitEmpty);
  }
};

}  // namespace qx::model

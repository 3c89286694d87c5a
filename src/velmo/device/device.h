#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "records/model/device.h"

// How this installation introduces itself to the account service.
namespace qx::device {

struct Device {
  model::Device ModelDevice;
  std::string QxUserAgent;  // the value of the QX-User-Agent header
};

// The process's record, built on first use. That may save a new device ID in the configuration. Safe from any thread.
Result<Device> CurrentDevice();

// These change the process's record for all later requests. QxUserAgent keeps the ID that it was built with.
Status ReplaceUUID(std::string_view uuid);
Status ReplaceUserAgent(std::string_view product);  // such as "aws plugin", in place of the client's name

// A record made afresh from the environment and the configuration.
Result<Device> BuildDevice();

// The version that an os-release file names, in at most 16 bytes; "0.0.0" when it names none.
std::string OSVersion(std::string_view osRelease);

}  // namespace qx::device

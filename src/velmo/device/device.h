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

// The process's record, built on first use. Its device ID is saved in the configuration unless it is known already
// (QX_DEVICE, the configuration). Safe from any thread.
Result<Device> CurrentDevice();

// The same record, for the headers of a request, but a new device ID is not saved: sending a request registers no
// device, so that the sign-in can still tell that a script has none. A later CurrentDevice saves the same ID.
Result<Device> DeviceForRequest();

// These change the process's record for all later requests. QxUserAgent keeps the ID that it was built with.
Status ReplaceUUID(std::string_view uuid);
Status ReplaceUserAgent(std::string_view product);  // such as "aws plugin", in place of the client's name

// A record made afresh from the environment and the configuration.
Result<Device> BuildDevice();

// The version that an os-release file names, in at most 16 bytes; "0.0.0" when it names none.
std::string OSVersion(std::string_view osRelease);

}  // namespace qx::device
